#include "command_options.h"

#include <algorithm>

#include "tool_support.h"

namespace cantidex::tool {

std::vector<CommandWord> readCommandWords(Arguments arguments, std::span<const std::string_view> options,
                                          std::string_view command) {
    std::vector<CommandWord> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // "--" ends the options: the words after it are plain, "--title" too.
        if (word == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        // "-" alone is a word (the standard output), and so is a negative
        // number; an option starts with "--".
        if (optionsEnded || !word.starts_with("--")) {
            words.push_back({false, "", word});
            continue;
        }
        const auto equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (std::find(options.begin(), options.end(), name) == options.end())
            throw UsageError(std::string(command) + " does not take \"" + name + "\"");
        if (equals != std::string::npos) {
            words.push_back({true, name, word.substr(equals + 1)});
            continue;
        }
        if (i + 1 == arguments.size()) throw UsageError(std::string(command) + " " + name + " needs a value");
        words.push_back({true, name, arguments[++i]});
    }
    return words;
}

}  // namespace cantidex::tool
