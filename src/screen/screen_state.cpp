/*
 * Puts the screen layer back to its starting state by resetting each part in turn, with no
 * presenter and default run-time options.
 */
#include "screen/screen_state.h"

#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time_options.h"
#include "screen/run_time_windows.h"
#include "screen/screens.h"
#include "screen/video.h"

namespace cantidex::screen {

void resetScreenState() {
    resetVideoState();
    resetKeyboard();
    resetDisplayState();
    setPresenter(nullptr);
    resetRunTimeWindows();
    runTimeOptions() = {};
}

}  // namespace cantidex::screen
