#pragma once
// The command line of cantidex-tool read into its parts, the options, the
// command and the command's arguments, without running anything.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace cantidex::tool {

struct ToolLine {
    bool help = false;     // --help or -h: print the help and do nothing else
    bool version = false;  // --version: print the version and do nothing else
    std::string folder;  // --dir: the folder of the hymnal files; empty for the current one
    const Command* command = nullptr;
    std::vector<std::string> arguments;  // the words after the command's name
};

// The parts of `cantidex-tool [--dir DIR] COMMAND ARGUMENTS...`; an unknown
// option or command, or none, is a UsageError.
ToolLine readToolLine(const std::vector<std::string>& words);

// The usage and one line for each command.
void printHelp(std::FILE* to);

}  // namespace cantidex::tool
