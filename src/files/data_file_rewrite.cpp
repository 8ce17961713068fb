#include "files/data_file_rewrite.h"

#include <algorithm>

#include "files/change_batch.h"
#include "files/change_journal.h"
#include "files/errors.h"
#include "files/file_io.h"
#include "files/file_names.h"
#include "files/key_build.h"
#include "files/open_files.h"
#include "files/scramble.h"
#include "platform/dos_errors.h"

namespace cantidex::files {

namespace {

// Slots are written in pieces of about this size.
constexpr std::size_t writeBlockBytes = 64 * 1024;
// Offsets are 32-bit: no slot may end past this.
constexpr std::uint64_t largestFileLength = 0xFFFFFFFF;

// The open file's header as the new file holds it: its records 1 to n all
// live, no deleted chain.
DataFileHeader rewrittenHeader(FileControlBlock& file, std::uint32_t records) {
    stamp(file);
    DataFileHeader header = file.header;
    header.recordSlots = records;
    header.deletedCount = 0;
    header.deletedHead = 0;
    header.highestLive = records;
    header.lowestLive = records == 0 ? 0 : 1;
    header.lockMark = 0;
    return header;
}

}  // namespace

DataFileRewrite::DataFileRewrite(FileControlBlock& file) : file_(file), path_(newDataFilePath(file.fullPath)) {
    if ((file.openState & openStateOpen) == 0 || (file.openState & openStateReadOnly) != 0 || file.inspectOnly || inBatch(file))
        raiseFatal(dataFilePath(file), errExclusiveAccessRequired);
    const auto created = platform::dosCreate(path_);
    if (!created) raiseFatal(path_, dosError());
    handle_ = *created;
    registerOpenFile(handle_, path_, nullptr, OpenFileKind::other);
    // The header as it stands (written again at the end) and the
    // descriptor area as they are.
    std::vector<std::uint8_t> start(file.header.firstRecordOffset);
    if (readAt(file.handle, 0, start) < start.size()) raiseFatal(dataFilePath(file), errInvalidDataFile);
    writeAt(handle_, 0, start);
    written_ = file.header.firstRecordOffset;
    pending_.reserve(writeBlockBytes + file.header.recordLength);
}

DataFileRewrite::~DataFileRewrite() {
    if (handle_ == 0) return;
    const KeepDosError keep;
    unregisterOpenFile(handle_);
    platform::dosClose(handle_);
    if (!replaced_) platform::dosDelete(path_);
}

void DataFileRewrite::addSlot(std::span<const std::uint8_t> slot) {
    if (written_ + pending_.size() + slot.size() > largestFileLength) raiseFatal(path_, errInsufficientMemory);
    pending_.insert(pending_.end(), slot.begin(), slot.end());
    ++records_;
    if (pending_.size() >= writeBlockBytes) flush();
}

void DataFileRewrite::addRecord(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> slot(file_.header.recordLength, ' ');
    const auto prefix = encodeRecordPrefix({recAdded, 0});
    std::copy(prefix.begin(), prefix.end(), slot.begin());
    const std::size_t length = std::min<std::size_t>(data.size(), slot.size() - recordPrefixSize);
    std::copy_n(data.begin(), length, slot.begin() + recordPrefixSize);
    if ((file_.header.attributes & attrEncrypt) != 0) scramble(std::span(slot).subspan(recordPrefixSize), file_.scrambleKey);
    addSlot(slot);
}

void DataFileRewrite::flush() {
    if (pending_.empty()) return;
    writeAt(handle_, written_, pending_);
    written_ += pending_.size();
    pending_.clear();
}

void DataFileRewrite::replaceOpenFile() {
    flush();
    const DataFileHeader header = rewrittenHeader(file_, records_);
    const auto headerBytes = encodeDataFileHeader(header, (header.attributes & attrOwner) != 0, file_.scrambleKey);
    writeAt(handle_, 0, headerBytes);
    if (!platform::dosCommit(handle_)) raiseDosFailure(handle_);

    // Both files' change locks, the new one's first (nobody else knows it
    // yet): a reading of the old file ends before the rename, and one of the
    // new file waits until its key is made.
    if (!platform::dosLockChanges(handle_, true)) raiseDosFailure(handle_);
    if (!platform::dosLockChanges(file_.handle, true)) raiseDosFailure(file_.handle);
    // Whatever the log held is in the old file, forced to the disk; the
    // change of no bytes makes the next opening, after a kill from here on,
    // recount and rebuild the key of whichever file bears the name.
    settleJournal(file_);
    recordChange(file_, {});
    if (!platform::dosRename(path_, file_.fullPath)) raiseFatal(path_, dosError());
    replaced_ = true;
    if (!platform::dosCommitFolder(file_.fullPath)) raiseFatal(file_.fullPath, dosError());

    // The control block goes over to the new file, which keeps its session
    // lock: no other writer gets in between. The old file stays open, its
    // change lock held, until the new key is made: a reading that opened it
    // meanwhile waits, then finds the name taken and reads the new file.
    const platform::FileHandle oldHandle = file_.handle;
    unregisterOpenFile(oldHandle);
    unregisterOpenFile(handle_);
    registerOpenFile(handle_, file_.fullPath, &file_, OpenFileKind::data);
    file_.handle = handle_;
    handle_ = 0;
    platform::dosReadThroughView(file_.handle);
    file_.header = header;
    file_.headerBytes = headerBytes;
    forgetPosition(file_);
    if (const auto identity = dataFileIdentity(file_)) file_.journal.identity = *identity;
    BUILD(file_);
    endChange(file_);
    platform::dosClose(oldHandle);
    platform::dosUnlockChanges(file_.handle);
}

CompactOutcome COMPACT(FileControlBlock& file) {
    DataFileRewrite rewrite(file);
    CompactOutcome outcome;
    outcome.slotsBefore = file.header.recordSlots;
    const std::size_t slotLength = file.header.recordLength;
    const std::uint32_t perRead = static_cast<std::uint32_t>(std::max<std::size_t>(1, writeBlockBytes / slotLength));
    std::vector<std::uint8_t> block;
    for (std::uint32_t first = 1; first <= outcome.slotsBefore; first += perRead) {
        const std::uint32_t count = std::min(perRead, outcome.slotsBefore - first + 1);
        block.resize(std::size_t{count} * slotLength);
        if (readAt(file.handle, recordPosition(file, first), block) < block.size()) raiseFatal(dataFilePath(file), errInvalidDataFile);
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto slot = std::span(block).subspan(std::size_t{i} * slotLength, slotLength);
            if ((slot[0] & recDeleted) == 0) rewrite.addSlot(slot);
        }
    }
    outcome.live = rewrite.records();
    rewrite.replaceOpenFile();
    return outcome;
}

}  // namespace cantidex::files
