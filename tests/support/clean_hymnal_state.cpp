// The program-wide state of a test program that links the hymnal layer and
// the layers beneath it, but no screens. The hymnal files are released
// before the file layer closes what is left.

#include "files/files_state.h"
#include "hymnal/hymnal_state.h"
#include "platform/platform_state.h"
#include "support/clean_state.h"

namespace cantidex::testing {

void resetProgramState() {
    platform::resetPlatformState();
    hymnal::resetHymnalState();
    files::resetFilesState();
}

}  // namespace cantidex::testing
