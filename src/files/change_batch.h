#pragma once
// A batch (the tool's import): every ADD until the end of the batch is one
// change, undone as a whole if the batch does not end. Inside a batch the
// changes are not forced to the disk one by one, nor is the header written
// change by change; commitBatch writes it and forces them all.
//
// The journal records the other way round from the log: the header and
// length of the data file before the batch, then the old bytes of each slot
// before the batch first overwrites it. Its end forces everything to the
// disk and then the emptied journal too; the next opening after an
// interrupted batch puts every recorded byte back, cuts the file to its old
// length, and rebuilds the key, so the batch is undone.

#include <cstdint>
#include <vector>

#include "files/data_file.h"
#include "files/file_io.h"

namespace cantidex::files {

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

// Inside a batch, a change's writes to the data file (its before-images
// saved). Slots written one after the other (an import's new hymns) are
// gathered and written a block at a time, which spares a system call for
// each row; a write elsewhere writes what is gathered first, so that the
// writes reach the file in their order. Nothing of a batch is on disk before
// its end in any case: an interrupted batch is undone from its journal.
void writeInBatch(FileControlBlock& file, const std::vector<HeldWrite>& writes);

bool inBatch(const FileControlBlock& file);

}  // namespace cantidex::files
