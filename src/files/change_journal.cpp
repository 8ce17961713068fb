#include "files/change_journal.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "files/change_lock.h"
#include "files/errors.h"
#include "files/file_names.h"
#include "files/key_build.h"
#include "files/little_endian.h"
#include "files/open_close.h"
#include "files/open_files.h"
#include "platform/dos_errors.h"
#include "platform/name_case.h"

namespace cantidex::files {

namespace {

constexpr std::array<std::uint8_t, 4> journalSignature{'C', 'X', 'J', '1'};
constexpr std::size_t startSize = 17;
constexpr std::size_t pieceOverhead = 12;  // offset, length, CRC

constexpr std::array<std::uint8_t, 4> logSignature{'C', 'X', 'J', '2'};
constexpr std::size_t logStartSize = 16;
constexpr std::size_t entryHeadSize = 16;  // generation, number, pieces, their length
constexpr std::size_t entryPieceHeadSize = 8;  // offset, length
constexpr std::size_t entryCheckSize = 4;
// How long a new log is laid out. An entry that does not fit settles the
// journal first, and one longer than all of it lengthens the log.
std::uint64_t logLaidOutBytes = defaultJournalLogBytes;

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    crc = ~crc;
    for (const std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<std::uint8_t> encodeStart(JournalKind kind, std::uint32_t lengthBefore, std::uint32_t pieceCount) {
    std::vector<std::uint8_t> bytes(startSize);
    std::copy(journalSignature.begin(), journalSignature.end(), bytes.begin());
    bytes[4] = static_cast<std::uint8_t>(kind);
    putU32(bytes, 5, lengthBefore);
    putU32(bytes, 9, pieceCount);
    putU32(bytes, 13, crc32(std::span(bytes).first(13)));
    return bytes;
}

void appendPiece(std::vector<std::uint8_t>& out, const HeldWrite& piece) {
    const std::size_t at = out.size();
    out.resize(at + pieceOverhead + piece.bytes.size());
    const std::span<std::uint8_t> bytes(out.data() + at, out.size() - at);
    putU32(bytes, 0, static_cast<std::uint32_t>(piece.offset));
    putU32(bytes, 4, static_cast<std::uint32_t>(piece.bytes.size()));
    std::copy(piece.bytes.begin(), piece.bytes.end(), bytes.begin() + 8);
    putU32(bytes, 8 + piece.bytes.size(), crc32(bytes.first(8 + piece.bytes.size())));
}

std::vector<std::uint8_t> encodeLogStart(std::uint32_t generation) {
    std::vector<std::uint8_t> bytes(logStartSize, 0);
    std::copy(logSignature.begin(), logSignature.end(), bytes.begin());
    putU32(bytes, 4, generation);
    putU32(bytes, 12, crc32(std::span(bytes).first(12)));
    return bytes;
}

void appendEntry(std::vector<std::uint8_t>& out, std::uint32_t generation, std::uint32_t number,
                 const std::vector<HeldWrite>& writes) {
    std::size_t piecesLength = 0;
    for (const HeldWrite& write : writes) piecesLength += entryPieceHeadSize + write.bytes.size();
    const std::size_t at = out.size();
    out.resize(at + entryHeadSize + piecesLength + entryCheckSize);
    const std::span<std::uint8_t> entry(out.data() + at, out.size() - at);
    putU32(entry, 0, generation);
    putU32(entry, 4, number);
    putU32(entry, 8, static_cast<std::uint32_t>(writes.size()));
    putU32(entry, 12, static_cast<std::uint32_t>(piecesLength));
    std::size_t next = entryHeadSize;
    for (const HeldWrite& write : writes) {
        putU32(entry, next, static_cast<std::uint32_t>(write.offset));
        putU32(entry, next + 4, static_cast<std::uint32_t>(write.bytes.size()));
        std::copy(write.bytes.begin(), write.bytes.end(), entry.begin() + static_cast<std::ptrdiff_t>(next + entryPieceHeadSize));
        next += entryPieceHeadSize + write.bytes.size();
    }
    putU32(entry, next, crc32(entry.first(next)));
}

// The pieces of one whole entry, or nothing where the log ends: the entry is
// cut short, fails its check, or is not the next of this generation.
std::optional<std::vector<HeldWrite>> decodeEntry(std::span<const std::uint8_t> bytes, std::uint32_t generation,
                                                  std::uint32_t number) {
    if (bytes.size() < entryHeadSize + entryCheckSize) return std::nullopt;
    if (getU32(bytes, 0) != generation || getU32(bytes, 4) != number) return std::nullopt;
    const std::uint32_t pieceCount = getU32(bytes, 8);
    const std::uint32_t piecesLength = getU32(bytes, 12);
    if (piecesLength > bytes.size() - entryHeadSize - entryCheckSize) return std::nullopt;
    const std::size_t checked = entryHeadSize + piecesLength;
    if (getU32(bytes, checked) != crc32(bytes.first(checked))) return std::nullopt;
    std::vector<HeldWrite> pieces;
    std::size_t at = entryHeadSize;
    for (std::uint32_t p = 0; p < pieceCount; ++p) {
        if (checked - at < entryPieceHeadSize) return std::nullopt;
        const std::uint32_t length = getU32(bytes, at + 4);
        if (length > checked - at - entryPieceHeadSize) return std::nullopt;
        const auto piece = bytes.subspan(at + entryPieceHeadSize, length);
        pieces.push_back({getU32(bytes, at), {piece.begin(), piece.end()}});
        at += entryPieceHeadSize + length;
    }
    if (at != checked) return std::nullopt;
    return pieces;
}

std::size_t entryLength(std::span<const std::uint8_t> entry) { return entryHeadSize + getU32(entry, 12) + entryCheckSize; }

// A log's changes as one redo journal: every piece of its whole entries, in
// order. Nothing when not one entry is whole.
std::optional<ChangeJournal> decodeLog(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < logStartSize || getU32(bytes, 12) != crc32(bytes.first(12))) return std::nullopt;
    const std::uint32_t generation = getU32(bytes, 4);
    ChangeJournal journal{JournalKind::redo, 0, {}};
    std::size_t at = logStartSize;
    std::uint32_t entries = 0;
    while (const auto pieces = decodeEntry(bytes.subspan(at), generation, entries + 1)) {
        journal.pieces.insert(journal.pieces.end(), pieces->begin(), pieces->end());
        at += entryLength(bytes.subspan(at));
        ++entries;
    }
    if (entries == 0) return std::nullopt;
    return journal;
}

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

std::string journalPath(const FileControlBlock& file) { return journalPathFor(file.fullPath); }

void closeJournalHandle(FileControlBlock& file) {
    if (file.journalHandle == 0) return;
    unregisterOpenFile(file.journalHandle);
    platform::dosClose(file.journalHandle);
    file.journalHandle = 0;
    file.journalLength = 0;
    file.journalEnd = 0;
    file.journalEntries = 0;
}

// The journal open for writing, made when the file's first change comes. A
// new journal's name is forced to the disk with its folder, so that the
// journal is there whenever the change's bytes are.
platform::FileHandle journalOf(FileControlBlock& file) {
    if (file.journalHandle != 0) return file.journalHandle;
    const std::string path = journalPath(file);
    const auto handle = platform::dosCreate(path);
    if (!handle) raiseFatal(path, dosError());
    registerOpenFile(*handle, path, &file, OpenFileKind::other);
    file.journalHandle = *handle;
    file.journalLength = 0;
    if (!platform::dosCommitFolder(path)) raiseFatal(path, dosError());
    return *handle;
}

void commitJournal(const FileControlBlock& file) {
    if (!platform::dosCommit(file.journalHandle)) raiseDosFailure(file.journalHandle);
}

// Writes a batch's journal from its start, cutting off whatever was there
// after it; the log is laid out again at the next single change.
void writeJournal(FileControlBlock& file, const std::vector<std::uint8_t>& bytes) {
    const platform::FileHandle handle = journalOf(file);
    writeAt(handle, 0, bytes);
    if (file.journalLength > bytes.size() && !platform::dosSetLength(handle, static_cast<std::uint32_t>(bytes.size())))
        raiseDosFailure(handle);
    file.journalLength = bytes.size();
    file.journalEnd = 0;
    commitJournal(file);
    file.journalPending = true;
}

// A generation that no entry left in the file's bytes is likely to carry:
// the log's bytes after its start are whatever an earlier log or batch left.
std::uint32_t freshGeneration(std::uint32_t previous) {
    const auto ticks = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return previous + 1 + static_cast<std::uint32_t>((ticks ^ (ticks >> 32)) * 2654435761u);
}

// Makes the log ready for entries: at its full length (zeros where the file
// was shorter), its start written, forced to the disk.
void layOutLog(FileControlBlock& file) {
    if (file.journalEnd != 0) return;
    const platform::FileHandle handle = journalOf(file);
    if (file.journalLength < logLaidOutBytes) {
        writeAt(handle, file.journalLength, std::vector<std::uint8_t>(logLaidOutBytes - file.journalLength, 0));
        file.journalLength = logLaidOutBytes;
    }
    file.journalGeneration = freshGeneration(file.journalGeneration);
    writeAt(handle, 0, encodeLogStart(file.journalGeneration));
    commitJournal(file);
    file.journalEnd = logStartSize;
    file.journalEntries = 0;
}

// Settles the journal with the plain calls: the key files and the data file
// forced to the disk, then the log's start written with the next generation
// and forced too. The handle whose call failed, if one did.
std::optional<platform::FileHandle> settle(FileControlBlock& file) {
    if (file.journalEntries == 0) return std::nullopt;
    if (const auto failed = commitOpenKeyFiles(file)) return failed;
    if (!platform::dosCommit(file.handle)) return file.handle;
    const std::uint32_t generation = file.journalGeneration + 1;
    const auto start = encodeLogStart(generation);
    if (!platform::dosWriteAt(file.journalHandle, 0, start) || !platform::dosCommit(file.journalHandle))
        return file.journalHandle;
    file.journalGeneration = generation;
    file.journalEnd = logStartSize;
    file.journalEntries = 0;
    return std::nullopt;
}

void appendToJournal(FileControlBlock& file, const std::vector<std::uint8_t>& bytes) {
    writeAt(file.journalHandle, file.journalLength, bytes);
    file.journalLength += bytes.size();
}

// The whole journal, read with the plain calls: it is read on the way out
// of a failure too, where another fatal report must not come.
std::optional<std::vector<std::uint8_t>> readJournalBytes(platform::FileHandle handle) {
    const auto length = platform::dosFileLength(handle);
    if (!length) return std::nullopt;
    std::vector<std::uint8_t> bytes(*length);
    const auto got = platform::dosReadAt(handle, 0, bytes);
    if (!got) return std::nullopt;
    bytes.resize(*got);
    return bytes;
}

// Inside a batch nothing is forced to the disk change by change.
void setWriteThrough(FileControlBlock& file, bool on) {
    if (on)
        file.statusFlags |= statusWriteThrough;
    else
        file.statusFlags &= static_cast<std::uint16_t>(~statusWriteThrough);
}

}  // namespace

bool removeKeyFiles(FileControlBlock& file) {
    bool removed = true;
    for (auto& key : file.keys) {
        if (key.isIndex()) continue;
        closeKeyFile(key);
        const std::string path = platform::resolveNameCase(keyFileName(file.fullPath, key.ordinal, false));
        if (platform::dosExists(path) && !platform::dosDelete(path)) removed = false;
    }
    return platform::dosCommitFolder(file.fullPath) && removed;
}

namespace {

// Writes the journal's pieces into the data file and, for an undo journal,
// cuts the file to its old length; forced to the disk. False when a call
// failed.
bool applyJournal(FileControlBlock& file, const ChangeJournal& journal) {
    for (const HeldWrite& piece : journal.pieces)
        if (!platform::dosWriteAt(file.handle, piece.offset, piece.bytes))
            return false;
    if (journal.kind == JournalKind::undo && !platform::dosSetLength(file.handle, journal.lengthBefore)) return false;
    return platform::dosCommit(file.handle);
}

}  // namespace

void setJournalLogBytes(std::uint64_t bytes) { logLaidOutBytes = std::max<std::uint64_t>(bytes, logStartSize); }

std::string journalPathFor(const std::string& dataFilePath) { return withExtension(dataFilePath, ".JNL"); }

std::vector<std::uint8_t> encodeJournal(const ChangeJournal& journal) {
    const std::uint32_t count = journal.kind == JournalKind::redo ? static_cast<std::uint32_t>(journal.pieces.size()) : 0;
    std::vector<std::uint8_t> bytes = encodeStart(journal.kind, journal.lengthBefore, count);
    for (const HeldWrite& piece : journal.pieces) appendPiece(bytes, piece);
    return bytes;
}

std::optional<ChangeJournal> decodeJournal(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= logSignature.size() && std::equal(logSignature.begin(), logSignature.end(), bytes.begin()))
        return decodeLog(bytes);
    if (bytes.size() < startSize || !std::equal(journalSignature.begin(), journalSignature.end(), bytes.begin()) ||
        getU32(bytes, startSize - 4) != crc32(bytes.first(startSize - 4)))
        return std::nullopt;
    const std::uint8_t kind = bytes[4];
    if (kind != static_cast<std::uint8_t>(JournalKind::redo) && kind != static_cast<std::uint8_t>(JournalKind::undo))
        return std::nullopt;
    ChangeJournal journal;
    journal.kind = static_cast<JournalKind>(kind);
    journal.lengthBefore = getU32(bytes, 5);
    const std::uint32_t announced = getU32(bytes, 9);
    std::size_t at = startSize;
    while (bytes.size() - at >= pieceOverhead) {
        const std::uint32_t length = getU32(bytes, at + 4);
        if (length > bytes.size() - at - pieceOverhead) break;
        const auto piece = bytes.subspan(at, 8 + length);
        if (getU32(bytes, at + 8 + length) != crc32(piece)) break;
        journal.pieces.push_back({getU32(bytes, at), {piece.begin() + 8, piece.end()}});
        at += pieceOverhead + length;
    }
    if (journal.kind == JournalKind::redo && journal.pieces.size() != announced) return std::nullopt;
    return journal;
}

