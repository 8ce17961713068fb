#pragma once
// The Unix side of the program's command line, read before the run-time
// options: --help (-h), --version and --dir (-C) are taken out here, and "--"
// ends them; every other item is left, in its order, for the run-time's own
// options (V=5, /B, values in the order X V B E L S M C F). Any other item
// beginning with '-' before a "--" is a wrong use, so that a mistyped option
// (-v, -help, --colour) never starts the full screen or makes a file.

#include <cstdio>
#include <string>
#include <vector>

namespace cantidex::screen {

enum class ProgramAction { run, help, version, wrongUse };

struct ProgramLine {
    ProgramAction action = ProgramAction::run;
    std::string folder;                   // --dir / -C: the folder of hymnals; empty for the current one
    std::vector<std::string> optionItems; // what the run-time's options are read from
    std::string problem;                  // for wrongUse: what was wrong, in a few words
};

// The words after the program's name.
ProgramLine readProgramLine(const std::vector<std::string>& words);

// The usage: the options, the environment and where the hymnals are read from.
void printProgramUsage(std::FILE* to);

// What a wrong use prints on standard error: the problem, the usage's first
// lines and where the rest is.
void printWrongUse(std::FILE* to, const std::string& problem);

}  // namespace cantidex::screen
