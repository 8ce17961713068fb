// The program-wide state of a test program that links the file layer and
// the platform beneath it, but no screens.

#include "platform/platform_state.h"
#include "support/clean_state.h"
#include "support/files_state.h"

namespace cantidex::testing {

void resetProgramState() {
    platform::resetPlatformState();
    resetFilesState();
}

}  // namespace cantidex::testing
