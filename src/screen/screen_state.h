#pragma once
// The screen layer's run-time state as a whole: the cells, the keyboard, the
// stack of open screens and the program-wide descriptors, the presenter, the
// halt window's text and the start-up options, put back as they are at start
// in one call, so that every test can begin clean. The screen model's hooks
// are kept: they are installed once, by the layers above.

namespace cantidex::screen {

void resetScreenState();

}  // namespace cantidex::screen
