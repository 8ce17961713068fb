#include "files/errors.h"

#include <cstdio>

#include "files/little_endian.h"
#include "files/open_files.h"
#include "platform/clock.h"
#include "platform/dos_errors.h"
#include "platform/program_exit.h"

namespace cantidex::files {

namespace {

constexpr std::array<std::string_view, lastTableCode + 1> messages{
    "",
    "INVALID FUNCTION NUMBER",
    "FILE NOT FOUND",
    "PATH NOT FOUND",
    "TOO MANY OPEN FILES",
    "ACCESS DENIED",
    "INVALID HANDLE",
    "MEMORY CORRUPTED",
    "INSUFFICIENT MEMORY",
    "INVALID MEMORY BLOCK ADDRESS",
    "INVALID ENVIRONMENT",
    "INVALID FORMAT",
    "INVALID ACCESS CODE",
    "INVALID DATA",
    "UNKNOWN DOS ERROR",
    "INVALID DRIVE",
    "CAN'T DELETE CURRENT DIRECTORY",
    "NOT SAME DEVICE",
    "NO MORE FILES",
    "MODULE NOT FOUND",
    "PROCEDURE OR FUNCTION NOT FOUND",
    "SUBSCRIPT OUT OF RANGE",
    "INCORRECT NUMBER OF PARAMETERS",
    "DEFINED AS FUNCTION IN BINARY MODULE",
    "DEFINED AS PROCEDURE IN BINARY MODULE",
    "EXTERNAL PARAMETER NOT PASSED",
    "FLOATING POINT EXCEPTION ERROR",
    "DATA FILE DOES NOT MATCH PROGRAM",
    "",
    "RETURN LOCATION WOULD BE OVERLAID",
    "ENTRY NOT FOUND",
    "ENTRY NOT AVAILABLE",
    "FILE IS ALREADY LOCKED",
    "RECORD NOT AVAILABLE",
    "END OF FILE",
    "RECORD NOT FOUND",
    "INVALID DATA FILE",
    "FILE NOT OPEN",
    "INVALID KEY FILE",
    "TOO MANY KEYS",
    "CREATES DUPLICATE KEY",
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",
    "INVALID KEY DECLARATION",
    "RECORD IS ALREADY HELD",
    "INVALID VORANTE PROGRAM",
    "INVALID FILENAME",
    "KEY FILE MUST BE REBUILT",
    "INVALID RECORD DECLARATION",
    ".SYM FILE NOT FOUND",
    "UNABLE TO LOG TRANSACTION",
    "MISSING RETURN",
    "FILE ALREADY OPEN",
    " HAS COMPILE ERRORS",
    "INVALID VORANTE FILE",
    "NO CREATE ATTRIBUTE",
    "FILE MUST BE SHARED",
    "KEY AND FILE MISMATCH",
    "EXTERNAL PARAMETER TYPE MISMATCH",
    "NO OPEN SCREEN",
    "LOGOUT ALREADY ACTIVE",
    "INVALID MEMO FILE",
    "EXTERNAL PARAMETER EXPECTED",
    "ASK/ACCEPT IN IDLE PROCEDURE",
    "EXCLUSIVE ACCESS REQUIRED",
    "SHARING VIOLATION",
    "UNABLE TO ROLLBACK TRANSACTION",
    "INVALID FILE EXTENSION",
    "FILE OPENED READ-ONLY",
};

constexpr std::uint16_t lastDosTableError = 18;

ErrorState state;

[[noreturn]] void endProgram(const FatalReport& report) { throw platform::ProgramExit(255, report.text()); }

FatalHook fatalHook = endProgram;

std::string format(const char* pattern, auto... values) {
    char line[160];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

std::string headingLine() {
    const auto now = platform::dosNow();
    const unsigned hour12 = now.hour > 12 ? now.hour - 12u : now.hour;
    const char* half = now.hour >= 12 ? "PM" : "AM";
    return "VORANTE " + std::string(runtimeVersionText) + " " +
           format("%2u/%02u/%02u", unsigned{now.month}, unsigned{now.day}, now.year - 1900u) + " " +
           format("%2d:%02d %s", static_cast<int>(hour12), static_cast<int>(now.minute), half);
}

std::string dosLine(std::uint16_t code) {
    const auto& dos = platform::dosErrorState();
    if (dos.dosError == platform::dosAccessDenied && dos.extendedError == platform::extSharingViolation)
        return format("DOS ERROR :%d %s", 32, "SHARING VIOLATION");
    // Two more causes of an access denied are named, as that alone would
    // not tell the user what to put right.
    if (dos.dosError == platform::dosAccessDenied && dos.extendedError == platform::extHandleDiskFull)
        return format("DOS ERROR :%d %s", 39, "DISK FULL");
    if (dos.dosError == platform::dosAccessDenied && dos.extendedError == platform::extNotRegularFile)
        return format("DOS ERROR :%d %s", 5, "NOT A REGULAR FILE");
    if (dos.dosError == code) return format("DOS ERROR :%d %s", 0, "");
    const std::string_view text = dos.dosError <= lastDosTableError ? messageText(dos.dosError) : "UNKNOWN DOS ERROR";
    return format("DOS ERROR :%d %s", static_cast<int>(dos.dosError), std::string(text).c_str());
}

}  // namespace

ErrorState& errorState() { return state; }

std::uint16_t dosError() { return platform::dosErrorState().dosError; }

std::string_view messageText(std::uint16_t code) { return code <= lastTableCode ? messages[code] : std::string_view{}; }

std::uint16_t ERRORCODE() { return state.errorCode; }

std::uint16_t setFailureCode(std::uint16_t code) {
    const auto& dos = platform::dosErrorState();
    const bool refused = code == errAccessDenied && dos.extendedError == platform::extNotRegularFile;
    state.notRegularFile = refused ? dos.notRegularFile : std::string();
    return state.errorCode = code;
}

std::string ERROR() {
    if (state.errorCode > lastTableCode) return "UNKNOWN ERROR";
    if (state.errorCode == errAccessDenied && !state.notRegularFile.empty()) {
        const auto slash = state.notRegularFile.find_last_of('/');
        return state.notRegularFile.substr(slash == std::string::npos ? 0 : slash + 1) + " IS NOT A REGULAR FILE";
    }
    return std::string(messageText(state.errorCode));
}

std::string FatalReport::text() const {
    std::string result;
    for (const auto& line : lines) result += line + "\r\n";
    return result;
}

FatalReport buildFatalReport(std::string_view subjectText, std::uint16_t code) {
    FatalReport report;
    report.code = code;
    report.lines[0] = headingLine();
    report.lines[1] = std::string(subjectText);
    const std::string message = code <= lastTableCode ? std::string(messageText(code)) : "** INTERNAL ERROR **";
    report.lines[2] = format("ERROR CODE:%d %s", static_cast<int>(code), message.c_str());
    report.lines[3] = dosLine(code);
    return report;
}

FatalHook setFatalHook(FatalHook hook) {
    FatalHook previous = std::move(fatalHook);
    fatalHook = hook ? std::move(hook) : FatalHook(endProgram);
    return previous;
}

void raiseFatal(std::string_view subjectText, std::uint16_t code) {
    // First, so that the hook, and whoever catches the end of the program,
    // reads the code of this failure whatever path led here.
    setFailureCode(code);
    const FatalReport report = buildFatalReport(subjectText, code);
    fatalHook(report);
    endProgram(report);
}

void raiseDosFailure(platform::FileHandle handle) {
    const auto& dos = platform::dosErrorState();
    const std::string path = nameOfOpenFile(handle, platform::pathOfHandle(handle));
    const std::string subjectText = std::string(trimTrailingBlanks(path)) + " :" + std::to_string(dos.extendedError);
    raiseFatal(subjectText, dos.dosError);
}

}  // namespace cantidex::files
