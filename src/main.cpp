// Cantidex: the hymn-index program. Start-up, the main procedure, the end.

#include <cstdio>
#include <exception>
#include <string>

#include "app/procedures.h"
#include "platform/program_exit.h"
#include "screen/console.h"
#include "screen/run_time.h"

int main(int argc, char** argv) {
    using namespace cantidex;
    int exitCode = 0;
    std::string exitReport;
    screen::Console console;
    try {
        screen::checkMemory();
        screen::readCommandLine(argc, argv);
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
    return exitCode;
}
