#pragma once
// What the terminal's terminfo entry says (through ncurses), kept apart so
// that the curses macros reach no other file.

#include <string>

namespace cantidex::platform {

struct TerminalCapabilities {
    bool known = false;        // TERM named an entry that was found
    int colours = 0;           // "colors"; 0 when none or unknown
    std::string enterAltScreen;  // "smcup"
    std::string exitAltScreen;   // "rmcup"
    bool cursorAddressing = false;  // "cup": the cursor can be put on any cell
};

TerminalCapabilities queryCapabilities(int outputFd);

}  // namespace cantidex::platform
