#pragma once
// The words after a command's name read as options with values
// ("--by title" or "--by=title") and plain words, for the commands that
// take many options.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace cantidex::tool {

struct CommandWord {
    bool option = false;
    std::string name;   // of an option: "--by"
    std::string value;  // the option's value, or the plain word
};

// Every word in order; after "--" every word is plain. An option that is not one of `options` (each of
// which takes a value), or that lacks its value, is a UsageError naming the
// command.
std::vector<CommandWord> readCommandWords(Arguments arguments, std::span<const std::string_view> options,
                                          std::string_view command);

}  // namespace cantidex::tool
