/*
 * Keeps the latest termination request as a signal number in one flag, where 0 means none. A
 * caught signal and a direct call both go through requestTermination, so the queries read the same
 * state for either.
 */
#include "platform/termination.h"

#include <csignal>

#include "platform/break_flag.h"

namespace cantidex::platform {

namespace {

volatile std::sig_atomic_t terminateFlag = 0;

extern "C" void onTerminationSignal(int signalNumber) { requestTermination(signalNumber); }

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

int terminationSignal() { return static_cast<int>(terminateFlag); }

void requestTermination(int signalNumber) {
    // The number is stored before the break is raised, so code woken by the break already finds
    // the request.
    terminateFlag = signalNumber;
    raiseBreak();
}

void clearTerminationRequest() { terminateFlag = 0; }

}  // namespace cantidex::platform
