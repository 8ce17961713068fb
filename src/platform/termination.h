#pragma once
// SIGTERM and SIGHUP ask the program to end. The handler only notes the
// request and raises the break flag, so that a wait for a key wakes up; the
// program then ends at its next safe point through its usual clean-up.

#include <csignal>

namespace cantidex::platform {

void installTerminationHandlers();
void removeTerminationHandlers();

bool terminationRequested();
// The signal that asked for the end (SIGTERM, SIGHUP); 0 when none did.
int terminationSignal();
void requestTermination(int signalNumber = SIGTERM);  // as the handlers do; safe in a signal handler
void clearTerminationRequest();

}  // namespace cantidex::platform
