#pragma once
// Starting and ending the run-time: the command line, the hooks through
// which the file layer and the key reader reach the stop and halt windows,
// and the clean-up that every way of ending the program goes through.

#include <cstddef>
#include <functional>
#include <string_view>

namespace cantidex::screen {

// The memory the run-time needs at the most: the screens, the files' buffers
// and the sort area of a key rebuild.
inline constexpr std::size_t runTimeMemoryBytes = std::size_t{16} << 20;
inline constexpr std::string_view notEnoughMemoryText = "\r\nNot enough memory to run\r\n";

// Ends the program with "Not enough memory to run" (exit code 255) when the
// memory it needs cannot be had.
void checkMemory(std::size_t needed = runTimeMemoryBytes);

// Reads the command line into the run-time options. With 19 or more items
// it ends the program with exit code 255 and the report "Too many arguments
// on the command line!", which main prints on standard error.
void readCommandLine(int argc, const char* const* argv);

// Applies the options to the key reader and installs the hooks: fatal file
// errors go to the halt window and the dump file, Ctrl-Break (and a wait for
// a locked file) to the stop window, disk errors to their prompt, and
// SIGTERM and SIGHUP end the program at its next safe point.
void startRunTime();

// The exit clean-up, in its order: close every file, show halt text the user
// has not read, put the cursor on row 25, column 1, show the last frame, and
// let the terminal go (restoreTerminal, when given).
void exitCleanUp(const std::function<void()>& restoreTerminal);

}  // namespace cantidex::screen
