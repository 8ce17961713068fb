#include "files/files_state.h"

#include "files/change_journal.h"
#include "files/errors.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/read_counts.h"

namespace cantidex::files {

void resetFilesState() {
    errorState() = {};
    closeAll();
    resetOpenFiles();
    setFatalHook(nullptr);
    setSortAreaLimit(defaultSortAreaBytes);
    setJournalLogBytes(defaultJournalLogBytes);
    setBuildProgress(nullptr);
    readCounts() = {};
}

}  // namespace cantidex::files
