#include "files/record_access.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "files/change_batch.h"
#include "files/change_journal.h"
#include "files/change_lock.h"
#include "files/errors.h"
#include "files/file_io.h"
#include "files/journal_recovery.h"
#include "files/key_maintenance.h"
#include "files/memo_text.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "files/read_counts.h"
#include "platform/dos_errors.h"
#include "platform/dos_files.h"

namespace cantidex::files {

namespace {

bool isOpen(const FileControlBlock& file) { return (file.openState & openStateOpen) != 0; }
bool hasMemo(const FileControlBlock& file) { return (file.header.attributes & attrMemo) != 0; }

void begin(FileControlBlock& file, FileOperation operation) {
    errorState().errorCode = 0;
    file.lastOperation = operation;
}

std::uint16_t fail(std::uint16_t code) { return errorState().errorCode = code; }

[[noreturn]] void keyFailure(const KeyState& key, std::string_view operationText, std::uint16_t code) {
    const std::string name = nameOfOpenFile(key.handle, key.path);
    raiseFatal(name.empty() ? std::string(operationText) : name, code);
}

[[noreturn]] void changeFailure(std::uint16_t code) {
    raiseFatal(subject::put, code);
}

bool isSequenceKey(const FileControlBlock& file, std::size_t index) {
    return file.seqMode == SequenceMode::keyOrder && file.seqKey == index + 1;
}

// The value of a key without duplicates that another record holds already.
bool duplicateOf(KeyState& key, std::span<const std::uint8_t> value) {
    return (key.header.attributes & keyDuplicates) == 0 && HASKEY(key, value);
}

void writePrefix(FileControlBlock& file, std::uint32_t recordNumber) {
    const auto bytes = encodeRecordPrefix(file.currentPrefix);
    writeAt(file.handle, recordPosition(file, recordNumber), bytes);
}

void insertKeys(FileControlBlock& file, std::uint32_t recordNumber, std::string_view operationText) {
    for (std::uint8_t k = 0; k < file.keys.size(); ++k) {
        KeyState& key = file.keys[k];
        if (key.isIndex()) continue;
        if (keyLeftToRebuild(file, key)) {
            key.currentValue = keyValueOfBuffer(file, key);
            continue;
        }
        const std::uint16_t code = ADDKEY(file, k, recordNumber);
        if (code == errFileNotOpen) continue;
        if (code != 0) keyFailure(key, operationText, code);
        if (isSequenceKey(file, k)) correctEndBits(file, key);
        key.currentValue = keyValueOfBuffer(file, key);
    }
}

// What a change of a record puts back when it fails half-way (a full disk,
// a failing drive): the record's slot and the header as they were on disk,
// so that the data file is as before the change. The program ends on the
// failure all the same.
struct DataFileBackup {
    std::uint32_t record = 0;  // 0: no slot to put back (a new slot at the end)
    std::vector<std::uint8_t> slot;
    std::vector<std::uint8_t> header;
    std::optional<std::uint32_t> length;  // of the file, which a new slot grows
};

std::vector<std::uint8_t> readBack(platform::FileHandle handle, std::uint64_t offset, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    const auto got = platform::dosReadAt(handle, offset, bytes);
    if (!got || *got != length) return {};
    return bytes;
}

DataFileBackup backUp(const FileControlBlock& file, std::uint32_t record) {
    DataFileBackup backup;
    backup.header.assign(file.headerBytes.begin(), file.headerBytes.end());
    backup.length = platform::dosFileLength(file.handle);
    if (record != 0 && record <= file.header.recordSlots) {
        backup.record = record;
        backup.slot = readBack(file.handle, recordPosition(file, record), file.header.recordLength);
    }
    return backup;
}

bool writeBack(platform::FileHandle handle, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    return bytes.empty() || platform::dosWriteAt(handle, offset, bytes);
}

// True when every byte went back and is on disk.
bool putBack(FileControlBlock& file, const DataFileBackup& backup) {
    bool back = backup.header.size() == dataHeaderSize && backup.length.has_value();
    std::copy(backup.header.begin(), backup.header.end(), file.headerBytes.begin());
    if (backup.record != 0) back = writeBack(file.handle, recordPosition(file, backup.record), backup.slot) && back;
    back = writeBack(file.handle, 0, backup.header) && back;
    if (backup.length) back = platform::dosSetLength(file.handle, *backup.length) && back;
    return platform::dosCommit(file.handle) && back;
}

// A change that failed is put back. The data file is the truth: once it is
// as before (and on disk, with the earlier changes the journal held), a key
// file whose change had begun is removed, so that the next opening rebuilds
// it from the data file instead of reading a damaged tree, and the other key
// files are forced to the disk; then the journal goes. Where something
// cannot be put back, the journal stays, and the next opening makes the
// change whole instead. Inside a batch the whole batch is undone. Without
// touching the error state the report was made of.
void undoChange(FileControlBlock& file, const DataFileBackup& backup, bool keysTouched) {
    const platform::DosErrorState reported = platform::dosErrorState();
    if (inBatch(file)) {
        abandonBatch(file);
    } else if (putBack(file, backup) && (keysTouched ? removeKeyFiles(file) : !commitOpenKeyFiles(file))) {
        removeJournal(file);
    }
    platform::dosErrorState() = reported;
}

// Runs one change of a record as a whole (change_journal.h): the data file's
// writes are gathered, recorded in the journal (which forces them to the
// disk there), and made; the key changes follow. A failure on the way puts
// the change back before it ends the program. All of it under the change
// lock, so that a reader beside sees the change whole or not at all.
template <typename DataWrites, typename KeyChanges>
void runChange(FileControlBlock& file, std::uint32_t record, DataWrites dataWrites, KeyChanges keyChanges) {
    const ChangeLock lock(file);
    const DataFileBackup backup = backUp(file, record);
    std::vector<HeldWrite> writes;
    {
        const HoldWrites hold(file.handle, writes);
        dataWrites();
    }
    if (inBatch(file)) {
        countBatchChange(file);
        // The batch writes the header once, at its end.
        std::erase_if(writes, [&](const HeldWrite& write) { return write.offset < file.header.firstRecordOffset; });
        saveBeforeImages(file, writes);
    } else {
        recordChange(file, writes);
    }
    try {
        if (inBatch(file))
            writeInBatch(file, writes);
        else
            for (const HeldWrite& write : writes) writeAt(file.handle, write.offset, write.bytes);
    } catch (...) {
        undoChange(file, backup, false);
        throw;
    }
    try {
        keyChanges();
    } catch (...) {
        undoChange(file, backup, true);
        throw;
    }
    endChange(file);
}

// Live-record bounds after record r was deleted: step past the deleted
// records next to it. In file order the position may be met on the way.
void stepHighestLiveDown(FileControlBlock& file, std::uint32_t r) {
    std::uint32_t t = r - 1;
    while (t > 0 && (readStatus(file, t) & recDeleted) != 0) {
        if (file.seqMode == SequenceMode::recordOrder && t == file.seqPosition) file.statusFlags |= statusAtEnd;
        --t;
    }
    if (file.seqMode == SequenceMode::recordOrder && t != 0 && t == file.seqPosition) file.statusFlags |= statusAtEnd;
    file.header.highestLive = t;
}

void stepLowestLiveUp(FileControlBlock& file, std::uint32_t r) {
    std::uint32_t t = r + 1;
    while (t <= file.header.recordSlots && (readStatus(file, t) & recDeleted) != 0) {
        if (file.seqMode == SequenceMode::recordOrder && t == file.seqPosition) file.statusFlags |= statusAtStart;
        ++t;
    }
    if (t > file.header.recordSlots) t = 0;
    if (file.seqMode == SequenceMode::recordOrder && t != 0 && t == file.seqPosition) file.statusFlags |= statusAtStart;
    file.header.lowestLive = t;
}

}  // namespace

std::vector<std::uint8_t> keyValueOfBuffer(const FileControlBlock& file, const KeyState& key) {
    std::vector<std::uint8_t> value(key.keyLength());
    makeKeyValueOfBuffer(file, key, value);
    return value;
}

void makeKeyValueOfBuffer(const FileControlBlock& file, const KeyState& key, std::span<std::uint8_t> value) {
    std::fill(value.begin(), value.end(), std::uint8_t{0});
    MAKEKEY(*file.declaration, *key.declaration, file.record, value);
}

void openKeyOrStop(FileControlBlock& file, KeyState& key) {
    if (key.open) return;
    if (const std::uint16_t code = openKeyFile(file, key); code != 0) keyFailure(key, subject::open, code);
}

void openClosedKeys(FileControlBlock& file) {
    for (auto& key : file.keys)
        if (!key.isIndex()) openKeyOrStop(file, key);
}

void correctEndBits(FileControlBlock& file, const KeyState& key) {
    file.statusFlags &= static_cast<std::uint16_t>(~(statusAtStart | statusAtEnd));
    if ((file.statusFlags & statusStartPending) != 0) return;
    const bool atEnd = key.header.lastRecord == 0 ||
                       (key.header.lastRecord == file.seqPosition && (file.statusFlags & statusRepeatOnNext) == 0);
    const bool atStart = key.header.firstRecord == 0 ||
                         (key.header.firstRecord == file.seqPosition && (file.statusFlags & statusRepeatOnPrevious) == 0);
    if (atEnd) file.statusFlags |= statusAtEnd;
    if (atStart) file.statusFlags |= statusAtStart;
}

void readRecord(FileControlBlock& file, std::uint32_t recordNumber) {
    ++readCounts().recordReads;
    if (!readRecordSlot(file, recordNumber)) return;
    for (auto& key : file.keys) {
        if (key.isIndex()) continue;
        key.currentValue.resize(key.keyLength());
        makeKeyValueOfBuffer(file, key, key.currentValue);
    }
}

std::uint16_t GET(FileControlBlock& file, std::uint32_t recordNumber) {
    begin(file, FileOperation::get);
    file.statusFlags &= static_cast<std::uint16_t>(~statusCurrentLoaded);
    if (!isOpen(file)) openFile(file, OpenKind::implicit, subject::get);
    if (file.header.recordSlots == file.header.deletedCount || recordNumber < 1 || recordNumber > file.header.recordSlots)
        return fail(errRecordNotFound);
    readRecord(file, recordNumber);
    if ((file.currentPrefix.status & recDeleted) != 0) return fail(errRecordNotFound);
    if (hasMemo(file)) readMemoText(file);
    file.statusFlags |= statusCurrentLoaded;
    file.currentRecord = recordNumber;
    return 0;
}

std::uint16_t ADD(FileControlBlock& file) {
    begin(file, FileOperation::add);
    if (!isOpen(file)) openFile(file, OpenKind::implicit, subject::add);
    // A closed key is opened for the duplicate test, so that no key is
    // passed over.
    openClosedKeys(file);
    for (auto& key : file.keys) {
        if (key.isIndex()) continue;
        const auto value = keyValueOfBuffer(file, key);
        if (duplicateOf(key, value)) return fail(errDuplicateKey);
        // Refused before anything is written, so that the record is not
        // left without its entry.
        const bool getsEntry = (key.header.attributes & keyBlanksKept) != 0 || !BLANKKEY(*file.declaration, *key.declaration, value);
        if (getsEntry && !key.rebuiltAtBatchEnd && !hasRoomForAnother(key)) keyFailure(key, subject::add, errInvalidKeyDeclaration);
    }
    // Without a memo the link is not interpreted; it is written as 0, not as
    // whatever was read last.
    file.currentPrefix.link = 0;
    if (hasMemo(file)) writeMemoText(file);
    file.currentPrefix.status = recAdded;
    // The slot a reclaiming file may reuse is the head of the deleted chain.
    const std::uint32_t reused = (file.header.attributes & attrReclaim) != 0 ? file.header.deletedHead : 0;
    std::uint32_t r = 0;
    runChange(
        file, reused,
        [&] {
            r = writeRecord(file, 0);
            if (r > file.header.highestLive) file.header.highestLive = r;
            if (r < file.header.lowestLive || file.header.lowestLive == 0) file.header.lowestLive = r;
            file.currentRecord = r;
            stamp(file);
            writeHeader(file);
        },
        [&] { insertKeys(file, r, subject::add); });
    file.statusFlags |= statusCurrentLoaded;
    return 0;
}

std::uint16_t PUT(FileControlBlock& file) {
    begin(file, FileOperation::put);
    if (!isOpen(file)) return fail(errRecordNotAvailable);
    if ((file.statusFlags & statusCurrentLoaded) == 0 || (file.currentPrefix.status & recHeld) != 0)
        return fail(errRecordNotAvailable);
    openClosedKeys(file);
    std::vector<std::vector<std::uint8_t>> newValues(file.keys.size());
    for (std::size_t k = 0; k < file.keys.size(); ++k) {
        KeyState& key = file.keys[k];
        if (key.isIndex()) continue;
        newValues[k] = keyValueOfBuffer(file, key);
        if (newValues[k] != key.currentValue && duplicateOf(key, newValues[k])) return fail(errDuplicateKey);
    }
    file.currentPrefix.status = static_cast<std::uint8_t>(file.currentPrefix.status & ~recHeld);
    if (hasMemo(file)) rewriteMemoText(file);
    file.currentPrefix.status |= recChanged;
    runChange(
        file, file.currentRecord,
        [&] {
            writeRecord(file, file.currentRecord);
            stamp(file);
            writeHeader(file);
        },
        [&] {
            for (std::uint8_t k = 0; k < file.keys.size(); ++k) {
                KeyState& key = file.keys[k];
                if (key.isIndex() || newValues[k] == key.currentValue) continue;
                if (keyLeftToRebuild(file, key)) {
                    key.currentValue = newValues[k];
                    continue;
                }
                // A key change that fails inside PUT ends the program under its name.
                if (const std::uint16_t code = DELETEKEY(file, k, file.currentRecord, key.currentValue); code != 0)
                    changeFailure(code);
                if (const std::uint16_t code = ADDKEY(file, k, file.currentRecord); code != 0) changeFailure(code);
                if (isSequenceKey(file, k)) correctEndBits(file, key);
                key.currentValue = newValues[k];
            }
        });
    return 0;
}

std::uint16_t DELETE(FileControlBlock& file) {
    begin(file, FileOperation::remove);
    if (!isOpen(file)) return fail(errRecordNotAvailable);
    if ((file.currentPrefix.status & (recDeleted | recHeld)) != 0 || (file.statusFlags & statusCurrentLoaded) == 0)
        return fail(errRecordNotAvailable);
    const std::uint32_t r = file.currentRecord;
    const std::uint32_t memoChain = hasMemo(file) ? file.currentPrefix.link : 0;
    file.currentPrefix.status = static_cast<std::uint8_t>((file.currentPrefix.status | recDeleted) & ~recHeld);
    file.currentPrefix.link = file.header.deletedHead;
    // A key file that cannot be opened stops the program before anything
    // is written.
    openClosedKeys(file);
    runChange(
        file, r,
        [&] {
            writePrefix(file, r);
            file.header.deletedHead = r;
            file.header.deletedCount += 1;
            if (r == file.header.highestLive) stepHighestLiveDown(file, r);
            if (r == file.header.lowestLive) stepLowestLiveUp(file, r);
            stamp(file);
            writeHeader(file);
        },
        [&] {
            if (memoChain != 0) freeMemoText(file, memoChain);
            for (std::uint8_t k = 0; k < file.keys.size(); ++k) {
                KeyState& key = file.keys[k];
                if (key.isIndex() || keyLeftToRebuild(file, key)) continue;
                if (const std::uint16_t code = DELETEKEY(file, k, r, key.currentValue); code != 0)
                    keyFailure(key, subject::remove, code);
            }
        });
    file.statusFlags &= static_cast<std::uint16_t>(~statusCurrentLoaded);
    return 0;
}

bool EOF_(const FileControlBlock& file) {
    if (!isOpen(file) || file.header.recordSlots == file.header.deletedCount) return true;
    return (file.statusFlags & statusAtEnd) != 0;
}

bool BOF_(const FileControlBlock& file) {
    if (!isOpen(file) || file.header.recordSlots == file.header.deletedCount) return true;
    return (file.statusFlags & statusAtStart) != 0;
}

std::uint32_t POINTER(const FileControlBlock& file) {
    if (!isOpen(file) || (file.statusFlags & statusCurrentLoaded) == 0) return 0;
    return file.currentRecord;
}

}  // namespace cantidex::files
