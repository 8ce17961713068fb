// The program-wide state of a test program that links the screen layer and
// the layers beneath it.

#include "platform/platform_state.h"
#include "screen/screen_state.h"
#include "support/clean_state.h"
#include "support/files_state.h"

namespace cantidex::testing {

void resetProgramState() {
    platform::resetPlatformState();
    resetFilesState();
    screen::resetScreenState();
}

}  // namespace cantidex::testing
