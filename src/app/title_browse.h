#pragma once
// The title browse's one seam: the update form it calls. The browse calls
// hymnal n's own form from the table of forms; a test that must run the
// browse against a form of its own (one that adds, changes or deletes on
// the real file without keys) puts it here, and puts null back after.

namespace cantidex::app {

using BrowseFormStandIn = void (*)(int hymnal);
void setBrowseFormStandIn(BrowseFormStandIn form);

}  // namespace cantidex::app
