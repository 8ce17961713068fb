/*
 * Returns the file layer's shared state to its defaults, closing files before the table of open
 * files is reset. The read counts go last, which also wipes anything counted during the closing.
 */
#include "support/files_state.h"

#include "files/change_journal.h"
#include "files/errors.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/read_counts.h"

namespace cantidex::testing {

void resetFilesState() {
    files::errorState() = {};
    files::closeAll();
    files::resetOpenFiles();
    files::setFatalHook(nullptr);
    files::setSortAreaLimit(files::defaultSortAreaBytes);
    files::setJournalLogBytes(files::defaultJournalLogBytes);
    files::setBuildProgress(nullptr);
    files::readCounts() = {};
}

}  // namespace cantidex::testing
