// The opening screen, the About screen, the main menu and the help screens.
// Not in yet: each returns at once, so the program ends after opening the
// hymnal files.

#include "app/procedures.h"

namespace cantidex::app {

void OPENING() {}
void SHOWHELP4() {}
void MAINMENU() {}
void SHOWHELP1() {}
void SHOWHELP2() {}
void SHOWHELP3() {}

}  // namespace cantidex::app
