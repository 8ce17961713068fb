// Cantidex: the hymn-index program. Start-up, the main procedure, the end.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/procedures.h"
#include "files/open_files.h"
#include "platform/program_exit.h"
#include "platform/terminal_session.h"
#include "screen/console.h"
#include "screen/program_line.h"
#include "screen/run_time.h"
#include "version.h"

namespace {

using namespace cantidex;

// Exit codes of a start that never reaches the screen.
constexpr int startRefusedCode = 1;
constexpr int wrongUseCode = 2;

// Moves to the folder of hymnals, creating it when missing, as `make run`
// does; false (with the reason printed) when that cannot be done.
bool enterFolder(const std::string& folder) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (!failure && chdir(folder.c_str()) != 0) failure.assign(errno, std::generic_category());
    if (!failure) return true;
    std::fprintf(stderr, "cantidex: %s: %s\n", folder.c_str(), failure.message().c_str());
    return false;
}

// The items the run-time's option reader takes, as an argument vector with
// the program's name first.
std::vector<const char*> optionVector(const char* programName, const std::vector<std::string>& items) {
    std::vector<const char*> vector{programName};
    for (const auto& item : items) vector.push_back(item.c_str());
    return vector;
}

int runProgram(const char* programName, const screen::ProgramLine& line) {
    int exitCode = 0;
    std::string exitReport;
    screen::Console console;
    try {
        screen::checkMemory();
        const auto items = optionVector(programName, line.optionItems);
        screen::readCommandLine(static_cast<int>(items.size()), items.data());
        // The terminal is checked before anything is made: a start that
        // cannot show the screen leaves no folder and no hymnal behind.
        if (!platform::terminalCanAddressCursor(STDOUT_FILENO)) {
            std::fputs("cantidex: needs an 80 x 25 terminal that can place the cursor (TERM names none)\n", stderr);
            return wrongUseCode;
        }
        if (isatty(STDOUT_FILENO) != 1) {
            std::fputs("cantidex: standard output is not a terminal: the program draws its screen there\n", stderr);
            return wrongUseCode;
        }
        if (isatty(STDIN_FILENO) != 1) {
            std::fputs("cantidex: needs a terminal (standard input is not one)\n", stderr);
            return 255;
        }
        if (!line.folder.empty() && !enterFolder(line.folder)) return startRefusedCode;
        if (!console.start()) {
            std::fputs("cantidex: needs a terminal (standard input is not one)\n", stderr);
            return 255;
        }
        screen::startRunTime();
        app::mainProcedure();
    } catch (const platform::ProgramExit& end) {
        exitCode = end.exitCode;
        exitReport = end.report;
    } catch (const std::exception& failure) {
        // A failure of the program itself: leave the terminal usable and say what.
        screen::exitCleanUp([&console] { console.stop(); });
        std::fprintf(stderr, "cantidex: %s\n", failure.what());
        return 255;
    }
    screen::exitCleanUp([&console] { console.stop(); });
    // What ended the program, once the terminal is the shell's again: the
    // program's own screen, where it was shown, has gone with the program.
    while (!exitReport.empty() && (exitReport.back() == '\n' || exitReport.back() == '\r')) exitReport.pop_back();
    if (exitCode != 0 && !exitReport.empty()) std::fprintf(stderr, "cantidex: %s\n", exitReport.c_str());
    // Nothing is lost by a journal that could not be settled at closing (the
    // next start finishes it), but the user is told, and the end is no success.
    for (const auto& failure : files::closingFailures()) std::fprintf(stderr, "cantidex: %s\n", failure.c_str());
    return files::closingFailures().empty() || exitCode != 0 ? exitCode : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const screen::ProgramLine line = screen::readProgramLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
        case screen::ProgramAction::help:
            screen::printProgramUsage(stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        case screen::ProgramAction::version:
            std::printf("cantidex %.*s\n", static_cast<int>(programVersion.size()), programVersion.data());
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        case screen::ProgramAction::wrongUse:
            screen::printWrongUse(stderr, line.problem);
            return wrongUseCode;
        case screen::ProgramAction::run:
            break;
    }
    return runProgram(argc > 0 ? argv[0] : "cantidex", line);
}