std::vector<std::uint8_t> encodeLog(std::uint32_t generation, const std::vector<std::vector<HeldWrite>>& changes) {
    std::vector<std::uint8_t> bytes = encodeLogStart(generation);
    for (std::size_t c = 0; c < changes.size(); ++c) appendEntry(bytes, generation, static_cast<std::uint32_t>(c + 1), changes[c]);
    return bytes;
}

void recordChange(FileControlBlock& file, const std::vector<HeldWrite>& writes) {
    layOutLog(file);
    std::vector<std::uint8_t> entry;
    appendEntry(entry, file.journalGeneration, file.journalEntries + 1, writes);
    if (file.journalEntries > 0 && file.journalEnd + entry.size() > file.journalLength) {
        settleJournal(file);
        entry.clear();
        appendEntry(entry, file.journalGeneration, 1, writes);
    }
    writeAt(file.journalHandle, file.journalEnd, entry);
    file.journalEnd += entry.size();
    file.journalLength = std::max(file.journalLength, file.journalEnd);
    file.journalEntries += 1;
    // From here the entry may be on disk, whole: should forcing it fail, the
    // journal stays for the next opening.
    file.journalPending = true;
    commitJournal(file);
}

void endChange(FileControlBlock& file) {
    if (file.batch) return;
    file.journalPending = false;
}

