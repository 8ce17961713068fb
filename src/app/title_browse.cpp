// The title browse. Not in yet: it returns at once.

#include "app/procedures.h"

namespace cantidex::app {

void titleBrowse(int) {}

void SHO_TITLE() { titleBrowse(1); }
void SHO_TITLE21() { titleBrowse(2); }
void SHO_TITLE31() { titleBrowse(3); }
void SHO_TITLE42() { titleBrowse(4); }
void SHO_TITLE52() { titleBrowse(5); }
void SHO_TITLE62() { titleBrowse(6); }
void SHO_TITLE7() { titleBrowse(7); }

}  // namespace cantidex::app
