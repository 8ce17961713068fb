#pragma once
// The record of the changes in progress, kept beside their data file
// (HYMNS1.JNL beside HYMNS1.DAT), so that a change made of several writes
// happens wholly or not at all when the process is killed or the power fails
// part-way.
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
//
// The next opening after an interruption writes the bytes of every entry of
// the log again, in order (which changes nothing where they had arrived),
// recounts the header and rebuilds the key. An entry cut short, or one left
// from before the last settling, ends the log: its change never reached the
// data file, since nothing is written there before its entry is on disk.
//
// A batch (the tool's import) records the other way round: the header and
// length of the data file before it, then the old bytes of each slot before
// the batch first overwrites it. Its end forces everything to the disk and
// then the emptied journal too; the next opening after an interrupted batch
// puts every recorded byte back, cuts the file to its old length, and
// rebuilds the key, so the batch is undone.
//
// Layout (integers little-endian).
// - The log: a start of 16 bytes, "CXJ2", the generation, 4 bytes of 0, and
//   a CRC-32 of those 12 bytes. Then the entries from byte 16, one after the
//   other: the generation, the entry's number since the start of the log
//   (from 1), the number of pieces, the length of the pieces, the pieces
//   (each an offset, a length and the bytes), and a CRC-32 of all of the
//   entry before it. An entry counts only whole, with the log's generation
//   and the number after the one before it. Settling writes the start again
//   with the next generation, which ends the log before its first entry.
// - A batch's journal: a start of 17 bytes, "CXJ1", the kind (2, undo), the
//   data file's length before the batch, the number of pieces (0: they are
//   appended as the batch goes), and a CRC-32 of those 13 bytes; then the
//   pieces, each an offset, a length, the bytes, and a CRC-32 of the three.
//   A journal of this layout with kind 1 (redo) and its number of pieces
//   holds one change to write again, as a log of one entry does.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "files/file_io.h"

namespace cantidex::files {

enum class JournalKind : std::uint8_t { redo = 1, undo = 2 };

struct ChangeJournal {
    JournalKind kind = JournalKind::redo;
    std::uint32_t lengthBefore = 0;
    std::vector<HeldWrite> pieces;
};

// How long a log is laid out when it is made: room for some eighty changes
// of a hymn between two settlings. Tests make it short, so that settling
// comes often.
inline constexpr std::uint64_t defaultJournalLogBytes = 64 * 1024;
void setJournalLogBytes(std::uint64_t bytes);

// The journal's path for a data file's full path.
std::string journalPathFor(const std::string& dataFilePath);

// The bytes of a single change's journal or a batch's, and back (the second
// layout above). Decoding also reads a log, into a redo journal of every
// piece of its entries in order. It gives nothing for bytes that hold no
// change: a log without a whole entry, a redo journal without every piece it
// announces; an undo journal keeps the pieces up to the first one cut short.
std::vector<std::uint8_t> encodeJournal(const ChangeJournal& journal);
std::optional<ChangeJournal> decodeJournal(std::span<const std::uint8_t> bytes);

// The bytes of a log of these changes, each an entry, in the generation given.
std::vector<std::uint8_t> encodeLog(std::uint32_t generation, const std::vector<std::vector<HeldWrite>>& changes);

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

// A change that failed has been put back: the journal goes for good, and
// its going is forced to the disk. The caller has forced to the disk every
// earlier change the log held. False when a call failed.
bool removeJournal(FileControlBlock& file);

// The tool's import: every ADD until the end of the batch is one change,
// undone as a whole if the batch does not end. Inside a batch the changes are
// not forced to the disk one by one, nor is the header written change by
// change; commitBatch writes it and forces them all.
//
// A batch whose keys are `rebuiltWhenLarge` stops keeping the entries of a
// key that allows duplicates once its changes are many beside the records
// the file held (a rebuild then costs less than the entries one by one), and
// its end rebuilds that key. Such a key must not be read inside the batch.
enum class BatchKeys : std::uint8_t { keptUpToDate, rebuiltWhenLarge };
void beginBatch(FileControlBlock& file, BatchKeys keys = BatchKeys::keptUpToDate);
void commitBatch(FileControlBlock& file);

// Inside a batch, as a change begins: counts it.
void countBatchChange(FileControlBlock& file);

// Whether a change inside a batch leaves this key's entries to the rebuild
// at the batch's end (see BatchKeys).
bool keyLeftToRebuild(FileControlBlock& file, KeyState& key);

// Puts the data file back as it was before the batch, now (a change inside
// it failed); the key files are removed, to be rebuilt by the next opening.
// Best effort: what cannot be put back is left to the next opening, as the
// journal stays until it is done.
void abandonBatch(FileControlBlock& file);

// Inside a batch, before these writes reach the data file: the old bytes of
// every slot they overwrite that the journal does not hold yet.
void saveBeforeImages(FileControlBlock& file, const std::vector<HeldWrite>& writes);

bool inBatch(const FileControlBlock& file);

// At opening, with the data file open for writing: whether an interrupted
// change waits, and if so its journal is read and its bytes written to the
// data file (forced to disk). True when the hymnal must then be repaired and
// its key rebuilt; false when there was nothing, or a journal that holds no
// change, which is removed.
bool replayInterruptedChange(FileControlBlock& file);

// After the replay and the repair: the key files are removed (to be rebuilt
// from the data file) and then the journal.
void finishRecovery(FileControlBlock& file);

// Closes and removes the key files (indexes excepted), which the next
// opening rebuilds from the data file; the removal is forced to the disk.
// False when a call failed.
bool removeKeyFiles(FileControlBlock& file);

// Closes the journal when the data file closes, the data and key files still
// open: the journal is settled and removed, unless a change that failed left
// it to be finished by the next opening.
void closeJournal(FileControlBlock& file);

}  // namespace cantidex::files