void settleJournal(FileControlBlock& file) {
    if (const auto failed = settle(file)) raiseDosFailure(*failed);
}


bool removeJournal(FileControlBlock& file) {
    const std::string path = journalPath(file);
    closeJournalHandle(file);
    if (platform::dosExists(path) && !platform::dosDelete(path)) return false;
    if (!platform::dosCommitFolder(path)) return false;
    file.journalPending = false;
    return true;
}

bool inBatch(const FileControlBlock& file) { return file.batch; }

void beginBatch(FileControlBlock& file, BatchKeys keys) {
    const ChangeLock lock(file);
    // The batch's journal takes the log's place: the changes the log holds
    // are forced to the disk first.
    settleJournal(file);
    file.batchMayRebuildKeys = keys == BatchKeys::rebuiltWhenLarge;
    file.batchLiveBefore = file.header.recordSlots - file.header.deletedCount;
    file.batchChanges = 0;
    ChangeJournal journal{JournalKind::undo, static_cast<std::uint32_t>(fileLength(file.handle)), {}};
    // The header on disk is the one last read or written.
    journal.pieces.push_back({0, {file.headerBytes.begin(), file.headerBytes.end()}});
    writeJournal(file, encodeJournal(journal));
    file.batch = true;
    holdChangesForBatch(file);
    file.batchLengthBefore = journal.lengthBefore;
    file.batchSavedSlots.clear();
    setWriteThrough(file, false);
}

