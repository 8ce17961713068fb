#pragma once
// The platform layer's run-time state as a whole: the fault plan, the write
// recording, the break and termination requests, the critical-error
// handler, the operating system's error state and a fixed clock, put back as
// they are at start in one call, so that every test can begin clean.

namespace cantidex::platform {

void resetPlatformState();

}  // namespace cantidex::platform
