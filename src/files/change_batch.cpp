#include "files/change_batch.h"

#include <algorithm>

#include "files/change_journal.h"
#include "files/change_lock.h"
#include "files/journal_format.h"
#include "files/journal_recovery.h"
#include "files/key_build.h"

namespace cantidex::files {

namespace {

void clearRebuildMarks(FileControlBlock& file) {
    for (auto& key : file.keys) key.rebuiltAtBatchEnd = false;
}

// How much of the new slots is gathered before it is written.
constexpr std::size_t gatheredBytes = 64 * 1024;

void writeGathered(FileControlBlock& file) {
    HeldWrite& gathered = file.batch.gathered;
    if (gathered.bytes.empty()) return;
    writeAt(file.handle, gathered.offset, gathered.bytes);
    gathered.bytes.clear();
}

// Whether the write goes on where the gathered slots end (or starts a
// gathering), and is a slot's.
bool gathers(const FileControlBlock& file, const HeldWrite& write) {
    const HeldWrite& gathered = file.batch.gathered;
    if (write.offset < file.header.firstRecordOffset || write.bytes.size() != file.header.recordLength) return false;
    return gathered.bytes.empty() || write.offset == gathered.offset + gathered.bytes.size();
}

}  // namespace

bool inBatch(const FileControlBlock& file) { return file.batch.active; }

void beginBatch(FileControlBlock& file, BatchKeys keys) {
    const ChangeLock lock(file);
    // The batch's journal takes the log's place: the changes the log holds
    // are forced to the disk first.
    settleJournal(file);
    BatchState& batch = file.batch;
    batch.mayRebuildKeys = keys == BatchKeys::rebuiltWhenLarge;
    batch.liveBefore = file.header.recordSlots - file.header.deletedCount;
    batch.changes = 0;
    batch.lengthBefore = static_cast<std::uint32_t>(fileLength(file.handle));
    batch.savedSlots.clear();
    // The header on disk is the one last read or written.
    writeUndoJournal(file, batch.lengthBefore, {{0, {file.headerBytes.begin(), file.headerBytes.end()}}});
    batch.active = true;
    // Readers wait for the batch's end and see it whole or not at all.
    holdChangesForBatch(file);
}

void saveBeforeImages(FileControlBlock& file, const std::vector<HeldWrite>& writes) {
    std::vector<std::uint8_t> pieces;
    BatchState& batch = file.batch;
    for (const HeldWrite& write : writes) {
        if (write.offset < file.header.firstRecordOffset) continue;  // the header, saved at the start
        const std::uint64_t end = std::min<std::uint64_t>(write.offset + write.bytes.size(), batch.lengthBefore);
        for (std::uint64_t at = write.offset; at < end;) {
            const auto slot = static_cast<std::uint32_t>((at - file.header.firstRecordOffset) / file.header.recordLength + 1);
            const std::uint64_t position = recordPosition(file, slot);
            at = position + file.header.recordLength;
            const auto known = std::lower_bound(batch.savedSlots.begin(), batch.savedSlots.end(), slot);
            if (known != batch.savedSlots.end() && *known == slot) continue;
            HeldWrite old{position, std::vector<std::uint8_t>(file.header.recordLength)};
            old.bytes.resize(readAt(file.handle, position, old.bytes));
            appendUndoPiece(pieces, old);
            batch.savedSlots.insert(known, slot);
        }
    }
    if (!pieces.empty()) appendToUndoJournal(file, pieces);
}

void writeInBatch(FileControlBlock& file, const std::vector<HeldWrite>& writes) {
    HeldWrite& gathered = file.batch.gathered;
    for (const HeldWrite& write : writes) {
        if (!gathers(file, write)) {
            writeGathered(file);
            writeAt(file.handle, write.offset, write.bytes);
            continue;
        }
        if (gathered.bytes.empty()) gathered.offset = write.offset;
        gathered.bytes.insert(gathered.bytes.end(), write.bytes.begin(), write.bytes.end());
        if (gathered.bytes.size() >= gatheredBytes) writeGathered(file);
    }
}

void countBatchChange(FileControlBlock& file) {
    if (file.batch.active) ++file.batch.changes;
}

bool keyLeftToRebuild(FileControlBlock& file, KeyState& key) {
    const BatchState& batch = file.batch;
    if (!batch.active || !batch.mayRebuildKeys || key.isIndex() || (key.header.attributes & keyDuplicates) == 0) return false;
    // A rebuild reads every record once; an entry added or removed on its
    // own reads and writes a few nodes. Past a quarter of the records the
    // rebuild is the cheaper.
    constexpr std::uint32_t fewChanges = 256;
    if (batch.changes > std::max(fewChanges, batch.liveBefore / 4)) key.rebuiltAtBatchEnd = true;
    return key.rebuiltAtBatchEnd;
}

void commitBatch(FileControlBlock& file) {
    if (!file.batch.active) return;
    const ChangeLock lock(file);
    writeGathered(file);
    writeHeader(file);
    for (std::uint8_t k = 0; k < file.keys.size(); ++k)
        if (file.keys[k].rebuiltAtBatchEnd) BUILD(keyOf(file, k));
    clearRebuildMarks(file);
    commitKeys(file);
    commit(file);
    // Only now that every change is on disk may the journal that would undo
    // them go, and its going must be on disk too.
    emptyUndoJournal(file);
    file.batch.active = false;
    releaseChangesOfBatch(file);
    file.batch.savedSlots.clear();
}

void abandonBatch(FileControlBlock& file) {
    if (!file.batch.active) return;
    const ChangeLock lock(file);
    const KeepDosError keep;
    file.batch.active = false;
    releaseChangesOfBatch(file);
    clearRebuildMarks(file);
    file.batch.savedSlots.clear();
    // What was gathered never reached the file, and goes with the batch.
    file.batch.gathered = {};
    const auto bytes = readJournalBytes(file.journal.handle);
    const JournalRead journal = bytes ? decodeJournal(*bytes) : JournalRead{};
    // What cannot be undone now is undone by the next opening, as the
    // journal stays until it is.
    if (journal.holdsChange() && journal.kind == JournalKind::undo && applyJournal(file, journal) && removeKeyFiles(file))
        removeJournal(file);
}

}  // namespace cantidex::files
