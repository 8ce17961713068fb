#include "platform/dos_errors.h"

#include <array>
#include <cerrno>

namespace cantidex::platform {

namespace {

constexpr auto F = ErrorClass::final;
constexpr auto U = ErrorClass::userFixable;

// One row per errno the file services can meet.
constexpr std::array errnoTable{
    ErrnoTranslation{ENOENT, dosFileNotFound, dosFileNotFound, F},
    ErrnoTranslation{ENOTDIR, dosPathNotFound, dosPathNotFound, F},
    ErrnoTranslation{ENAMETOOLONG, dosPathNotFound, dosPathNotFound, F},
    ErrnoTranslation{ELOOP, dosPathNotFound, dosPathNotFound, F},
    ErrnoTranslation{EMFILE, dosTooManyOpenFiles, dosTooManyOpenFiles, F},
    ErrnoTranslation{ENFILE, dosTooManyOpenFiles, dosTooManyOpenFiles, F},
    ErrnoTranslation{EACCES, dosAccessDenied, dosAccessDenied, F},
    ErrnoTranslation{EPERM, dosAccessDenied, dosAccessDenied, F},
    ErrnoTranslation{EISDIR, dosAccessDenied, dosAccessDenied, F},
    ErrnoTranslation{ETXTBSY, dosAccessDenied, dosAccessDenied, F},
    ErrnoTranslation{EEXIST, dosAccessDenied, extFileExists, F},
    ErrnoTranslation{ENOTEMPTY, dosAccessDenied, dosAccessDenied, F},
    ErrnoTranslation{EAGAIN, dosAccessDenied, extSharingViolation, F},
    ErrnoTranslation{ENOSPC, dosAccessDenied, extHandleDiskFull, F},
    ErrnoTranslation{EDQUOT, dosAccessDenied, extHandleDiskFull, F},
    ErrnoTranslation{EFBIG, dosAccessDenied, extHandleDiskFull, F},
    ErrnoTranslation{EROFS, dosAccessDenied, extWriteProtected, U},
    ErrnoTranslation{EIO, dosUnknownError, extGeneralFailure, U},
    ErrnoTranslation{EBADF, dosInvalidHandle, dosInvalidHandle, F},
    ErrnoTranslation{ENOMEM, dosInsufficientMemory, dosInsufficientMemory, F},
    ErrnoTranslation{EINVAL, dosInvalidFunction, dosInvalidFunction, F},
    ErrnoTranslation{ESPIPE, dosInvalidFunction, dosInvalidFunction, F},
    ErrnoTranslation{ENXIO, dosInvalidDrive, dosInvalidDrive, F},
    ErrnoTranslation{ENODEV, dosInvalidDrive, dosInvalidDrive, F},
    ErrnoTranslation{EXDEV, dosNotSameDevice, dosNotSameDevice, F},
    ErrnoTranslation{errnoNotRegularFile, dosAccessDenied, extNotRegularFile, F},
};

DosErrorState state;

}  // namespace

ErrnoTranslation translateErrno(int posixErrno) {
    for (const auto& row : errnoTable)
        if (row.posixErrno == posixErrno) return row;
    return {posixErrno, dosUnknownError, extGeneralFailure, F};
}

DosErrorState& dosErrorState() { return state; }

void resetDosErrorState() {
    state.dosError = 0;
    state.extendedError = 0;
    state.notRegularFile.clear();
}

void setDosError(std::uint16_t dosError, std::uint16_t extendedError) {
    state.dosError = dosError;
    state.extendedError = extendedError;
    state.notRegularFile.clear();
}

void setDosErrorFromErrno(int posixErrno) {
    const auto row = translateErrno(posixErrno);
    setDosError(row.dosError, row.extendedError);
}

}  // namespace cantidex::platform
