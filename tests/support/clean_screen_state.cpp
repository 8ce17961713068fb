// The program-wide state of a test program that links the screen layer and
// the layers beneath it.

#include "files/files_state.h"
#include "platform/platform_state.h"
#include "screen/screen_state.h"
#include "support/clean_state.h"

namespace cantidex::testing {

void resetProgramState() {
    platform::resetPlatformState();
    files::resetFilesState();
    screen::resetScreenState();
}

}  // namespace cantidex::testing
