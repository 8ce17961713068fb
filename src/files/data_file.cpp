#include "files/data_file.h"

#include <algorithm>

#include "files/errors.h"
#include "files/file_io.h"
#include "files/little_endian.h"
#include "files/open_files.h"
#include "files/scramble.h"
#include "platform/clock.h"

namespace cantidex::files {

namespace {

constexpr std::size_t scrambledHeaderStart = 4;
constexpr std::size_t scrambledHeaderLength = 80;
constexpr std::size_t checksumOffset = 83;

std::uint16_t byteSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (const auto byte : bytes) sum += byte;
    return static_cast<std::uint16_t>(sum);
}

bool isOwned(const FileControlBlock& file) {
    const std::uint16_t declared = file.declaration ? file.declaration->attributes : file.header.attributes;
    return (declared & attrOwner) != 0;
}

[[noreturn]] void invalidDataFile(const FileControlBlock& file) { raiseFatal(dataFilePath(file), errInvalidDataFile); }

void writeStatusByte(FileControlBlock& file, std::uint32_t recordNumber, std::uint8_t status) {
    const std::array<std::uint8_t, 1> byte{status};
    writeAt(file.handle, recordPosition(file, recordNumber), byte);
}

// Takes the slot a new record goes into and keeps the counters in step.
// The deleted chain is walked one link for each new record; its links come
// from the disk, so a link beyond the slots, or a chain longer than the
// deleted count, is damage that ends the program before anything is written.
std::uint32_t allocateSlot(FileControlBlock& file) {
    if ((file.header.attributes & attrReclaim) != 0 && file.header.deletedHead != 0) {
        const std::uint32_t candidate = file.header.deletedHead;
        if (candidate > file.header.recordSlots || file.header.deletedCount == 0) invalidDataFile(file);
        const RecordPrefix head = readRecordPrefix(file, candidate);
        if ((head.status & recDeleted) != 0) {
            if (head.link > file.header.recordSlots) invalidDataFile(file);
            file.header.deletedHead = head.link;
            file.header.deletedCount -= 1;
            return candidate;
        }
    }
    file.header.recordSlots += 1;
    return file.header.recordSlots;
}

// The offset of a record to read; record 0 is no record.
std::uint64_t readPosition(const FileControlBlock& file, std::uint32_t recordNumber) {
    if (recordNumber == 0) invalidDataFile(file);
    return recordPosition(file, recordNumber);
}

}  // namespace

std::array<std::uint8_t, dataHeaderSize> encodeDataFileHeader(const DataFileHeader& header, bool owned,
                                                                std::uint16_t scrambleKey) {
    std::array<std::uint8_t, dataHeaderSize> bytes{};
    bytes[0] = 'C';
    bytes[1] = '3';
    putU16(bytes, 2, header.attributes);
    bytes[4] = header.keyCount;
    putU32(bytes, 5, header.recordSlots);
    putU32(bytes, 9, header.deletedCount);
    putU16(bytes, 13, header.fieldDescriptorCount);
    putU16(bytes, 15, header.pictureCount);
    putU16(bytes, 17, header.arrayCount);
    putU16(bytes, 19, header.recordLength);
    putU32(bytes, 21, header.firstRecordOffset);
    putU32(bytes, 25, header.highestLive);
    putU32(bytes, 29, header.lowestLive);
    putU32(bytes, 33, header.deletedHead);
    putText(bytes, 37, 12, header.recordName);
    putText(bytes, 49, 12, header.memoName);
    putText(bytes, 61, 3, header.prefix);
    putText(bytes, 64, 3, header.secondCode);
    putU16(bytes, 67, header.memoLength);
    putU16(bytes, 69, header.memoWord);
    putU32(bytes, 71, 0);  // the lock mark is never written as set
    putU32(bytes, 75, header.changeTime);
    putU32(bytes, 79, header.changeDate);
    putU16(bytes, checksumOffset, 0);
    if (owned) {
        putU16(bytes, checksumOffset, byteSum(bytes));
        scramble(std::span(bytes).subspan(scrambledHeaderStart, scrambledHeaderLength), scrambleKey);
    }
    return bytes;
}

