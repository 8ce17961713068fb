// The program-wide state of a test program that links the platform layer only.

#include "platform/platform_state.h"
#include "support/clean_state.h"

namespace cantidex::testing {

void resetProgramState() { platform::resetPlatformState(); }

}  // namespace cantidex::testing
