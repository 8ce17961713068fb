#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/dos_errors.h"
#include "platform/fault_plan.h"

namespace cantidex::platform {

namespace {

std::map<FileHandle, std::string> handlePaths;

// Starts a call: clears the error state and asks the fault plan. Returns the
// planned fault, already recorded as the call's error, or a hit of 0.
FaultHit beginCall(FileCall call, std::string_view path) {
    resetDosErrorState();
    const FaultHit hit = takeFault(call, path);
    if (hit.posixErrno != 0) setDosErrorFromErrno(hit.posixErrno);
    return hit;
}

// A handle this layer did not open is invalid (6), whatever the system
// would make of the number.
bool checkHandle(FileHandle handle) {
    if (handlePaths.count(handle) != 0) return true;
    setDosError(dosInvalidHandle, dosInvalidHandle);
    return false;
}

bool failWithErrno(int posixErrno) {
    setDosErrorFromErrno(posixErrno);
    return false;
}

bool parentFolderExists(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    struct stat folder {};
    return stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

// POSIX says "no such file" for a missing folder too; the operating system
// the file layer expects tells them apart, and only a missing file may be 2.
bool failForPath(int posixErrno, const std::string& path, std::uint16_t fileMissingError = dosFileNotFound) {
    if (posixErrno != ENOENT) return failWithErrno(posixErrno);
    if (parentFolderExists(path))
        setDosError(fileMissingError, fileMissingError);
    else
        setDosError(dosPathNotFound, dosPathNotFound);
    return false;
}

// Takes the sharing lock of an open: a writer denies every other open, a
// reader denies writers. Open file description locks conflict between any
// two opens, in one process or in two.
bool takeSharingLock(int fd, OpenAccess access) {
    struct flock lock {};
    lock.l_type = access == OpenAccess::readWrite ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EAGAIN || errno == EACCES)
        setDosError(dosAccessDenied, extSharingViolation);
    else
        setDosErrorFromErrno(errno);
    return false;
}

bool isDirectory(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FileHandle> registerHandle(int fd, const std::string& path) {
    if (fd > 0xFFFF) {
        close(fd);
        setDosError(dosTooManyOpenFiles, dosTooManyOpenFiles);
        return std::nullopt;
    }
    const auto handle = static_cast<FileHandle>(fd);
    handlePaths[handle] = path;
    return handle;
}

// Opens the file and takes its sharing lock; a folder is refused as DOS
// refuses it, with access denied.
std::optional<int> openLocked(const std::string& path, int flags, OpenAccess access) {
    int fd;
    do fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        failForPath(errno, path);
        return std::nullopt;
    }
    if (isDirectory(fd)) {
        close(fd);
        setDosError(dosAccessDenied, dosAccessDenied);
        return std::nullopt;
    }
    if (!takeSharingLock(fd, access)) {
        close(fd);
        return std::nullopt;
    }
    return fd;
}

}  // namespace

std::optional<FileHandle> dosCreate(const std::string& path) {
    if (beginCall(FileCall::create, path).posixErrno != 0) return std::nullopt;
    // Truncate only after the lock is ours, so a file another open holds is
    // never emptied under it.
    const auto fd = openLocked(path, O_RDWR | O_CREAT, OpenAccess::readWrite);
    if (!fd) return std::nullopt;
    if (ftruncate(*fd, 0) != 0) {
        const int error = errno;
        close(*fd);
        failWithErrno(error);
        return std::nullopt;
    }
    return registerHandle(*fd, path);
}

std::optional<FileHandle> dosOpen(const std::string& path, OpenAccess access) {
    if (beginCall(FileCall::open, path).posixErrno != 0) return std::nullopt;
    const int flags = access == OpenAccess::readWrite ? O_RDWR : O_RDONLY;
    const auto fd = openLocked(path, flags, access);
    if (!fd) return std::nullopt;
    return registerHandle(*fd, path);
}

std::optional<std::size_t> dosRead(FileHandle handle, std::span<std::uint8_t> buffer) {
    if (beginCall(FileCall::read, pathOfHandle(handle)).posixErrno != 0 || !checkHandle(handle)) return std::nullopt;
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = read(handle, buffer.data() + done, buffer.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            failWithErrno(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool dosWrite(FileHandle handle, std::span<const std::uint8_t> bytes) {
    const FaultHit fault = beginCall(FileCall::write, pathOfHandle(handle));
    if (!checkHandle(handle)) return false;
    std::size_t limit = bytes.size();
    if (fault.posixErrno != 0) limit = std::min(fault.transferBefore, bytes.size());
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t put = write(handle, bytes.data() + done, limit - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(errno);
        }
        if (put == 0) break;
        done += static_cast<std::size_t>(put);
    }
    if (fault.posixErrno != 0) {
        setDosErrorFromErrno(fault.posixErrno);
        return false;
    }
    if (done < bytes.size()) {
        setDosError(dosAccessDenied, extHandleDiskFull);
        return false;
    }
    return true;
}

std::optional<std::uint32_t> dosSeek(FileHandle handle, std::int64_t offset, SeekOrigin origin) {
    if (beginCall(FileCall::seek, pathOfHandle(handle)).posixErrno != 0 || !checkHandle(handle)) return std::nullopt;
    const int whence = origin == SeekOrigin::start ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    const off_t position = lseek(handle, static_cast<off_t>(offset), whence);
    if (position < 0) {
        failWithErrno(errno);
        return std::nullopt;
    }
    if (position > 0xFFFFFFFF) {
        setDosError(dosInvalidFunction, dosInvalidFunction);
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(position);
}

bool dosClose(FileHandle handle) {
    const auto known = handlePaths.find(handle);
    const std::string path = known == handlePaths.end() ? std::string{} : known->second;
    if (beginCall(FileCall::close, path).posixErrno != 0) return false;
    if (known == handlePaths.end()) {
        setDosError(dosInvalidHandle, dosInvalidHandle);
        return false;
    }
    handlePaths.erase(known);
    // The descriptor is gone whatever close() says, so it is never retried.
    if (close(handle) != 0 && errno != EINTR) return failWithErrno(errno);
    return true;
}

bool dosDelete(const std::string& path) {
    if (beginCall(FileCall::remove, path).posixErrno != 0) return false;
    if (unlink(path.c_str()) != 0) return failForPath(errno, path);
    return true;
}

bool dosExists(const std::string& path) {
    if (beginCall(FileCall::exists, path).posixErrno != 0) return false;
    struct stat info {};
    // Find first reports a name that matches nothing as "no more files".
    if (stat(path.c_str(), &info) != 0) return failForPath(errno, path, dosNoMoreFiles);
    if (S_ISDIR(info.st_mode)) {
        setDosError(dosNoMoreFiles, dosNoMoreFiles);
        return false;
    }
    return true;
}

bool dosCommit(FileHandle handle) {
    if (beginCall(FileCall::commit, pathOfHandle(handle)).posixErrno != 0 || !checkHandle(handle)) return false;
    if (fdatasync(handle) != 0) return failWithErrno(errno);
    return true;
}

void dosDiskReset() { resetDosErrorState(); }

std::string pathOfHandle(FileHandle handle) {
    const auto known = handlePaths.find(handle);
    return known == handlePaths.end() ? std::string{} : known->second;
}

std::size_t openHandleCount() { return handlePaths.size(); }

}  // namespace cantidex::platform
