// The program-wide state of a test program that links the file layer and
// the platform beneath it, but no screens.

#include "files/files_state.h"
#include "platform/platform_state.h"
#include "support/clean_state.h"

namespace cantidex::testing {

void resetProgramState() {
    platform::resetPlatformState();
    files::resetFilesState();
}

}  // namespace cantidex::testing
