#pragma once
// What an opening does with a journal it finds beside the data file, before
// anything reads the file. A journal is applied only to the hymnal it
// belongs to, and only when it holds nothing but writes this program makes:
// then the interrupted change is made whole (a log's entries written again,
// a batch's old bytes put back and the file cut to its old length), the
// header and the deleted chain recounted from the records, and the key files
// removed, for the opening to rebuild them from the data file. Any other
// journal is set aside as HYMNS1.JNL.BAD, noted in file.journalSetAside, and
// the hymnal opens as its data file stands. Opening calls this; it calls the
// journal, its format and the repair.

#include <optional>
#include <string>

#include "files/data_file.h"
#include "files/journal_format.h"

namespace cantidex::files {

// What a journal beside an open data file is, found without changing
// anything.
enum class JournalVerdict : std::uint8_t {
    none,          // no journal, or one that holds no change
    holdsChange,   // a change waits, and the journal may finish it
    notApplicable  // the journal would be set aside: `reason` says why
};

struct JournalFinding {
    JournalVerdict verdict = JournalVerdict::none;
    std::string reason;
    JournalRead journal;
};

// Reads the journal beside the open data file and judges it; writes nothing.
JournalFinding examineJournal(const FileControlBlock& file);

// The same for a data file that an opening refused (its control block then
// holds no open file): the data file at `dataPath` is opened only for the
// look, read only and never through a link, and closed again. Nothing when
// it cannot be opened.
std::optional<JournalFinding> examineJournalBeside(FileControlBlock& file, const std::string& dataPath);

// Why this journal may not be applied to the open data file, or nothing
// when it may: another data file's, a layout that names none, a damaged
// start, or a write this program could not have made (off a slot boundary,
// of another length than a slot, a record prefix or the header, over the
// header's declarations or its attributes, past the slots the log's own entries can add, past
// 4 GiB; an undo journal cutting into the declarations or lengthening the
// file).
std::optional<std::string> journalProblem(const FileControlBlock& file, const JournalRead& journal);

// At an opening to look (inspectOnly): a journal that holds a change and may
// be applied is laid over what the opening and every later read see of the
// data file (file.journal.overlay, readThroughJournal), in memory only;
// nothing is written, renamed or removed. Any other journal is passed over.
void layJournalOver(FileControlBlock& file);

// At opening, with the data file open for writing: whether an interrupted
// change waits, and if so its journal's bytes are written to the data file
// (forced to disk). True when the hymnal must then be finished
// (finishRecovery); false when there was nothing, a journal that holds no
// change (removed), or one that was set aside.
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
