#include "files/change_journal.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "files/change_lock.h"
#include "files/errors.h"
#include "files/file_names.h"
#include "files/journal_format.h"
#include "files/open_files.h"

namespace cantidex::files {

namespace {

// How long a new log is laid out. An entry that does not fit settles the
// journal first, and one longer than all of it lengthens the log.
std::uint64_t logLaidOutBytes = defaultJournalLogBytes;

// The journal open for writing, made when the file's first change comes. A
// new journal's name is forced to the disk with its folder, so that the
// journal is there whenever the change's bytes are.
platform::FileHandle journalOf(FileControlBlock& file) {
    if (file.journal.handle != 0) return file.journal.handle;
    const std::string path = journalPath(file);
    const auto handle = platform::dosCreate(path);
    if (!handle) raiseFatal(path, dosError());
    registerOpenFile(*handle, path, &file, OpenFileKind::other);
    file.journal.handle = *handle;
    file.journal.length = 0;
    // Every start the journal writes names the data file as it stands.
    file.journal.identity = dataFileIdentity(file).value_or(JournalIdentity{});
    if (!platform::dosCommitFolder(path)) raiseFatal(path, dosError());
    return *handle;
}

void commitJournal(const FileControlBlock& file) {
    if (!platform::dosCommit(file.journal.handle)) raiseDosFailure(file.journal.handle);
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
    if (file.journal.end != 0) return;
    const platform::FileHandle handle = journalOf(file);
    if (file.journal.length < logLaidOutBytes) {
        writeAt(handle, file.journal.length, std::vector<std::uint8_t>(logLaidOutBytes - file.journal.length, 0));
        file.journal.length = logLaidOutBytes;
    }
    file.journal.generation = freshGeneration(file.journal.generation);
    writeAt(handle, 0, encodeLogStart(file.journal.generation, file.journal.identity));
    commitJournal(file);
    file.journal.end = logStartSize;
    file.journal.entries = 0;
}

// Settles the journal with the plain calls: the key files and the data file
// forced to the disk, then the log's start written with the next generation
// and forced too. The handle whose call failed, if one did.
std::optional<platform::FileHandle> settle(FileControlBlock& file) {
    if (file.journal.entries == 0) return std::nullopt;
    if (const auto failed = commitOpenKeyFiles(file)) return failed;
    if (!platform::dosCommit(file.handle)) return file.handle;
    const std::uint32_t generation = file.journal.generation + 1;
    const auto start = encodeLogStart(generation, file.journal.identity);
    if (!platform::dosWriteAt(file.journal.handle, 0, start) || !platform::dosCommit(file.journal.handle))
        return file.journal.handle;
    file.journal.generation = generation;
    file.journal.end = logStartSize;
    file.journal.entries = 0;
    return std::nullopt;
}

// Forcing an entry to the disk failed, so the change is reported as not
// made: the entry is made void on disk (zeros, forced) before the failure is
// reported, so that the next opening does not make it after all. Where even
// that fails, the report says that the change may still be finished at the
// next start.
[[noreturn]] void voidFailedEntry(FileControlBlock& file, std::uint64_t at, std::size_t length) {
    const platform::DosErrorState failed = platform::dosErrorState();
    const std::vector<std::uint8_t> zeros(length, 0);
    const bool voided = platform::dosWriteAt(file.journal.handle, at, zeros) && platform::dosCommit(file.journal.handle);
    platform::dosErrorState() = failed;
    if (voided) {
        file.journal.end = at;
        file.journal.entries -= 1;
        raiseDosFailure(file.journal.handle);
    }
    raiseFatal(journalPath(file) + " :" + std::to_string(failed.extendedError) + " THE CHANGE MAY STILL BE MADE AT THE NEXT START",
               failed.dosError);
}

}  // namespace

void setJournalLogBytes(std::uint64_t bytes) { logLaidOutBytes = std::max<std::uint64_t>(bytes, logStartSize); }

std::string journalPathFor(const std::string& dataFilePath) { return withExtension(dataFilePath, ".JNL"); }

std::string journalPath(const FileControlBlock& file) { return journalPathFor(file.fullPath); }

std::optional<JournalIdentity> dataFileIdentity(const FileControlBlock& file) {
    std::array<std::uint8_t, dataHeaderSize> header{};
    const auto got = platform::dosReadAt(file.handle, 0, header);
    if (!got || *got != header.size()) return std::nullopt;
    std::vector<std::uint8_t> area(declaredFirstRecordOffset(file) - dataHeaderSize);
    const auto gotArea = platform::dosReadAt(file.handle, dataHeaderSize, area);
    if (!gotArea) return std::nullopt;
    area.resize(*gotArea);
    JournalIdentity identity;
    const std::size_t slash = file.fullPath.find_last_of('/');
    for (const char c : file.fullPath.substr(slash == std::string::npos ? 0 : slash + 1))
        identity.dataFileName.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    identity.dataFileName.resize(std::min(identity.dataFileName.size(), journalNameSize));
    identity.recordLength = file.declaration ? static_cast<std::uint16_t>(file.declaration->recordLength + recordPrefixSize)
                                             : file.header.recordLength;
    identity.declaredCheck = crc32(area, crc32(declaredHeaderBytes(header)));
    return identity;
}

void recordChange(FileControlBlock& file, const std::vector<HeldWrite>& writes) {
    layOutLog(file);
    std::vector<std::uint8_t> entry;
    appendLogEntry(entry, file.journal.generation, file.journal.entries + 1, writes);
    if (file.journal.entries > 0 && file.journal.end + entry.size() > file.journal.length) {
        settleJournal(file);
        entry.clear();
        appendLogEntry(entry, file.journal.generation, 1, writes);
    }
    const std::uint64_t at = file.journal.end;
    writeAt(file.journal.handle, at, entry);
    file.journal.end += entry.size();
    file.journal.length = std::max(file.journal.length, file.journal.end);
    file.journal.entries += 1;
    // From here the entry may be on disk, whole, and the journal stays for
    // the next opening, with the earlier entries it holds.
    file.journal.pending = true;
    if (!platform::dosCommit(file.journal.handle)) voidFailedEntry(file, at, entry.size());
}

void endChange(FileControlBlock& file) {
    if (file.batch.active) return;
    file.journal.pending = false;
}

void settleJournal(FileControlBlock& file) {
    if (const auto failed = settle(file)) raiseDosFailure(*failed);
}

void writeUndoJournal(FileControlBlock& file, std::uint32_t lengthBefore, const std::vector<HeldWrite>& pieces) {
    const platform::FileHandle handle = journalOf(file);
    const std::vector<std::uint8_t> bytes = encodeUndoJournal(lengthBefore, file.journal.identity, pieces);
    writeAt(handle, 0, bytes);
    if (file.journal.length > bytes.size() && !platform::dosSetLength(handle, static_cast<std::uint32_t>(bytes.size())))
        raiseDosFailure(handle);
    file.journal.length = bytes.size();
    // The log is laid out again at the next single change.
    file.journal.end = 0;
    commitJournal(file);
    file.journal.pending = true;
}

void appendToUndoJournal(FileControlBlock& file, const std::vector<std::uint8_t>& bytes) {
    writeAt(file.journal.handle, file.journal.length, bytes);
    file.journal.length += bytes.size();
    commitJournal(file);
}

void emptyUndoJournal(FileControlBlock& file) {
    if (!platform::dosSetLength(file.journal.handle, 0)) raiseDosFailure(file.journal.handle);
    commitJournal(file);
    file.journal.length = 0;
    file.journal.pending = false;
}

std::optional<std::vector<std::uint8_t>> readJournalBytes(platform::FileHandle handle) {
    const auto length = platform::dosFileLength(handle);
    if (!length) return std::nullopt;
    std::vector<std::uint8_t> bytes(*length);
    const auto got = platform::dosReadAt(handle, 0, bytes);
    if (!got) return std::nullopt;
    bytes.resize(*got);
    return bytes;
}

std::optional<platform::FileHandle> openFoundJournal(FileControlBlock& file) {
    const std::string path = journalPath(file);
    const auto handle = platform::dosOpen(path, platform::OpenAccess::readWrite);
    if (!handle) return std::nullopt;
    registerOpenFile(*handle, path, &file, OpenFileKind::other);
    file.journal.handle = *handle;
    return handle;
}

void closeJournalHandle(FileControlBlock& file) {
    if (file.journal.handle == 0) return;
    unregisterOpenFile(file.journal.handle);
    platform::dosClose(file.journal.handle);
    file.journal.handle = 0;
    file.journal.length = 0;
    file.journal.end = 0;
    file.journal.entries = 0;
}

bool removeJournal(FileControlBlock& file) {
    const std::string path = journalPath(file);
    closeJournalHandle(file);
    if (platform::dosExists(path) && !platform::dosDelete(path)) return false;
    if (!platform::dosCommitFolder(path)) return false;
    file.journal.pending = false;
    return true;
}

std::optional<std::string> closeJournal(FileControlBlock& file) {
    if (file.journal.handle == 0) return std::nullopt;
    const ChangeLock lock(file);
    const KeepDosError keep;
    const std::string path = journalPath(file);
    if (file.journal.pending) {
        // A change that failed left it for the next opening; that failure
        // was reported already.
        closeJournalHandle(file);
        return std::nullopt;
    }
    // A settled log holds nothing; should the power cut bring the removed
    // file back, the next opening finds no entry in it.
    const auto failed = settle(file);
    const std::string failedPath = failed ? nameOfOpenFile(*failed, platform::pathOfHandle(*failed)) : std::string{};
    closeJournalHandle(file);
    if (failed) return failedPath + " could not be forced to the disk; " + path + " stays, and the next opening finishes its changes";
    if (!platform::dosDelete(path)) return path + " could not be removed; the next opening removes it";
    return std::nullopt;
}

}  // namespace cantidex::files
