#pragma once
// Where the cells are shown: the presenter the program (or a test) installs.
// The key reader calls present() before every wait for a key.

#include "platform/presenter.h"

namespace cantidex::screen {

// Installs the presenter (null: none; frames are then not shown anywhere).
void setPresenter(platform::Presenter* presenter);
platform::Presenter* presenter();

// Shows the current cells through the presenter, if there is one.
void present();

}  // namespace cantidex::screen