HeaderCheck decodeDataFileHeader(std::span<const std::uint8_t, dataHeaderSize> stored, bool owned,
                                 std::uint16_t scrambleKey, DataFileHeader& header) {
    std::array<std::uint8_t, dataHeaderSize> bytes{};
    std::copy(stored.begin(), stored.end(), bytes.begin());
    if (bytes[0] != 'C' || bytes[1] != '3') return HeaderCheck::badSignature;
    if (owned) {
        scramble(std::span(bytes).subspan(scrambledHeaderStart, scrambledHeaderLength), scrambleKey);
        const std::uint16_t storedSum = getU16(bytes, checksumOffset);
        putU16(bytes, checksumOffset, 0);
        const std::uint16_t sum = byteSum(bytes);
        putU16(bytes, checksumOffset, storedSum);
        if (sum != storedSum) return HeaderCheck::badChecksum;
    }
    header.attributes = getU16(bytes, 2);
    header.keyCount = bytes[4];
    header.recordSlots = getU32(bytes, 5);
    header.deletedCount = getU32(bytes, 9);
    header.fieldDescriptorCount = getU16(bytes, 13);
    header.pictureCount = getU16(bytes, 15);
    header.arrayCount = getU16(bytes, 17);
    header.recordLength = getU16(bytes, 19);
    header.firstRecordOffset = getU32(bytes, 21);
    header.highestLive = getU32(bytes, 25);
    header.lowestLive = getU32(bytes, 29);
    header.deletedHead = getU32(bytes, 33);
    header.recordName = getText(bytes, 37, 12);
    header.memoName = getText(bytes, 49, 12);
    header.prefix = getText(bytes, 61, 3);
    header.secondCode = getText(bytes, 64, 3);
    header.memoLength = getU16(bytes, 67);
    header.memoWord = getU16(bytes, 69);
    header.lockMark = getU32(bytes, 71);
    header.changeTime = getU32(bytes, 75);
    header.changeDate = getU32(bytes, 79);
    header.checksum = getU16(bytes, checksumOffset);
    return HeaderCheck::valid;
}

bool headerIsLocked(const DataFileHeader& header) { return (header.attributes & attrLocked) != 0 || header.lockMark != 0; }

std::vector<std::string> dataHeaderContradictions(const DataFileHeader& header, std::uint64_t fileLength) {
    const auto text = [](std::uint64_t n) { return std::to_string(n); };
    std::vector<std::string> problems;
    if (header.firstRecordOffset < dataHeaderSize)
        problems.push_back("the first record starts at " + text(header.firstRecordOffset) + ", inside the header");
    const std::uint64_t needed = header.firstRecordOffset + std::uint64_t{header.recordSlots} * header.recordLength;
    if (needed > fileLength)
        problems.push_back("the header's " + text(header.recordSlots) + " record slots need " + text(needed) +
                           " bytes, the file has " + text(fileLength));
    const auto withinSlots = [&](std::uint32_t value, const std::string& what) {
        if (value > header.recordSlots)
            problems.push_back(what + " " + text(value) + " is beyond the " + text(header.recordSlots) + " record slots");
    };
    withinSlots(header.deletedCount, "the count of deleted records");
    withinSlots(header.deletedHead, "the head of the deleted chain");
    withinSlots(header.highestLive, "the highest live record");
    withinSlots(header.lowestLive, "the lowest live record");
    return problems;
}

std::array<std::uint8_t, recordPrefixSize> encodeRecordPrefix(const RecordPrefix& prefix) {
    std::array<std::uint8_t, recordPrefixSize> bytes{};
    bytes[0] = prefix.status;
    putU32(bytes, 1, prefix.link);
    return bytes;
}

RecordPrefix decodeRecordPrefix(std::span<const std::uint8_t, recordPrefixSize> bytes) {
    return {bytes[0], getU32(bytes, 1)};
}

