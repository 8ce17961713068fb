// Run in a real terminal by the tests: reads keys as the program does and
// prints the code of each on a line of its own ("BREAK" for Ctrl-C), until
// the letter q.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/break_flag.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_session.h"

using namespace cantidex::platform;

namespace {

void write(const std::string& text) { [[maybe_unused]] auto n = ::write(STDOUT_FILENO, text.data(), text.size()); }

}  // namespace

int main() {
    const auto options = prepareTerminalKeys(STDIN_FILENO);
    if (!startTerminalSession(STDIN_FILENO, STDOUT_FILENO)) return 1;
    TerminalKeySource keys(STDIN_FILENO, options, escDelayFromEnvironment());
    write("ready\r\n");
    for (;;) {
        const auto key = keys.waitKey(-1);
        if (!key) {
            if (takeBreak()) write("BREAK\r\n");
            continue;
        }
        if (*key == 'q') break;
        char line[16];
        std::snprintf(line, sizeof line, "%04X\r\n", *key);
        write(line);
    }
    endTerminalSession();
    return 0;
}
