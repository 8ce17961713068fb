#pragma once
// The record of a change in progress, kept beside its data file (HYMNS1.JNL
// beside HYMNS1.DAT), so that a change made of several writes happens wholly
// or not at all when the process is killed or the power fails part-way.
//
// A single change (ADD, PUT, DELETE) is gathered first (HoldWrites), then
// recorded in the journal as the bytes it will write, and the journal is
// forced to the disk; only then are the data file and the key files written
// and forced to the disk, and the journal is emptied. A journal that is
// complete on disk therefore names a change that may be anywhere between
// not started and finished; the next opening writes its bytes again (which
// changes nothing where they had arrived), recounts the header and rebuilds
// the key. A journal cut short names a change that never reached the data
// file, and is thrown away. An emptied journal that the power cut brings
// back names the last change, which is written again to the same effect.
//
// A batch (the tool's import) records the other way round: the header and
// length of the data file before it, then the old bytes of each slot before
// the batch first overwrites it. Its end forces everything to the disk and
// then the emptied journal too; the next opening after an interrupted batch
// puts every recorded byte back, cuts the file to its old length, and
// rebuilds the key, so the batch is undone.
//
// Layout (integers little-endian): a start of 17 bytes, "CXJ1", the kind
// (1 redo, 2 undo), the data file's length before the change (used by undo),
// the number of pieces (redo; 0 for undo, whose pieces are appended as the
// batch goes), and a CRC-32 of those 13 bytes; then the pieces, each an
// offset, a length, the bytes, and a CRC-32 of the three.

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

// The journal's path for a data file's full path.
std::string journalPathFor(const std::string& dataFilePath);

// The bytes of a journal, and back. Decoding gives nothing for bytes that are
// not a whole journal: a redo journal must hold every piece it announces, an
// undo journal keeps the pieces up to the first one cut short.
std::vector<std::uint8_t> encodeJournal(const ChangeJournal& journal);
std::optional<ChangeJournal> decodeJournal(std::span<const std::uint8_t> bytes);

// Records a single change's writes as a redo journal and forces it to disk.
void recordChange(FileControlBlock& file, const std::vector<HeldWrite>& writes);

// The change is on disk in full: the journal is emptied. Without forcing it
// to disk: should the power cut bring it back, it names this same change.
void forgetChange(FileControlBlock& file);

// A change that failed has been put back: the journal goes for good, and
// its going is forced to the disk. False when a call failed.
bool removeJournal(FileControlBlock& file);

// The tool's import: every ADD until the end of the batch is one change,
// undone as a whole if the batch does not end. Inside a batch the changes are
// not forced to the disk one by one; commitBatch forces them all.
void beginBatch(FileControlBlock& file);
void commitBatch(FileControlBlock& file);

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
// its key rebuilt; false when there was nothing, or only a journal cut short
// or emptied, which is removed.
bool replayInterruptedChange(FileControlBlock& file);

// After the replay and the repair: the key files are removed (to be rebuilt
// from the data file) and then the journal.
void finishRecovery(FileControlBlock& file);

// Closes and removes the key files (indexes excepted), which the next
// opening rebuilds from the data file; the removal is forced to the disk.
// False when a call failed.
bool removeKeyFiles(FileControlBlock& file);

// Closes the journal when the data file closes; an empty one is removed.
void closeJournal(FileControlBlock& file);

}  // namespace cantidex::files
