#pragma once
// The Unix side of the program's command line, read before the run-time
// options: --help, --version and --dir are taken out here; every other item
// is left, in its order, for the run-time's own options (V=5, /B, values in
// the order X V B E L S M C F). An unknown item beginning with "--" is a
// wrong use, so that a mistyped long option never starts the full screen.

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

}  // namespace cantidex::screen
