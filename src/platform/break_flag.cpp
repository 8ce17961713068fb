#include "platform/break_flag.h"

#include <csignal>

namespace cantidex::platform {

namespace {
volatile std::sig_atomic_t breakFlag = 0;
}

void raiseBreak() { breakFlag = 1; }

bool breakPending() { return breakFlag != 0; }

bool takeBreak() {
    const bool pending = breakFlag != 0;
    breakFlag = 0;
    return pending;
}

void clearBreak() { breakFlag = 0; }

}  // namespace cantidex::platform
