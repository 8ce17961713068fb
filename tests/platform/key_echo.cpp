// Run in a real terminal by the tests: reads keys as the program does and
// prints the code of each on a line of its own ("BREAK" for Ctrl-C), until
// the letter q.

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/break_flag.h"
#include "platform/terminal_keys.h"

using namespace cantidex::platform;

namespace {

void write(const std::string& text) { [[maybe_unused]] auto n = ::write(STDOUT_FILENO, text.data(), text.size()); }

}  // namespace

int main() {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
    termios raw = saved;
    cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    const char* term = std::getenv("TERM");
    const auto options = decoderOptionsFor(STDIN_FILENO, term ? term : "");
    write(std::string(keyboardProtocolsOn(options.family)));
    installInterruptHandler();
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
    write(std::string(keyboardProtocolsOff(options.family)));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return 0;
}
