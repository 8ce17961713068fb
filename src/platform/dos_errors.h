#pragma once
// Operating-system error numbers as the file layer expects them, and the
// translation of POSIX errno values into them.

#include <cstdint>
#include <string>

namespace cantidex::platform {

// Function error numbers the file layer knows (they double as error codes 1-18).
enum DosError : std::uint16_t {
    dosOk = 0,
    dosInvalidFunction = 1,
    dosFileNotFound = 2,
    dosPathNotFound = 3,
    dosTooManyOpenFiles = 4,
    dosAccessDenied = 5,
    dosInvalidHandle = 6,
    dosInsufficientMemory = 8,
    dosUnknownError = 14,
    dosInvalidDrive = 15,
    dosNotSameDevice = 17,
    dosNoMoreFiles = 18,
};

// Extended error numbers reported beside the function error.
enum DosExtendedError : std::uint16_t {
    extWriteProtected = 19,
    extGeneralFailure = 31,
    extSharingViolation = 32,
    extHandleDiskFull = 39,
    extFileExists = 80,
    // Beyond the numbers the operating system gives: a name that is a link,
    // a folder, a device or anything but a regular file, which the file
    // services never open or write through (dos_files.h).
    extNotRegularFile = 256,
};

// What the user could do about an error: most errors are final; a few are the
// disk errors that a user can fix (a write-protected disk, a failing drive)
// and may want to retry.
enum class ErrorClass : std::uint8_t { final, userFixable };

// What the file services report, in place of an errno, for a name that is
// not a regular file: above every errno value (they stay below 4096).
inline constexpr int errnoNotRegularFile = 0x10000;

struct ErrnoTranslation {
    int posixErrno;
    std::uint16_t dosError;
    std::uint16_t extendedError;
    ErrorClass errorClass;
};

// The translation of one errno. Only ENOENT ever becomes 2 (file not found):
// a 2 at start-up makes the program create a hymnal anew, so every other
// failure must keep a number of its own. Unlisted errno values become 14.
ErrnoTranslation translateErrno(int posixErrno);

// The state every file call leaves behind: 0 on success, else the numbers of
// its failure, and for a name refused as not a regular file, that name, so
// that a message can say which.
struct DosErrorState {
    std::uint16_t dosError = 0;
    std::uint16_t extendedError = 0;
    std::string notRegularFile;
};

DosErrorState& dosErrorState();
void resetDosErrorState();

// Records a failure of the current call.
void setDosError(std::uint16_t dosError, std::uint16_t extendedError);
void setDosErrorFromErrno(int posixErrno);

}  // namespace cantidex::platform