FileControlBlock makeControlBlock(const FileDeclaration& declaration, std::span<std::uint8_t> record) {
    FileControlBlock file;
    file.header.attributes = declaration.attributes;
    file.descriptorAreaLength = descriptorAreaLength(declaration);
    file.header.fieldDescriptorCount = static_cast<std::uint16_t>(declaration.fields.size());
    file.header.pictureCount = static_cast<std::uint16_t>(declaration.pictures.size());
    file.header.arrayCount = static_cast<std::uint16_t>(declaration.arrays.size());
    file.header.firstRecordOffset = static_cast<std::uint32_t>(dataHeaderSize) + file.descriptorAreaLength + file.header.pictureCount;
    file.header.recordLength = static_cast<std::uint16_t>(declaration.recordLength + recordPrefixSize);
    file.header.keyCount = static_cast<std::uint8_t>(declaration.keys.size());
    file.header.recordName = padded(declaration.recordName, 12);
    file.header.memoName = padded(declaration.memoName, 12);
    file.header.prefix = padded(declaration.prefix, 3);
    file.header.secondCode = padded(declaration.secondCode, 3);
    file.header.memoLength = declaration.memoLength;
    file.header.memoWord = declaration.memoWord;
    for (std::size_t i = 0; i < declaration.keys.size(); ++i) {
        KeyState key;
        key.declaration = &declaration.keys[i];
        key.ordinal = static_cast<std::uint8_t>(i + 1);
        key.declaredAttributes = declaration.keys[i].attributes;
        file.keys.push_back(std::move(key));
    }
    file.declaration = &declaration;
    file.record = record;
    return file;
}

void writeHeader(FileControlBlock& file) {
    file.headerBytes = encodeDataFileHeader(file.header, (file.header.attributes & attrOwner) != 0, file.scrambleKey);
    writeAt(file.handle, 0, file.headerBytes);
}

DataFileHeader readHeader(FileControlBlock& file) {
    std::array<std::uint8_t, dataHeaderSize> bytes{};
    if (readThroughJournal(file, 0, bytes) < dataHeaderSize) invalidDataFile(file);
    file.headerBytes = bytes;
    DataFileHeader header;
    if (decodeDataFileHeader(bytes, isOwned(file), file.scrambleKey, header) != HeaderCheck::valid) invalidDataFile(file);
    return header;
}

void checkHeaderAgainstFile(FileControlBlock& file, const DataFileHeader& header) {
    if (file.lenientHeader) return;
    if (!dataHeaderContradictions(header, dataFileLength(file)).empty()) invalidDataFile(file);
}

void stamp(FileControlBlock& file) {
    const Stamp next = nextStamp({file.header.changeTime, file.header.changeDate}, platform::dosNow());
    file.header.changeTime = next.time;
    file.header.changeDate = next.day;
}

std::vector<std::uint8_t> declaredHeaderBytes(std::span<const std::uint8_t, dataHeaderSize> header) {
    struct Range {
        std::size_t from;
        std::size_t to;
    };
    constexpr Range declared[] = {{0, 2}, {4, 5}, {13, 25}, {37, 49}, {61, 71}};
    std::vector<std::uint8_t> bytes;
    for (const Range range : declared) bytes.insert(bytes.end(), header.begin() + range.from, header.begin() + range.to);
    return bytes;
}

std::uint32_t declaredFirstRecordOffset(const FileControlBlock& file) {
    const std::size_t pictures = file.declaration ? file.declaration->pictures.size() : file.header.pictureCount;
    return static_cast<std::uint32_t>(dataHeaderSize + file.descriptorAreaLength + pictures);
}

std::size_t readThroughJournal(const FileControlBlock& file, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    std::size_t got = readAt(file.handle, offset, bytes);
    if (const HeldWrite& gathered = file.batch.gathered; !gathered.bytes.empty())
        got = layWritesOver(std::span(&gathered, 1), offset, bytes, got);
    const JournalOverlay& overlay = file.journal.overlay;
    if (overlay.empty()) return got;
    got = layMergedWritesOver(overlay.pieces, offset, bytes, got);
    if (overlay.cutAt) got = static_cast<std::size_t>(std::min<std::uint64_t>(got, *overlay.cutAt > offset ? *overlay.cutAt - offset : 0));
    return got;
}

std::uint64_t dataFileLength(const FileControlBlock& file) {
    std::uint64_t length = fileLength(file.handle);
    if (const HeldWrite& gathered = file.batch.gathered; !gathered.bytes.empty())
        length = std::max<std::uint64_t>(length, gathered.offset + gathered.bytes.size());
    const JournalOverlay& overlay = file.journal.overlay;
    for (const HeldWrite& piece : overlay.pieces) length = std::max<std::uint64_t>(length, piece.offset + piece.bytes.size());
    if (overlay.cutAt) length = std::min(length, *overlay.cutAt);
    return length;
}

