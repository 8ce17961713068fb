#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/critical_error.h"
#include "platform/dos_errors.h"
#include "platform/fault_plan.h"
#include "platform/file_views.h"
#include "platform/write_recording.h"

namespace cantidex::platform {

namespace {

// The open handles, indexed by the handle itself: every transfer asks
// whether its handle is open, and only a failure, the fault plan and the
// write recording need its path, so a lookup is an index and copies nothing.
struct OpenHandle {
    bool open = false;
    std::string path;
    // The view reads are served from, if any, and the file's length as this
    // process knows it: the view gives bytes up to there, and the system
    // call the rest, as another program may have changed the length.
    const std::uint8_t* view = nullptr;
    std::uint64_t knownLength = 0;
    // How many takes of the change lock are not released yet.
    std::uint32_t changeLocks = 0;
};
std::vector<OpenHandle> handles;
std::size_t openHandles = 0;

bool isKnownHandle(FileHandle handle) { return handle < handles.size() && handles[handle].open; }

void rememberHandle(FileHandle handle, const std::string& path) {
    if (handle >= handles.size()) handles.resize(std::size_t{handle} + 1);
    if (!handles[handle].open) ++openHandles;
    handles[handle] = {true, path};
}

void forgetHandle(FileHandle handle) {
    if (!isKnownHandle(handle)) return;
    unmapFileView(handles[handle].view);
    handles[handle] = {};
    --openHandles;
}

// Offsets are 32-bit, as the file layer's are.
constexpr std::uint64_t highestOffset = 0xFFFFFFFF;

// A read served from the handle's view, which holds for bytes inside the
// known length. Another program may have cut the file shorter since: past
// its end the view's pages fault, but in its last page they read as zero
// bytes. So a copy that faulted, or whose last byte is zero, is left for the
// system call to make again, and a copy whose last byte is not zero lies
// wholly inside the file.
// A large read (a rebuild reading the file from end to end) goes by the
// system call all the same: it costs one call either way, and it leaves no
// pages of the file mapped into the process.
constexpr std::size_t largestReadFromView = 16 * 1024;

bool readFromView(const OpenHandle& open, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    return open.view != nullptr && !buffer.empty() && buffer.size() <= largestReadFromView && offset + buffer.size() <= open.knownLength &&
           copyFromView(buffer.data(), open.view + offset, buffer.size()) && buffer.back() != 0;
}

void noteLength(FileHandle handle, std::uint64_t length) { handles[handle].knownLength = length; }

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool parentFolderExists(const std::string& path) {
    struct stat folder {};
    return stat(folderOf(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

// Records a failure. POSIX says "no such file" for a missing folder too; the
// operating system the file layer expects tells them apart, and only a
// missing file may be 2 (or, for find first, 18).
void recordFailure(int posixErrno, const std::string& path, std::uint16_t fileMissingError) {
    if (posixErrno != ENOENT) {
        setDosErrorFromErrno(posixErrno);
        if (posixErrno == errnoNotRegularFile) dosErrorState().notRegularFile = path;
    } else if (parentFolderExists(path)) {
        setDosError(fileMissingError, fileMissingError);
    } else {
        setDosError(dosPathNotFound, dosPathNotFound);
    }
}

struct CallKind {
    FileCall call;
    bool writing;                                     // for the critical-error prompt
    std::uint16_t fileMissingError = dosFileNotFound; // what a missing file is
};

// Runs one file call. Each attempt clears the error state and asks the fault
// plan before the real work; the work returns 0 or an errno. A disk error the
// user can put right is put to them, and Retry makes another attempt. The
// path is asked of `pathOf` each time it is needed, so that a call that
// succeeds copies none; a failure takes its own copy, as the prompt may open
// other files meanwhile.
template <typename PathOf, typename Work>
bool runCall(const CallKind& kind, PathOf pathOf, Work work) {
    for (;;) {
        resetDosErrorState();
        const FaultHit fault = takeFault(kind.call, pathOf());
        const int failure = work(fault);
        if (failure == 0) return true;
        const std::string path = pathOf();
        recordFailure(failure, path, kind.fileMissingError);
        if (askAboutCriticalError(failure, kind.writing, path) != CriticalAnswer::retry) return false;
    }
}

// The path sources of runCall: a call on a path, and a call on a handle.
auto named(const std::string& path) {
    return [&path]() -> const std::string& { return path; };
}

auto openedAs(FileHandle handle) {
    return [handle]() -> const std::string& { return pathOfHandle(handle); };
}

// The bytes the locks stand on: far past any data (offsets are 32-bit), so
// that no read or write of the file ever meets them.
constexpr off_t sessionLockByte = off_t{1} << 40;
constexpr off_t changeLockByte = sessionLockByte + 1;

struct flock lockOfByte(off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

// Takes the session lock of an open: a writer's excludes every other, a
// read-only open's excludes writers, and an open beside them takes none. A
// conflict reads as EAGAIN, which is access denied with the extended error
// sharing violation.
int takeSharingLock(int fd, OpenAccess access) {
    if (access == OpenAccess::readBeside) return 0;
    struct flock lock = lockOfByte(sessionLockByte, access == OpenAccess::readWrite ? F_WRLCK : F_RDLCK);
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    return errno == EACCES ? EAGAIN : errno;
}

// What a name holds, looked at without following a link.
enum class NameHolds : std::uint8_t { nothing, regularFile, folder, other };

// 0 with what the name holds, or the errno of a look that failed. A missing
// name, or a missing folder, holds nothing: the open or create that follows
// tells the two apart.
int lookAtName(const std::string& path, NameHolds& holds) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        holds = NameHolds::nothing;
        return errno == ENOENT ? 0 : errno;
    }
    holds = S_ISREG(info.st_mode) ? NameHolds::regularFile : S_ISDIR(info.st_mode) ? NameHolds::folder : NameHolds::other;
    return 0;
}

// Opens the file and takes its sharing lock. Only a regular file is opened:
// a link (even to a regular file) is never followed, and a folder, a device
// or a pipe is refused before it is opened, so that nothing the engine reads
// or writes lies outside the folder it was given. Every open is made
// without following a link and without waiting, and checked again once
// open, so that a name changed between the look and the open is refused
// too. Gives the descriptor or -errno.
int openLocked(const std::string& path, int flags, OpenAccess access) {
    NameHolds holds = NameHolds::nothing;
    if (const int failure = lookAtName(path, holds); failure != 0) return -failure;
    if (holds == NameHolds::folder || holds == NameHolds::other) return -errnoNotRegularFile;
    int fd;
    do fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ELOOP ? -errnoNotRegularFile : -errno;
    struct stat info {};
    int failure = 0;
    if (fstat(fd, &info) != 0)
        failure = errno;
    else if (!S_ISREG(info.st_mode))
        failure = errnoNotRegularFile;
    else if (fd > 0xFFFF)
        failure = EMFILE;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        failure = errno;
    else
        failure = takeSharingLock(fd, access);
    if (failure != 0) {
        close(fd);
        return -failure;
    }
    return fd;
}

// Clears the name for a new file. A regular file there is removed only
// once its sharing lock is ours, so that a file another open holds is
// refused and left as it is; a link, a device or a pipe is removed as a
// name, never followed; a folder is refused.
int clearNameForCreate(const std::string& path) {
    NameHolds holds = NameHolds::nothing;
    if (const int failure = lookAtName(path, holds); failure != 0) return failure;
    if (holds == NameHolds::nothing) return 0;
    if (holds == NameHolds::folder) return errnoNotRegularFile;
    int old = -1;
    if (holds == NameHolds::regularFile) {
        old = openLocked(path, O_RDWR, OpenAccess::readWrite);
        if (old < 0) return -old;
    }
    const int failure = unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    if (old >= 0) close(old);
    return failure;
}

// A new file, made exclusively (a name that came back since it was cleared
// fails as existing, never written through), with its sharing lock.
int createLocked(const std::string& path) {
    if (const int failure = clearNameForCreate(path); failure != 0) return -failure;
    int fd;
    do fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -errno;
    const int failure = fd > 0xFFFF ? EMFILE : takeSharingLock(fd, OpenAccess::readWrite);
    if (failure != 0) {
        close(fd);
        return -failure;
    }
    return fd;
}

std::optional<FileHandle> openFileCall(FileCall call, const std::string& path, OpenAccess access) {
    std::optional<FileHandle> opened;
    const bool creating = call == FileCall::create;
    const int flags = access == OpenAccess::readWrite ? O_RDWR : O_RDONLY;
    runCall({call, creating || access == OpenAccess::readWrite}, named(path), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        const int fd = creating ? createLocked(path) : openLocked(path, flags, access);
        if (fd < 0) return -fd;
        opened = static_cast<FileHandle>(fd);
        return 0;
    });
    if (opened) {
        rememberHandle(*opened, path);
        if (creating) recordCreate(path);
    }
    return opened;
}

}  // namespace

std::optional<FileHandle> dosCreate(const std::string& path) { return openFileCall(FileCall::create, path, OpenAccess::readWrite); }

std::optional<FileHandle> dosOpen(const std::string& path, OpenAccess access) { return openFileCall(FileCall::open, path, access); }

std::optional<std::size_t> dosReadAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    const bool ok = runCall({FileCall::read, false}, openedAs(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        if (offset > highestOffset) return EINVAL;
        if (readFromView(handles[handle], offset, buffer)) {
            done = buffer.size();
            return 0;
        }
        done = 0;
        while (done < buffer.size()) {
            const ssize_t got = pread(handle, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return 0;
    });
    if (!ok) return std::nullopt;
    return done;
}

bool dosWriteAt(FileHandle handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return runCall({FileCall::write, true}, openedAs(handle), [&](const FaultHit& fault) {
        if (!isKnownHandle(handle)) return EBADF;
        if (offset > highestOffset) return EINVAL;
        // A planned failure first lets the bytes through that it names, as a
        // disk that fills up part-way does.
        const std::size_t limit = fault.posixErrno != 0 ? std::min(fault.transferBefore, bytes.size()) : bytes.size();
        std::size_t done = 0;
        int failure = 0;
        while (done < limit) {
            const ssize_t put = pwrite(handle, bytes.data() + done, limit - done, static_cast<off_t>(offset + done));
            if (put < 0) {
                if (errno == EINTR) continue;
                failure = errno;
                break;
            }
            if (put == 0) break;
            done += static_cast<std::size_t>(put);
        }
        // What reached the file is recorded even when the write stopped
        // part-way, as it stays on the disk.
        if (done > 0) {
            recordWrite(pathOfHandle(handle), offset, bytes.first(done));
            noteLength(handle, std::max(handles[handle].knownLength, offset + done));
        }
        if (failure != 0) return failure;
        if (fault.posixErrno != 0) return fault.posixErrno;
        // Fewer bytes than asked, with no error: the disk is full.
        return done < bytes.size() ? ENOSPC : 0;
    });
}

std::optional<std::uint32_t> dosFileLength(FileHandle handle) {
    std::uint32_t length = 0;
    const bool ok = runCall({FileCall::length, false}, openedAs(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        // Asked of the end, not of the file's status: a status asked for
        // reads its change time, and the file system then stamps the next
        // write finely, which puts the inode into the next forced write of
        // any file beside it (a change's journal entry). The transfers name
        // their offsets, so where the handle's position stands matters to
        // none of them.
        const off_t end = lseek(handle, 0, SEEK_END);
        if (end < 0) return errno;
        // A length beyond 32 bits is out of the file layer's reach.
        if (static_cast<std::uint64_t>(end) > highestOffset) return EINVAL;
        length = static_cast<std::uint32_t>(end);
        noteLength(handle, length);
        return 0;
    });
    if (!ok) return std::nullopt;
    return length;
}

bool dosClose(FileHandle handle) {
    // Kept apart: the handle's path is forgotten before a failure would name it.
    const std::string path = pathOfHandle(handle);
    return runCall({FileCall::close, false}, named(path), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        forgetHandle(handle);
        // The descriptor is gone whatever close() says, so it is never retried.
        return close(handle) != 0 && errno != EINTR ? errno : 0;
    });
}

bool dosSetLength(FileHandle handle, std::uint32_t length) {
    return runCall({FileCall::write, true}, openedAs(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        if (ftruncate(handle, static_cast<off_t>(length)) != 0) return errno;
        noteLength(handle, length);
        recordSetLength(pathOfHandle(handle), length);
        return 0;
    });
}

bool dosDelete(const std::string& path) {
    return runCall({FileCall::remove, true}, named(path), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (unlink(path.c_str()) != 0) return errno;
        recordRemove(path);
        return 0;
    });
}

bool dosHeldForWriting(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // What a read-only open would ask: only a writer's session lock conflicts with it.
    struct flock probe = lockOfByte(sessionLockByte, F_RDLCK);
    const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return held;
}

bool dosStillNamed(FileHandle handle, const std::string& path) {
    if (!isKnownHandle(handle)) return false;
    struct stat opened {}, named {};
    if (fstat(handle, &opened) != 0 || lstat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool dosLockChanges(FileHandle handle, bool exclusive) {
    resetDosErrorState();
    if (!isKnownHandle(handle)) {
        setDosErrorFromErrno(EBADF);
        return false;
    }
    if (handles[handle].changeLocks > 0) {
        ++handles[handle].changeLocks;
        return true;
    }
    struct flock lock = lockOfByte(changeLockByte, exclusive ? F_WRLCK : F_RDLCK);
    while (fcntl(handle, F_OFD_SETLKW, &lock) != 0) {
        if (errno == EINTR) continue;
        setDosErrorFromErrno(errno);
        return false;
    }
    handles[handle].changeLocks = 1;
    return true;
}

void dosUnlockChanges(FileHandle handle) {
    if (!isKnownHandle(handle) || handles[handle].changeLocks == 0) return;
    if (--handles[handle].changeLocks > 0) return;
    struct flock lock = lockOfByte(changeLockByte, F_UNLCK);
    fcntl(handle, F_OFD_SETLK, &lock);
}

bool dosExists(const std::string& path) {
    // Find first reports a name that matches nothing as "no more files", and
    // a folder does not match a file's name. A link is looked at, not
    // followed: it is there, whatever it leads to.
    return runCall({FileCall::exists, false, dosNoMoreFiles}, named(path), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        NameHolds holds = NameHolds::nothing;
        if (const int failure = lookAtName(path, holds); failure != 0) return failure;
        return holds == NameHolds::nothing || holds == NameHolds::folder ? ENOENT : 0;
    });
}

bool dosCommit(FileHandle handle) {
    return runCall({FileCall::commit, true}, openedAs(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        if (fdatasync(handle) != 0) return errno;
        recordCommit(pathOfHandle(handle));
        return 0;
    });
}

bool dosRename(const std::string& from, const std::string& to) {
    return runCall({FileCall::rename, true}, named(from), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (rename(from.c_str(), to.c_str()) != 0) return errno;
        recordRename(from, to);
        // A file renamed while it is open is known by its new name.
        for (OpenHandle& open : handles)
            if (open.open && open.path == from) open.path = to;
        return 0;
    });
}

bool dosCommitFolder(const std::string& pathInFolder) {
    const std::string folder = folderOf(pathInFolder);
    // Named by the file's path, so that a missing folder reads as one.
    return runCall({FileCall::commitFolder, true}, named(pathInFolder), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        int fd;
        do fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno;
        const int failure = fsync(fd) != 0 ? errno : 0;
        close(fd);
        if (failure == 0) recordCommitFolder(pathInFolder);
        return failure;
    });
}

