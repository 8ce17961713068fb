#include "files/open_close.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "files/change_journal.h"
#include "files/change_lock.h"
#include "files/journal_recovery.h"
#include "files/file_io.h"
#include "files/file_names.h"
#include "files/memo_file.h"
#include "files/open_files.h"
#include "files/scramble.h"
#include "platform/dos_errors.h"
#include "platform/name_case.h"

namespace cantidex::files {

namespace {

constexpr std::uint16_t declaredCompared = attrOwner | attrEncrypt | attrMemo | attrReclaim;

// A file opened only to look is read beside whoever writes it (and writes
// nothing, whatever its access); the memo and key files are opened as the
// data file was.
platform::OpenAccess accessOf(const FileControlBlock& file) {
    if (file.inspectOnly) return platform::OpenAccess::readBeside;
    return (file.openState & openStateReadOnly) != 0 ? platform::OpenAccess::readOnly : platform::OpenAccess::readWrite;
}

bool refusedBySharing() { return platform::dosErrorState().extendedError == platform::extSharingViolation; }

void closeHandle(platform::FileHandle handle) {
    unregisterOpenFile(handle);
    platform::dosClose(handle);
}

}  // namespace

void releaseFile(FileControlBlock& file) {
    // First, while the data and key files are still open to be forced to
    // the disk, so that the journal can go.
    if (auto failure = closeJournal(file)) closingFailures().push_back(std::move(*failure));
    if (file.handle != 0) {
        closeHandle(file.handle);
        file.handle = 0;
    }
    if (file.memoHandle != 0) {
        closeHandle(file.memoHandle);
        file.memoHandle = 0;
    }
    file.leafBuffer = {};
    file.journal.overlay = {};
    for (auto& key : file.keys) closeKeyFile(key);
    file.fullPath.clear();
    file.openState = 0;
}

namespace {

// Reads the header. A lock mark in it was left by a program that ended
// without taking it off: nobody can hold it now, since the sharing lock of
// this opening keeps every other program's writing out. Instead of waiting
// for it for ever, the mark is taken off the header on disk when the file
// is open for writing (and not merely inspected), and disregarded otherwise.
DataFileHeader readHeaderClearingStaleLock(FileControlBlock& file, bool leaveOnDisk) {
    DataFileHeader header = readHeader(file);
    if (!headerIsLocked(header)) return header;
    header.lockMark = 0;
    header.attributes = static_cast<std::uint16_t>(header.attributes & ~attrLocked);
    if (leaveOnDisk) return header;
    file.headerBytes = encodeDataFileHeader(header, (header.attributes & attrOwner) != 0, file.scrambleKey);
    writeAt(file.handle, 0, file.headerBytes);
    if (!platform::dosCommit(file.handle)) raiseDosFailure(file.handle);
    return header;
}

// The header read becomes the control block's. The attributes, the memo
// name and the change stamp are not taken from it: the block keeps the
// declared ones and the stamp of this program's last change, and those are
// what the next header write carries.
void takeHeader(FileControlBlock& file, DataFileHeader read) {
    read.attributes = file.header.attributes;
    read.memoName = file.header.memoName;
    read.changeTime = file.header.changeTime;
    read.changeDate = file.header.changeDate;
    file.header = std::move(read);
}

// Opens the data file, for writing or else for reading only (`readOnly`
// says which), under the system's sharing lock, and registers it; returns
// 0 or the code of a failure that the kind decides about. A file held by
// another writer is refused as such: the read-only fallback is for a file
// that cannot be written, not for one another program writes. A file opened
// to look is read beside any writer, under the shared change lock from here
// until it is closed, so that its reading sees whole changes only.
std::uint16_t openDataFile(FileControlBlock& file, bool& readOnly, int reopenings = 8) {
    const FileDeclaration& declaration = *file.declaration;
    const FormedName name = formDataFileName(declaration.fileName);
    if (name.code == errInvalidFilename) return errInvalidFilename;
    if (name.code == errInvalidFileExtension) raiseFatal(subject::open, errInvalidFileExtension);

    // A path this program holds already is refused before the system is
    // asked, whose sharing rule would refuse it as a conflict instead.
    const std::string path = platform::resolveNameCase(name.fullPath);
    if (isPathRegistered(path)) return errFileAlreadyOpen;
    platform::dosDiskReset();
    const bool beside = file.inspectOnly;
    auto handle = platform::dosOpen(path, beside ? platform::OpenAccess::readBeside : platform::OpenAccess::readWrite);
    if (!handle && !beside && !refusedBySharing()) {
        platform::dosDiskReset();
        handle = platform::dosOpen(path, platform::OpenAccess::readOnly);
        readOnly = handle.has_value();
    }
    if (!handle) return dosError();
    if ((file.header.attributes & attrOwner) != 0) file.scrambleKey = scrambleKeyFrom(declaration.ownerName);
    if (!registerOpenFile(*handle, path, &file, OpenFileKind::data)) {
        platform::dosClose(*handle);
        return errFileAlreadyOpen;
    }
    file.handle = *handle;
    file.fullPath = path;
    file.openState = readOnly ? openStateReadOnly : 0;  // the access mode, for the memo and key files
    if (beside) {
        lockForReading(file.handle);
        // A hymnal made compact while this opening waited for the lock is
        // another file under the name now, whole: the reading opens that one.
        if (reopenings > 0 && !platform::dosStillNamed(file.handle, path)) {
            closeHandle(file.handle);
            file.handle = 0;
            file.fullPath.clear();
            return openDataFile(file, readOnly, reopenings - 1);
        }
        // Still empty under the writer that has just made it: not there yet.
        if (fileLength(file.handle) == 0 && platform::dosHeldForWriting(path)) return errFileNotFound;
    }
    // Records are read one by one all over the file (in key order they come
    // in no order of the file's): from a view, each is a copy instead of a
    // system call, and a cold file is read in large pieces.
    platform::dosReadThroughView(file.handle);
    return 0;
}

// A change that an ending of the process or a power cut interrupted is made
// whole before anything reads the file (change_journal.h); then the header
// is read, checked against the declaration and the file, and taken.
std::uint16_t recoverAndReadHeader(FileControlBlock& file, bool readOnly) {
    // The recovery writes (the replay, the repair, a stale lock mark taken
    // off, the key files removed) are one change for a reader beside.
    const ChangeLock lock(file);
    const FileDeclaration& declaration = *file.declaration;
    const std::string path = file.fullPath;
    file.journalSetAside.reset();
    // A reader sees the file as the journal leaves it, and changes nothing.
    if (file.inspectOnly) layJournalOver(file);
    const bool interrupted = !readOnly && !file.inspectOnly && replayInterruptedChange(file);
    const DataFileHeader header = readHeaderClearingStaleLock(file, readOnly || file.inspectOnly);
    if ((header.attributes & attrIncompatible) != 0) return errDataFileMismatch;
    if (header.recordLength != declaration.recordLength + recordPrefixSize || header.keyCount != declaration.keys.size() ||
        (header.attributes & declaredCompared) != (declaration.attributes & declaredCompared))
        raiseFatal(path, errInvalidRecordDeclaration);
    // After a replay the repair recounts what the header counts.
    if (!interrupted) checkHeaderAgainstFile(file, header);
    takeHeader(file, header);
    forgetPosition(file);
    if (declaration.recordLength + recordPrefixSize != file.header.recordLength) raiseFatal(path, errInvalidRecordDeclaration);
    if (interrupted) finishRecovery(file);
    return 0;
}

// Opens the memo file beside the data file, in the data file's access mode,
// and reads its header; a file without memos has none.
std::uint16_t openMemoFile(FileControlBlock& file) {
    if ((file.header.attributes & attrMemo) == 0) return 0;
    const std::string memoPath = platform::resolveNameCase(withExtension(file.fullPath, ".MEM"));
    if (file.declaration->memoLength != file.header.memoLength) raiseFatal(memoPath, errInvalidRecordDeclaration);
    if (isPathRegistered(memoPath)) return errFileAlreadyOpen;
    platform::dosDiskReset();
    const auto memo = platform::dosOpen(memoPath, accessOf(file));
    if (!memo) return dosError();
    if (!registerOpenFile(*memo, memoPath, &file, OpenFileKind::memo)) {
        platform::dosClose(*memo);
        return errFileAlreadyOpen;
    }
    file.memoHandle = *memo;
    if (!readMemoHeader(file)) return errInvalidMemoFile;
    return 0;
}

// Clears the keys' values and opens the key file of every key that is not an
// index; an opening for a rebuild leaves them closed, for the build to write.
std::uint16_t openKeyFiles(FileControlBlock& file, OpenKind kind) {
    file.leafBuffer = {};
    for (auto& key : file.keys) {
        key.currentValue.assign(key.keyLength(), 0);
        key.positionValue.assign(keyPointerSize + key.keyLength(), 0);
    }
    if (kind == OpenKind::rebuild) return 0;
    for (auto& key : file.keys) {
        if (key.isIndex()) continue;
        if (const std::uint16_t code = openKeyFile(file, key); code != 0) return code;
    }
    return 0;
}

// What a killed rebuild left is removed by the next opening for changes:
// the data file's sharing lock keeps every other program's rebuild out
// while it is held, and no rebuild of this program has them open. A file
// that cannot be removed stays for the next opening (a rebuild's create
// removes it in any case).
void removeBuildLeftovers(const FileControlBlock& file) {
    bool removed = false;
    for (const std::string& path : leftoverBuildFiles(file)) removed = platform::dosDelete(path) || removed;
    if (removed) platform::dosCommitFolder(file.fullPath);
}

// The steps of an opening; returns 0, or the code of a failure that the kind
// decides about. Fatal outcomes end the program on the way.
std::uint16_t openSteps(FileControlBlock& file, OpenKind kind, bool& readOnly) {
    if (const std::uint16_t code = openDataFile(file, readOnly); code != 0) return code;
    if (const std::uint16_t code = recoverAndReadHeader(file, readOnly); code != 0) return code;
    if (!readOnly && !file.inspectOnly) removeBuildLeftovers(file);
    if (const std::uint16_t code = openMemoFile(file); code != 0) return code;
    return openKeyFiles(file, kind);
}

void createKeyFile(FileControlBlock& file, KeyState& key) {
    const std::string path = keyFileName(file.fullPath, key.ordinal, false);
    const auto handle = platform::dosCreate(path);
    if (!handle) raiseFatal(subject::create, errInvalidFilename);
    registerOpenFile(*handle, path, &file, OpenFileKind::key);
    writeAt(*handle, 0, initialKeyFile(*key.declaration));
    if (!platform::dosCommit(*handle)) raiseDosFailure(*handle);
    closeHandle(*handle);
}

// The descriptor area after the header, in one piece, then the empty key
// file of every key (an index has none until it is built).
void writeDescriptorArea(FileControlBlock& file) {
    const FileDeclaration& declaration = *file.declaration;
    const std::vector<std::uint8_t> area = encodeDescriptorArea(declaration, file.scrambleKey);
    if (!area.empty()) writeAt(file.handle, dataHeaderSize, area);
    for (std::size_t k = 0; k < declaration.keys.size(); ++k)
        if (!declaration.keys[k].isIndex()) createKeyFile(file, file.keys[k]);
}

void createMemoFile(FileControlBlock& file) {
    const std::string path = withExtension(file.fullPath, ".MEM");
    const auto handle = platform::dosCreate(path);
    if (!handle) raiseFatal(path, errInvalidFilename);
    registerOpenFile(*handle, path, &file, OpenFileKind::memo);
    file.memoHandle = *handle;
    file.memoFreeHead = 0;
    writeMemoHeader(file);
    if (!platform::dosCommit(*handle)) raiseDosFailure(*handle);
    closeHandle(*handle);
    file.memoHandle = 0;
}

}  // namespace

std::uint16_t openKeyFile(FileControlBlock& file, KeyState& key) {
    const std::string path = platform::resolveNameCase(keyFileName(file.fullPath, key.ordinal, key.isIndex()));
    key.path = path;
    if (isPathRegistered(path)) return errFileAlreadyOpen;
    platform::dosDiskReset();
    const auto handle = platform::dosOpen(path, accessOf(file));
    if (!handle) return dosError() == errFileNotFound ? std::uint16_t{errKeyFileMustBeRebuilt} : dosError();
    if (!registerOpenFile(*handle, path, &file, OpenFileKind::key)) {
        platform::dosClose(*handle);
        return errFileAlreadyOpen;
    }
    key.handle = *handle;
    key.open = true;
    if (READKEYHDR(key) != 0) {
        closeHandle(key.handle);
        key.handle = 0;
        key.open = false;
        // Derived from the data file: the next opening rebuilds it.
        setKeyFileAside(key);
        return errInvalidKeyFile;
    }
    readRootNode(key);
    return 0;
}

std::vector<std::string> leftoverBuildFiles(const FileControlBlock& file) {
    std::vector<std::string> found;
    for (const auto& key : file.keys) {
        const std::string keyPath = platform::resolveNameCase(keyFileName(file.fullPath, key.ordinal, key.isIndex()));
        for (const std::string& path : {newKeyFilePath(keyPath), platform::resolveNameCase(sortRunFilePath(keyPath))}) {
            if (std::find(found.begin(), found.end(), path) != found.end() || isPathRegistered(path)) continue;
            if (platform::dosExists(path)) found.push_back(path);
        }
    }
    // And what a killed rewrite of the data file left (data_file_rewrite.h).
    if (const std::string path = newDataFilePath(file.fullPath); !isPathRegistered(path) && platform::dosExists(path))
        found.push_back(path);
    return found;
}


std::uint16_t openFile(FileControlBlock& file, OpenKind kind, std::string_view operationText) {
    errorState().errorCode = 0;
    if ((file.openState & openStateOpen) != 0) {
        if (kind != OpenKind::explicitOpen) raiseFatal(dataFilePath(file), errFileAlreadyOpen);
        return errorState().errorCode = errFileAlreadyOpen;
    }
    if (file.declaration == nullptr) raiseFatal(operationText, errUnsetDeclaration);
    bool readOnly = false;
    std::uint16_t code = openSteps(file, kind, readOnly);
    if (code == 0 && readOnly) code = errFileOpenedReadOnly;
    if (code != 0 && code != errFileOpenedReadOnly) {
        const std::string path = file.fullPath;
        // The failure's own error is what the code and the report tell,
        // not that of the closing calls.
        const platform::DosErrorState failure = platform::dosErrorState();
        releaseFile(file);
        platform::dosErrorState() = failure;
        setFailureCode(code);
        if (kind != OpenKind::explicitOpen) raiseFatal(path.empty() ? std::string(operationText) : path, code);
        return code;
    }
    file.openState = static_cast<std::uint8_t>(openStateOpen | (readOnly ? openStateReadOnly : 0));
    setFailureCode(code);
    if (code != 0 && kind != OpenKind::explicitOpen) raiseFatal(file.fullPath, code);
    return code;
}

std::uint16_t OPEN(FileControlBlock& file) { return openFile(file, OpenKind::explicitOpen); }

std::uint16_t CREATE(FileControlBlock& file) {
    errorState().errorCode = 0;
    if (file.declaration == nullptr) raiseFatal(subject::create, errInvalidRecordDeclaration);
    const FileDeclaration& declaration = *file.declaration;
    const FormedName name = formDataFileName(declaration.fileName);
    if (name.code != 0) return errorState().errorCode = name.code;
    if ((declaration.attributes & attrCreate) == 0) return errorState().errorCode = errNoCreateAttribute;
    const std::string logPath = platform::resolveNameCase(withExtension(name.fullPath, ".LOG"));
    if (platform::dosExists(logPath)) raiseFatal(logPath, errLogoutAlreadyActive);
    if ((file.openState & openStateOpen) != 0) CLOSE(file);
    errorState().errorCode = 0;

    file.header.attributes = declaration.attributes;
    if ((file.header.attributes & attrOwner) != 0) file.scrambleKey = scrambleKeyFrom(declaration.ownerName);
    const std::string path = platform::resolveNameCase(name.fullPath);
    // A journal left beside the old file names bytes of that file; it must
    // not be replayed into the new one.
    const std::string journal = journalPathFor(path);
    if (platform::dosExists(journal) && (!platform::dosDelete(journal) || !platform::dosCommitFolder(journal)))
        return setFailureCode(dosError());
    const auto handle = platform::dosCreate(path);
    if (!handle) return setFailureCode(dosError());
    registerOpenFile(*handle, path, &file, OpenFileKind::data);
    file.handle = *handle;
    file.fullPath = path;

    // The header of an empty file as declared; the change stamp goes on
    // from this block's last.
    DataFileHeader header = makeControlBlock(declaration, file.record).header;
    const bool memo = (header.attributes & attrMemo) != 0;
    header.memoLength = memo ? declaration.memoLength : 0;
    header.memoWord = memo ? declaration.memoWord : 0;
    header.changeTime = file.header.changeTime;
    header.changeDate = file.header.changeDate;
    file.header = std::move(header);
    stamp(file);
    {
        // A reader beside finds the new file empty, or whole with its key
        // files.
        const ChangeLock lock(file);
        writeHeader(file);
        writeDescriptorArea(file);
        if (!platform::dosCommit(file.handle)) raiseDosFailure(file.handle);
    }
    closeHandle(file.handle);
    file.handle = 0;
    if ((file.header.attributes & attrMemo) != 0) createMemoFile(file);
    file.fullPath.clear();
    return OPEN(file);
}

std::uint16_t CLOSE(FileControlBlock& file) {
    errorState().errorCode = 0;
    if ((file.openState & openStateOpen) == 0) return errorState().errorCode = errFileNotOpen;
    file.seqMode = SequenceMode::unset;
    releaseFile(file);
    for (auto& key : file.keys) {
        key.currentValue.clear();
        key.positionValue.clear();
    }
    return 0;
}

void closeAll() {
    for (;;) {
        const auto& entries = openFiles();
        const auto dataEntry = std::find_if(entries.begin(), entries.end(), [](const OpenFileEntry& entry) {
            return entry.kind == OpenFileKind::data && entry.owner != nullptr;
        });
        if (dataEntry != entries.end()) {
            FileControlBlock& owner = *dataEntry->owner;
            // A file whose opening was cut short by a fatal error is not open
            // yet, but holds what it had opened by then.
            if ((owner.openState & openStateOpen) != 0)
                CLOSE(owner);
            else
                releaseFile(owner);
            continue;
        }
        // What is left belongs to no open data file: close it plainly.
        if (entries.empty()) return;
        closeHandle(entries.front().handle);
    }
}

}  // namespace cantidex::files
