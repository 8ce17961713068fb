// The program-wide state of a test program that links the application and
// every layer beneath it. The procedures' globals and the hymnal files are
// put back before the file layer closes what is left.

#include "app/app_state.h"
#include "files/files_state.h"
#include "hymnal/hymnal_state.h"
#include "platform/platform_state.h"
#include "screen/screen_state.h"
#include "support/clean_state.h"

namespace cantidex::testing {

void resetProgramState() {
    platform::resetPlatformState();
    app::resetAppState();
    hymnal::resetHymnalState();
    files::resetFilesState();
    screen::resetScreenState();
}

}  // namespace cantidex::testing