void dosDiskReset() { resetDosErrorState(); }

void dosReadThroughView(FileHandle handle) {
    if (!isKnownHandle(handle) || handles[handle].view != nullptr) return;
    struct stat info {};
    if (fstat(handle, &info) != 0) return;
    handles[handle].view = mapFileForReading(handle);
    noteLength(handle, static_cast<std::uint64_t>(info.st_size));
}

bool dosReadsThroughView(FileHandle handle) { return isKnownHandle(handle) && handles[handle].view != nullptr; }

void dosPrefetch(FileHandle handle, std::uint64_t offset, std::size_t length) {
    if (!isKnownHandle(handle)) return;
    const OpenHandle& open = handles[handle];
    if (open.view == nullptr || length == 0 || offset + length > open.knownLength) return;
    // A prefetch of a page that is not mapped is dropped, not faulted.
    constexpr std::uint64_t cacheLine = 64;
    for (std::uint64_t line = offset & ~(cacheLine - 1); line < offset + length; line += cacheLine) __builtin_prefetch(open.view + line);
}

const std::string& pathOfHandle(FileHandle handle) {
    static const std::string unknown;
    return isKnownHandle(handle) ? handles[handle].path : unknown;
}

std::size_t openHandleCount() { return openHandles; }

}  // namespace cantidex::platform
