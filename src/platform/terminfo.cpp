/*
 * Loads the terminal's terminfo entry, copies the wanted capabilities into a plain struct and
 * frees the entry again.
 */
#include "platform/terminfo.h"

#include <curses.h>
#include <term.h>

namespace cantidex::platform {

namespace {
std::string capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    // tigetstr gives null for an absent capability and -1 for a name that is no string capability;
    // both become empty.
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}
}  // namespace

TerminalCapabilities queryCapabilities(int outputFd) {
    TerminalCapabilities result;
    int error = 0;
    // Given an error pointer, setupterm returns on failure instead of ending the program.
    if (setupterm(nullptr, outputFd, &error) != OK) return result;
    result.known = true;
    const int count = tigetnum(const_cast<char*>("colors"));
    result.colours = count > 0 ? count : 0;
    result.enterAltScreen = capability("smcup");
    result.exitAltScreen = capability("rmcup");
    result.cursorAddressing = !capability("cup").empty();
    del_curterm(cur_term);
    return result;
}

}  // namespace cantidex::platform
