/*
 * Puts the shared state of the platform, file and screen layers back to its start values by
 * calling their individual resets. The platform goes first, so files are closed with no fault
 * plan, fixed clock or critical error handler of the last test still set.
 */
#include "support/clean_state.h"

#include "files/change_journal.h"
#include "files/errors.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/read_counts.h"
#include "platform/break_flag.h"
#include "platform/clock.h"
#include "platform/critical_error.h"
#include "platform/dos_errors.h"
#include "platform/fault_plan.h"
#include "platform/write_recording.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/screens.h"
#include "screen/video.h"

namespace cantidex::testing {

void resetProgramState() {
    platform::clearFaultPlan();
    platform::resetWriteRecording();
    platform::clearBreak();
    platform::setCriticalErrorHandler(nullptr);
    platform::resetDosErrorState();
    platform::setFixedClock(std::nullopt);
    files::errorState() = {};
    files::readCounts() = {};
    files::closeAll();
    // Comes after closeAll, which needs the record of what is open to know what to close.
    files::resetOpenFiles();
    files::setFatalHook(nullptr);
    files::setSortAreaLimit(files::defaultSortAreaBytes);
    files::setJournalLogBytes(files::defaultJournalLogBytes);
    screen::resetVideoState();
    screen::resetKeyboard();
    screen::resetDisplayState();
    screen::setPresenter(nullptr);
}

}  // namespace cantidex::testing
