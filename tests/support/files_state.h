#pragma once
// The file layer's run-time state as a whole, put back as it is at start:
// the error state, every open file closed and the registry emptied, the
// fatal report's hook, the sort area, the laid-out size of the log of
// changes and the rebuild's progress report.

namespace cantidex::testing {

void resetFilesState();

}  // namespace cantidex::testing
