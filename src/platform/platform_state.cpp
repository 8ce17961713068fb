#include "platform/platform_state.h"

#include <optional>

#include "platform/break_flag.h"
#include "platform/clock.h"
#include "platform/critical_error.h"
#include "platform/dos_errors.h"
#include "platform/fault_plan.h"
#include "platform/termination.h"
#include "platform/write_recording.h"

namespace cantidex::platform {

void resetPlatformState() {
    clearFaultPlan();
    resetWriteRecording();
    clearBreak();
    setCriticalErrorHandler(nullptr);
    resetDosErrorState();
    setFixedClock(std::nullopt);
    clearTerminationRequest();
}

}  // namespace cantidex::platform
