#pragma once
// Disk errors a user can put right (a write-protected disk, a drive that
// fails) are put to the user before a file call gives up: retry the call,
// abort the program, or, for a character device, ignore the error.

#include <cstdint>
#include <functional>
#include <string>

namespace cantidex::platform {

// The error numbers of a critical error, as the prompt words them.
enum CriticalErrorNumber : std::uint16_t {
    criticalWriteProtected = 0,
    criticalNotReady = 2,
    criticalCrcError = 4,
    criticalSectorNotFound = 8,
    criticalGeneralFailure = 12,
};

struct CriticalError {
    std::uint16_t errorNumber = criticalGeneralFailure;
    bool writing = false;          // the failed operation was a write
    bool characterDevice = false;  // a device, not a file on a disk
    std::string path;              // the file the call was about
};

enum class CriticalAnswer : std::uint8_t { retry, ignore, fail };

// The handler asks the user. For abort it ends the program itself (by the
// end-of-program exception, after the exit clean-up); what it returns is
// what the failed call does next. Without a handler calls just fail.
using CriticalErrorHandler = std::function<CriticalAnswer(const CriticalError&)>;

CriticalErrorHandler setCriticalErrorHandler(CriticalErrorHandler handler);

// Used by the file services: what to do about a failure with this errno.
CriticalAnswer askAboutCriticalError(int posixErrno, bool writing, const std::string& path);

}  // namespace cantidex::platform
