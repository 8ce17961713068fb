#pragma once
// The journal of changes, kept beside its data file (HYMNS1.JNL beside
// HYMNS1.DAT), so that a change made of several writes happens wholly or not
// at all when the process is killed or the power fails part-way. This file
// keeps the journal's file and the log of single changes; the bytes are
// journal_format.h's, a batch is change_batch.h's, and what an opening does
// with a journal it finds is journal_recovery.h's.
//
// Single changes (ADD, PUT, DELETE) go into a log. Each change is gathered
// first (HoldWrites), then appended to the log as the bytes it will write,
// and the log alone is forced to the disk: from then on the change is made,
// whatever happens. Its bytes are then written to the data file and its key
// entries changed, without forcing either to the disk. Now and then (when
// the log is full, before a batch, at closing) the key files and the data
// file are forced to the disk and the log is started again, empty; this is
// the journal's settling. So a change costs one forced write, of the log,
// which is laid out in full when it is made, so that an entry never makes it
// longer and forcing it never waits for the file system's own bookkeeping.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "files/file_io.h"
#include "files/journal_format.h"
#include "platform/dos_errors.h"

namespace cantidex::files {

// How long a log is laid out when it is made: room for some 330 changes of
// a hymn between two settlings. A settling forces the key files and the data
// file to the disk, near a millisecond here; spread over that many changes
// it costs a few microseconds each. Tests make it short, so that settling
// comes often.
inline constexpr std::uint64_t defaultJournalLogBytes = 256 * 1024;
void setJournalLogBytes(std::uint64_t bytes);

// The journal's path for a data file's full path.
std::string journalPathFor(const std::string& dataFilePath);
std::string journalPath(const FileControlBlock& file);

// The identity of the open data file as it stands on disk (journal_format.h),
// read with the plain calls; nothing when its header cannot be read. It is
// kept in file.journal.identity for every start the journal writes.
std::optional<JournalIdentity> dataFileIdentity(const FileControlBlock& file);

// Appends a single change's writes to the log and forces the log to the
// disk: the change is made. The log is made and laid out on the first change,
// and settled first when the entry does not fit.
void recordChange(FileControlBlock& file, const std::vector<HeldWrite>& writes);

// The change's bytes are in the data and key files (not forced to the disk:
// the log holds the change until the journal is next settled).
void endChange(FileControlBlock& file);

// Forces the key files and the data file to the disk and starts the log
// again, empty (the start is forced to the disk too). Nothing to do when no
// entry is waiting. A failure ends the program; the log then stays, and the
// next opening writes its changes again.
void settleJournal(FileControlBlock& file);

// A batch's undo journal in the log's place: its start with the data file's
// length before the batch, and these first pieces, from the start of the
// file, the rest cut off, forced to the disk; pending until it is emptied.
void writeUndoJournal(FileControlBlock& file, std::uint32_t lengthBefore, const std::vector<HeldWrite>& pieces);
// Appends to a batch's journal and forces it to the disk.
void appendToUndoJournal(FileControlBlock& file, const std::vector<std::uint8_t>& bytes);
// The batch has happened: its journal is emptied, forced to the disk.
void emptyUndoJournal(FileControlBlock& file);

// The whole journal, read with the plain calls (it is read on the way out
// of a failure too, where another fatal report must not come).
std::optional<std::vector<std::uint8_t>> readJournalBytes(platform::FileHandle handle);

// Opens the journal an opening found, for the recovery to read and finish.
// Nothing when it cannot be opened.
std::optional<platform::FileHandle> openFoundJournal(FileControlBlock& file);

// Closes the journal's handle, if open, and forgets the log's place.
void closeJournalHandle(FileControlBlock& file);

// A change that failed has been put back, or a found journal's change made
// whole: the journal goes for good, and its going is forced to the disk.
// False when a call failed.
bool removeJournal(FileControlBlock& file);

// Closes the journal when the data file closes, the data and key files still
// open: the journal is settled and removed, unless a change that failed left
// it to be finished by the next opening. What went wrong, naming the file,
// when settling or removing failed: the journal then stays (nothing is
// lost; the next opening finishes the changes), and the caller tells it.
std::optional<std::string> closeJournal(FileControlBlock& file);

// Keeps the error state a failure report was made of while clean-up calls
// come and go.
class KeepDosError {
public:
    KeepDosError() : kept_(platform::dosErrorState()) {}
    ~KeepDosError() { platform::dosErrorState() = kept_; }
    KeepDosError(const KeepDosError&) = delete;
    KeepDosError& operator=(const KeepDosError&) = delete;

private:
    platform::DosErrorState kept_;
};

}  // namespace cantidex::files
