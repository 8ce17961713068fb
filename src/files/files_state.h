#pragma once
// The file layer's run-time state as a whole, put back as it is at start in
// one call, so that every test can begin clean: the error state, every open
// file closed and the registry emptied, the fatal report's hook, the sort
// area, the laid-out size of the log of changes, the rebuild's progress
// report and the read counts.

namespace cantidex::files {

void resetFilesState();

}  // namespace cantidex::files