void saveBeforeImages(FileControlBlock& file, const std::vector<HeldWrite>& writes) {
    std::vector<std::uint8_t> pieces;
    for (const HeldWrite& write : writes) {
        if (write.offset < file.header.firstRecordOffset) continue;  // the header, saved at the start
        const std::uint64_t end = std::min<std::uint64_t>(write.offset + write.bytes.size(), file.batchLengthBefore);
        for (std::uint64_t at = write.offset; at < end;) {
            const auto slot = static_cast<std::uint32_t>((at - file.header.firstRecordOffset) / file.header.recordLength + 1);
            const std::uint64_t position = recordPosition(file, slot);
            at = position + file.header.recordLength;
            const auto known = std::lower_bound(file.batchSavedSlots.begin(), file.batchSavedSlots.end(), slot);
            if (known != file.batchSavedSlots.end() && *known == slot) continue;
            HeldWrite old{position, std::vector<std::uint8_t>(file.header.recordLength)};
            old.bytes.resize(readAt(file.handle, position, old.bytes));
            appendPiece(pieces, old);
            file.batchSavedSlots.insert(known, slot);
        }
    }
    if (pieces.empty()) return;
    appendToJournal(file, pieces);
    commitJournal(file);
}

void countBatchChange(FileControlBlock& file) {
    if (file.batch) ++file.batchChanges;
}

