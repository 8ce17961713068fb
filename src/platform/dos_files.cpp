#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/critical_error.h"
#include "platform/dos_errors.h"
#include "platform/fault_plan.h"
#include "platform/write_recording.h"

namespace cantidex::platform {

namespace {

std::map<FileHandle, std::string> handlePaths;

bool isKnownHandle(FileHandle handle) { return handlePaths.count(handle) != 0; }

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
// user can put right is put to them, and Retry makes another attempt.
template <typename Work>
bool runCall(const CallKind& kind, const std::string& path, Work work) {
    for (;;) {
        resetDosErrorState();
        const FaultHit fault = takeFault(kind.call, path);
        const int failure = work(fault);
        if (failure == 0) return true;
        recordFailure(failure, path, kind.fileMissingError);
        if (askAboutCriticalError(failure, kind.writing, path) != CriticalAnswer::retry) return false;
    }
}

// Takes the sharing lock of an open: a writer denies every other open, a
// reader denies writers. Open file description locks conflict between any
// two opens, in one process or in two; a conflict reads as EAGAIN, which is
// access denied with the extended error sharing violation.
int takeSharingLock(int fd, OpenAccess access) {
    struct flock lock {};
    lock.l_type = access == OpenAccess::readWrite ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    return errno == EACCES ? EAGAIN : errno;
}

// Opens the file and takes its sharing lock; a folder is refused as the
// file layer expects, with access denied. Gives the descriptor or -errno.
int openLocked(const std::string& path, int flags, OpenAccess access) {
    int fd;
    do fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -errno;
    struct stat info {};
    int failure = 0;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        failure = EISDIR;
    else if (fd > 0xFFFF)
        failure = EMFILE;
    else
        failure = takeSharingLock(fd, access);
    if (failure != 0) {
        close(fd);
        return -failure;
    }
    return fd;
}

std::optional<FileHandle> openFileCall(FileCall call, const std::string& path, int flags, OpenAccess access, bool truncate) {
    std::optional<FileHandle> opened;
    const bool writing = call == FileCall::create || access == OpenAccess::readWrite;
    runCall({call, writing}, path, [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        const int fd = openLocked(path, flags, access);
        if (fd < 0) return -fd;
        // Truncate only once the lock is ours, so that a file another open
        // holds is never emptied under it.
        if (truncate && ftruncate(fd, 0) != 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        opened = static_cast<FileHandle>(fd);
        return 0;
    });
    if (opened) {
        handlePaths[*opened] = path;
        if (truncate) recordCreate(path);
    }
    return opened;
}

}  // namespace

std::optional<FileHandle> dosCreate(const std::string& path) {
    return openFileCall(FileCall::create, path, O_RDWR | O_CREAT, OpenAccess::readWrite, true);
}

std::optional<FileHandle> dosOpen(const std::string& path, OpenAccess access) {
    return openFileCall(FileCall::open, path, access == OpenAccess::readWrite ? O_RDWR : O_RDONLY, access, false);
}

std::optional<std::size_t> dosRead(FileHandle handle, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    const bool ok = runCall({FileCall::read, false}, pathOfHandle(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        done = 0;
        while (done < buffer.size()) {
            const ssize_t got = read(handle, buffer.data() + done, buffer.size() - done);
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

bool dosWrite(FileHandle handle, std::span<const std::uint8_t> bytes) {
    return runCall({FileCall::write, true}, pathOfHandle(handle), [&](const FaultHit& fault) {
        if (!isKnownHandle(handle)) return EBADF;
        // A planned failure first lets the bytes through that it names, as a
        // disk that fills up part-way does.
        const std::size_t limit = fault.posixErrno != 0 ? std::min(fault.transferBefore, bytes.size()) : bytes.size();
        const off_t start = writeRecordingOn() ? lseek(handle, 0, SEEK_CUR) : 0;
        std::size_t done = 0;
        int failure = 0;
        while (done < limit) {
            const ssize_t put = write(handle, bytes.data() + done, limit - done);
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
        if (done > 0 && start >= 0) recordWrite(pathOfHandle(handle), static_cast<std::uint64_t>(start), bytes.first(done));
        if (failure != 0) return failure;
        if (fault.posixErrno != 0) return fault.posixErrno;
        // Fewer bytes than asked, with no error: the disk is full.
        return done < bytes.size() ? ENOSPC : 0;
    });
}

std::optional<std::uint32_t> dosSeek(FileHandle handle, std::int64_t offset, SeekOrigin origin) {
    std::uint32_t position = 0;
    const bool ok = runCall({FileCall::seek, false}, pathOfHandle(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        const int whence = origin == SeekOrigin::start ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
        const off_t reached = lseek(handle, static_cast<off_t>(offset), whence);
        if (reached < 0) return errno;
        // Offsets are 32-bit: a position beyond is an invalid request.
        if (reached > 0xFFFFFFFF) return EINVAL;
        position = static_cast<std::uint32_t>(reached);
        return 0;
    });
    if (!ok) return std::nullopt;
    return position;
}

bool dosClose(FileHandle handle) {
    return runCall({FileCall::close, false}, pathOfHandle(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        handlePaths.erase(handle);
        // The descriptor is gone whatever close() says, so it is never retried.
        return close(handle) != 0 && errno != EINTR ? errno : 0;
    });
}

bool dosSetLength(FileHandle handle, std::uint32_t length) {
    return runCall({FileCall::write, true}, pathOfHandle(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        if (ftruncate(handle, static_cast<off_t>(length)) != 0) return errno;
        recordSetLength(pathOfHandle(handle), length);
        return 0;
    });
}

bool dosDelete(const std::string& path) {
    return runCall({FileCall::remove, true}, path, [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (unlink(path.c_str()) != 0) return errno;
        recordRemove(path);
        return 0;
    });
}

bool dosHeldForWriting(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_RDLCK;  // what a reader would ask: only a writer's lock conflicts with it
    probe.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return held;
}

bool dosExists(const std::string& path) {
    // Find first reports a name that matches nothing as "no more files", and
    // a folder does not match a file's name.
    return runCall({FileCall::exists, false, dosNoMoreFiles}, path, [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return errno;
        return S_ISDIR(info.st_mode) ? ENOENT : 0;
    });
}

bool dosCommit(FileHandle handle) {
    return runCall({FileCall::commit, true}, pathOfHandle(handle), [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (!isKnownHandle(handle)) return EBADF;
        if (fdatasync(handle) != 0) return errno;
        recordCommit(pathOfHandle(handle));
        return 0;
    });
}

bool dosRename(const std::string& from, const std::string& to) {
    return runCall({FileCall::rename, true}, from, [&](const FaultHit& fault) {
        if (fault.posixErrno != 0) return fault.posixErrno;
        if (rename(from.c_str(), to.c_str()) != 0) return errno;
        recordRename(from, to);
        return 0;
    });
}

bool dosCommitFolder(const std::string& pathInFolder) {
    const std::string folder = folderOf(pathInFolder);
    // Named by the file's path, so that a missing folder reads as one.
    return runCall({FileCall::commitFolder, true}, pathInFolder, [&](const FaultHit& fault) {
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

std::string pathOfHandle(FileHandle handle) {
    const auto known = handlePaths.find(handle);
    return known == handlePaths.end() ? std::string{} : known->second;
}

std::size_t openHandleCount() { return handlePaths.size(); }

}  // namespace cantidex::platform
