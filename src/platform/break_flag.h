#pragma once
// The Ctrl-Break flag. Ctrl-C at the keyboard and an interrupt signal from
// outside only set it; the program acts on it at its safe points.

namespace cantidex::platform {

// Safe to call from a signal handler.
void raiseBreak();

bool breakPending();

// Reads and clears the flag.
bool takeBreak();

void clearBreak();

}  // namespace cantidex::platform
