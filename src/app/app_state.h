#pragma once
// The application's run-time state as a whole: the procedures' globals (the
// request code and message), put back as at start in one call, so that every
// test can begin clean.

namespace cantidex::app {

void resetAppState();

}  // namespace cantidex::app