bool keyLeftToRebuild(FileControlBlock& file, KeyState& key) {
    if (!file.batch || !file.batchMayRebuildKeys || key.isIndex() || (key.header.attributes & keyDuplicates) == 0) return false;
    // A rebuild reads every record once; an entry added or removed on its
    // own reads and writes a few nodes. Past a quarter of the records the
    // rebuild is the cheaper.
    constexpr std::uint32_t fewChanges = 256;
    if (file.batchChanges > std::max(fewChanges, file.batchLiveBefore / 4)) key.rebuiltAtBatchEnd = true;
    return key.rebuiltAtBatchEnd;
}

namespace {

void clearRebuildMarks(FileControlBlock& file) {
    for (auto& key : file.keys) key.rebuiltAtBatchEnd = false;
}

}  // namespace

void commitBatch(FileControlBlock& file) {
    if (!file.batch) return;
    const ChangeLock lock(file);
    writeHeader(file);
    for (std::uint8_t k = 0; k < file.keys.size(); ++k)
        if (file.keys[k].rebuiltAtBatchEnd) BUILD(keyOf(file, k));
    clearRebuildMarks(file);
    setWriteThrough(file, true);
    commitKeys(file);
    commit(file);
    // Only now that every change is on disk may the journal that would undo
    // them go, and its going must be on disk too.
    if (!platform::dosSetLength(file.journalHandle, 0)) raiseDosFailure(file.journalHandle);
    commitJournal(file);
    file.journalLength = 0;
    file.journalPending = false;
    file.batch = false;
    releaseChangesOfBatch(file);
    file.batchSavedSlots.clear();
}

void abandonBatch(FileControlBlock& file) {
    if (!file.batch) return;
    const ChangeLock lock(file);
    const KeepDosError keep;
    file.batch = false;
    releaseChangesOfBatch(file);
    clearRebuildMarks(file);
    file.batchSavedSlots.clear();
    setWriteThrough(file, true);
    const auto bytes = readJournalBytes(file.journalHandle);
    const auto journal = bytes ? decodeJournal(*bytes) : std::nullopt;
    // What cannot be undone now is undone by the next opening, as the
    // journal stays until it is.
    if (journal && applyJournal(file, *journal) && removeKeyFiles(file)) removeJournal(file);
}

bool replayInterruptedChange(FileControlBlock& file) {
    // The journal's name is made from the data file's as it was found, so
    // one look tells.
    const std::string path = journalPath(file);
    if (!platform::dosExists(path)) return false;
    const auto handle = platform::dosOpen(path, platform::OpenAccess::readWrite);
    if (!handle) raiseFatal(path, dosError());
    registerOpenFile(*handle, path, &file, OpenFileKind::other);
    file.journalHandle = *handle;
    const auto bytes = readJournalBytes(*handle);
    if (!bytes) raiseDosFailure(*handle);
    const auto journal = decodeJournal(*bytes);
    if (!journal) {
        // Cut short before its change began, or emptied after it ended.
        closeJournalHandle(file);
        platform::dosDelete(path);
        return false;
    }
    file.journalPending = true;
    if (!applyJournal(file, *journal)) raiseDosFailure(file.handle);
    return true;
}

void finishRecovery(FileControlBlock& file) {
    if (!removeKeyFiles(file)) raiseFatal(dataFilePath(file), dosError());
    if (!removeJournal(file)) raiseFatal(journalPath(file), dosError());
}

void closeJournal(FileControlBlock& file) {
    if (file.journalHandle == 0) return;
    const ChangeLock lock(file);
    const KeepDosError keep;
    const std::string path = journalPath(file);
    // A settled log holds nothing; should the power cut bring the removed
    // file back, the next opening finds no entry in it.
    const bool stays = file.journalPending || settle(file).has_value();
    closeJournalHandle(file);
    if (!stays) platform::dosDelete(path);
}

}  // namespace cantidex::files
