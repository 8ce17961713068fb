// Cantidex: the hymn-index program. The procedures and screens are not in
// yet, so the program starts and ends cleanly.

#include <cstdio>
#include <exception>

#include "platform/program_exit.h"

int main() {
    try {
        return 0;
    } catch (const cantidex::platform::ProgramExit& end) {
        if (!end.report.empty()) std::fputs(end.report.c_str(), stderr);
        return end.exitCode;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "cantidex: %s\n", failure.what());
        return 255;
    }
}
