#pragma once
// The command line of cantidex-tool read into its parts, the options, the
// command and the command's arguments, without running anything.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace cantidex::tool {

struct ToolLine {
    // --help or -h, or help: print the help and do nothing else; with a
    // command (COMMAND --help, help COMMAND), that command's help.
    bool help = false;
    bool version = false;  // --version: print the version and do nothing else
    std::string folder;  // --dir: the folder of the hymnal files; empty for the current one
    const Command* command = nullptr;
    std::vector<std::string> arguments;  // the words after the command's name
};

// The parts of `cantidex-tool [-C DIR | --dir=DIR] [--] COMMAND ARGUMENTS...`,
// its options read as getopt_long reads them (--dir DIR, --dir=DIR, -C DIR,
// -CDIR; "--" ends them); an unknown option or command, or none, is a
// UsageError.
ToolLine readToolLine(const std::vector<std::string>& words);

// The usage, the options and each command with its summary, in 80 columns.
void printHelp(std::FILE* to);

// One command's usage line(s), and its help: the usage and the summary.
void printCommandUsage(std::FILE* to, const Command& command);
void printCommandHelp(std::FILE* to, const Command& command);

}  // namespace cantidex::tool
