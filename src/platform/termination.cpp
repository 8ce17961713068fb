#include "platform/termination.h"

#include <csignal>

#include "platform/break_flag.h"

namespace cantidex::platform {

namespace {

volatile std::sig_atomic_t terminateFlag = 0;

extern "C" void onTerminationSignal(int) { requestTermination(); }

void handle(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait that the signal interrupts returns at once.
    action.sa_flags = 0;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installTerminationHandlers() {
    handle(SIGTERM, onTerminationSignal);
    handle(SIGHUP, onTerminationSignal);
}

void removeTerminationHandlers() {
    handle(SIGTERM, SIG_DFL);
    handle(SIGHUP, SIG_DFL);
}

bool terminationRequested() { return terminateFlag != 0; }

void requestTermination() {
    terminateFlag = 1;
    raiseBreak();
}

void clearTerminationRequest() { terminateFlag = 0; }

}  // namespace cantidex::platform
