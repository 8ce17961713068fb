#pragma once
// What an opening does with a journal it finds beside the data file, before
// anything reads the file: the interrupted change is made whole (a log's
// entries written again, a batch's old bytes put back and the file cut to
// its old length), the header and the deleted chain recounted from the
// records, and the key files removed, for the opening to rebuild them from
// the data file. Opening calls it; it calls the journal and the repair.

#include "files/data_file.h"
#include "files/journal_format.h"

namespace cantidex::files {

// At opening, with the data file open for writing: whether an interrupted
// change waits, and if so its journal is read and its bytes written to the
// data file (forced to disk). True when the hymnal must then be finished
// (finishRecovery); false when there was nothing, or a journal that holds no
// change, which is removed.
bool replayInterruptedChange(FileControlBlock& file);

// After the replay, the header taken: the header and the deleted chain are
// recounted from the records, the key files removed (to be rebuilt from the
// data file) and then the journal.
void finishRecovery(FileControlBlock& file);

// Writes the whole entries of a journal into the data file and, for an undo
// journal, cuts the file to its old length; forced to the disk. False when a
// call failed.
bool applyJournal(FileControlBlock& file, const JournalRead& journal);

// Closes and removes the key files (indexes excepted), which the next
// opening rebuilds from the data file; the removal is forced to the disk.
// False when a call failed.
bool removeKeyFiles(FileControlBlock& file);

}  // namespace cantidex::files
