#include "platform/critical_error.h"

#include <cerrno>

#include "platform/dos_errors.h"

namespace cantidex::platform {

namespace {
CriticalErrorHandler handler;
}

CriticalErrorHandler setCriticalErrorHandler(CriticalErrorHandler replacement) {
    CriticalErrorHandler previous = std::move(handler);
    handler = std::move(replacement);
    return previous;
}

CriticalAnswer askAboutCriticalError(int posixErrno, bool writing, const std::string& path) {
    if (!handler || translateErrno(posixErrno).errorClass != ErrorClass::userFixable) return CriticalAnswer::fail;
    CriticalError error;
    error.errorNumber = posixErrno == EROFS ? criticalWriteProtected : criticalGeneralFailure;
    error.writing = writing;
    error.path = path;
    const CriticalAnswer answer = handler(error);
    // Only a character device may go on as if nothing had failed; files here
    // are never one.
    return answer == CriticalAnswer::ignore ? CriticalAnswer::fail : answer;
}

}  // namespace cantidex::platform