std::uint64_t recordPosition(const FileControlBlock& file, std::uint32_t recordNumber) {
    return file.header.firstRecordOffset + std::uint64_t{recordNumber - 1} * file.header.recordLength;
}

RecordPrefix readRecordPrefix(FileControlBlock& file, std::uint32_t recordNumber) {
    std::array<std::uint8_t, recordPrefixSize> bytes{};
    if (readThroughJournal(file, readPosition(file, recordNumber), bytes) < recordPrefixSize) invalidDataFile(file);
    return decodeRecordPrefix(bytes);
}

std::uint8_t readStatus(FileControlBlock& file, std::uint32_t recordNumber) {
    std::array<std::uint8_t, 1> byte{};
    if (readThroughJournal(file, readPosition(file, recordNumber), byte) < 1) invalidDataFile(file);
    return byte[0];
}

bool readRecordSlot(FileControlBlock& file, std::uint32_t recordNumber) {
    const std::uint64_t position = readPosition(file, recordNumber);
    file.slotBuffer.resize(file.header.recordLength);
    const std::span<std::uint8_t> slot(file.slotBuffer);
    const std::size_t got = readThroughJournal(file, position, slot);
    if (got < recordPrefixSize) invalidDataFile(file);
    file.currentPrefix = decodeRecordPrefix(slot.first<recordPrefixSize>());
    if ((file.currentPrefix.status & recDeleted) != 0) return false;
    if (got < slot.size()) invalidDataFile(file);
    const auto data = file.record.first(slot.size() - recordPrefixSize);
    std::copy(slot.begin() + recordPrefixSize, slot.end(), data.begin());
    if ((file.header.attributes & attrEncrypt) != 0) scramble(data, file.scrambleKey);
    return true;
}

std::uint32_t writeRecord(FileControlBlock& file, std::uint32_t recordNumber) {
    if (recordNumber == 0) recordNumber = allocateSlot(file);
    const std::size_t length = file.header.recordLength - recordPrefixSize;
    std::vector<std::uint8_t> slot(recordPrefixSize + length);
    const auto prefix = encodeRecordPrefix(file.currentPrefix);
    std::copy(prefix.begin(), prefix.end(), slot.begin());
    std::copy_n(file.record.begin(), length, slot.begin() + recordPrefixSize);
    if ((file.header.attributes & attrEncrypt) != 0) scramble(std::span(slot).subspan(recordPrefixSize), file.scrambleKey);
    writeAt(file.handle, recordPosition(file, recordNumber), slot);
    return recordNumber;
}

void markHeld(FileControlBlock& file, std::uint32_t recordNumber) {
    writeStatusByte(file, recordNumber, static_cast<std::uint8_t>(readStatus(file, recordNumber) | recHeld));
}

void markReleased(FileControlBlock& file, std::uint32_t recordNumber) {
    writeStatusByte(file, recordNumber, static_cast<std::uint8_t>(readStatus(file, recordNumber) & ~recHeld));
}

void commit(FileControlBlock& file) {
    if (!platform::dosCommit(file.handle)) raiseDosFailure(file.handle);
}

void commitKeys(FileControlBlock& file) {
    if (const auto failed = commitOpenKeyFiles(file)) raiseDosFailure(*failed);
}

std::optional<platform::FileHandle> commitOpenKeyFiles(const FileControlBlock& file) {
    for (const auto& key : file.keys)
        if (!key.isIndex() && key.open && !platform::dosCommit(key.handle)) return key.handle;
    return std::nullopt;
}

std::string dataFilePath(const FileControlBlock& file) {
    if (!file.fullPath.empty()) return file.fullPath;
    return nameOfOpenFile(file.handle, file.declaration ? file.declaration->fileName : std::string{});
}

void forgetPosition(FileControlBlock& file) {
    file.currentPrefix = {};
    file.currentRecord = 0;
    file.seqPosition = 0;
    file.leafNode = 0;
    file.leafIndex = 0;
    file.seqMode = SequenceMode::unset;
    file.statusFlags = statusAtStart | statusAtEnd;
}

}  // namespace cantidex::files
