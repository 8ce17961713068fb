#include "screen/run_time.h"

#include <cstdio>

#include "files/errors.h"
#include "files/open_close.h"
#include "platform/break_flag.h"
#include "platform/critical_error.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/termination.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time_options.h"
#include "screen/run_time_windows.h"
#include "screen/video.h"

namespace cantidex::screen {

namespace {

// The break hook of the key reader: a
// termination request ends the program, through the clean-up, with the
// shell's code for that signal (128 + its number); a Ctrl-Break opens the
// stop window.
void actOnBreak() {
    if (platform::terminationRequested()) {
        platform::clearBreak();
        throw platform::ProgramExit(128 + platform::terminationSignal());
    }
    checkBreak();
}

}  // namespace

void checkMemory(std::size_t needed) {
    if (platform::memoryAvailable(needed)) return;
    std::fwrite(notEnoughMemoryText.data(), 1, notEnoughMemoryText.size(), stdout);
    std::fflush(stdout);
    throw platform::ProgramExit(255);
}

void readCommandLine(int argc, const char* const* argv) {
    const auto options = parseCommandLine(commandTailOf(argc, argv));
    if (!options) {
        // The report goes with the exit: main prints it, with the program's
        // name, on standard error, as it does every other reason to end.
        throw platform::ProgramExit(255, std::string(tooManyArgumentsText));
    }
    runTimeOptions() = *options;
}

void startRunTime() {
    const RunTimeOptions& options = runTimeOptions();
    KeyboardState& keyboard = keyboardState();
    keyboard.blankDelayTicks = blankDelayTicks(options);
    keyboard.soundOn = soundOn(options);
    keyboard.numLockControl = numLockControl(options);

    files::setFatalHook(haltWithReport);
    keyboardDevice().onBreak = actOnBreak;
    platform::setCriticalErrorHandler(criticalErrorPrompt);
    platform::installTerminationHandlers();
}

void exitCleanUp(const std::function<void()>& restoreTerminal) {
    // Nothing may stop the clean-up half-way: a second fatal error or a stop
    // while it runs only ends what is left of it.
    try {
        files::closeAll();
    } catch (const platform::ProgramExit&) {
    }
    try {
        showPendingHaltText();
    } catch (const platform::ProgramExit&) {
    }
    while (keyboardState().numLockDepth > 0) popNumLock();
    setCursorPosition(screenRows, 1);
    present();
    if (restoreTerminal) restoreTerminal();
    platform::removeTerminationHandlers();
}

}  // namespace cantidex::screen
