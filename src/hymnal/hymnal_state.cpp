#include "hymnal/hymnal_state.h"

#include "hymnal/hymnal_files.h"

namespace cantidex::hymnal {

void resetHymnalState() { resetHymnalFiles(); }

}  // namespace cantidex::hymnal
