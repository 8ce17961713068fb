#pragma once
// Error codes of the run-time system and the file operations, their texts,
// and the fatal report that ends the program when a file failure cannot be
// recovered from.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

#include "version.h"

namespace cantidex::files {

// The codes the file operations use by name.
enum ErrorCode : std::uint16_t {
    errNone = 0,
    errFileNotFound = 2,
    errAccessDenied = 5,
    errInsufficientMemory = 8,
    errDataFileMismatch = 27,
    errRecordNotAvailable = 33,
    errEndOfFile = 34,
    errRecordNotFound = 35,
    errInvalidDataFile = 36,
    errFileNotOpen = 37,
    errInvalidKeyFile = 38,
    errTooManyKeys = 39,
    errDuplicateKey = 40,
    errInvalidKeyDeclaration = 42,
    errInvalidFilename = 45,
    errKeyFileMustBeRebuilt = 46,
    errInvalidRecordDeclaration = 47,
    errFileAlreadyOpen = 51,
    errNoCreateAttribute = 54,
    errKeyAndFileMismatch = 56,
    errLogoutAlreadyActive = 59,
    errInvalidMemoFile = 60,
    errExclusiveAccessRequired = 63,
    errSharingViolation = 64,
    errInvalidFileExtension = 66,
    errFileOpenedReadOnly = 67,
    lastTableCode = 67,
    // Inconsistent declarations found at run time; always fatal.
    errUnsetDeclaration = 1011,
    errNotAFile = 1013,
    errNotARecord = 1023,
    errParentEntryMissing = 1019,  // an emptied key node has no entry in its parent
};

// The version text shown in fatal reports (and so in the dump file) and in
// the stop window: the program's own, one version everywhere.
inline constexpr std::string_view runtimeVersionText = versionText;

// Subjects of fatal reports for operations that cannot name a file.
namespace subject {
inline constexpr std::string_view create = "ERROR IN CREATE";
inline constexpr std::string_view open = "ERROR IN OPEN";
inline constexpr std::string_view close = "ERROR IN CLOSE";
inline constexpr std::string_view get = "ERROR FROM GET";
inline constexpr std::string_view put = "ERROR IN PUT";
inline constexpr std::string_view add = "ERROR IN ADD";
inline constexpr std::string_view remove = "ERROR IN DELETE";
inline constexpr std::string_view eof = "ERROR IN EOF";
inline constexpr std::string_view bof = "ERROR IN BOF";
inline constexpr std::string_view set = "ERROR IN SET";
inline constexpr std::string_view next = "ERROR IN NEXT";
inline constexpr std::string_view previous = "ERROR IN PREVIOUS";
inline constexpr std::string_view skip = "ERROR IN SKIP";
inline constexpr std::string_view build = "ERROR IN BUILD";
inline constexpr std::string_view readIo = "ERROR IN READ I/O";
inline constexpr std::string_view addKey = "ERROR IN ADDKEY ";
inline constexpr std::string_view deleteKey = "UNABLE TO DELETE KEY";
inline constexpr std::string_view getNode = "ERROR IN GETNODE";
inline constexpr std::string_view putNode = "ERROR IN PUTNODE";
}  // namespace subject

// The error state of the file operations. The operating-system error of the
// last file call (dosError) lives with the file services.
struct ErrorState {
    std::uint16_t errorCode = 0;
    // The name an opening or creating refused as not a regular file (a
    // link, a folder, a device), when that was the access denied of
    // errorCode; else empty.
    std::string notRegularFile;
};

ErrorState& errorState();
std::uint16_t dosError();

// Sets errorCode to the code of a failure, taking from the file services'
// error state the name they refused as not a regular file, if that was the
// failure; gives the code.
std::uint16_t setFailureCode(std::uint16_t code);

// The message of a code of the table (0 to 67); empty for codes beyond it.
std::string_view messageText(std::uint16_t code);

// The application's view of the error state. ERROR gives the text of the
// code, except that an access denied to a name that is not a regular file
// names it: "HYMNS1.DAT IS NOT A REGULAR FILE".
std::uint16_t ERRORCODE();
std::string ERROR();

// The four lines of a fatal report, without their line ends.
struct FatalReport {
    std::uint16_t code = 0;
    std::array<std::string, 4> lines;

    // The report as written: every line ended by carriage return and line feed.
    std::string text() const;
};

FatalReport buildFatalReport(std::string_view subjectText, std::uint16_t code);

// Where fatal reports go. The program shows them in its halt window and
// appends them to the dump file; tools print them. The hook may end the
// program itself; if it returns, the program ends anyway.
using FatalHook = std::function<void(const FatalReport&)>;

// Installs a hook and returns the one it replaces. The default throws the
// end-of-program exception with exit code 255 and the report's text.
FatalHook setFatalHook(FatalHook hook);

// Ends the program with the fatal report of code: sets the error code to
// it, builds the report, gives it to the hook and ends the program.
[[noreturn]] void raiseFatal(std::string_view subjectText, std::uint16_t code);

// The fatal report of a failed read, write or seek on an open file: the
// file's path with " :" and the extended error, and dosError as the code.
[[noreturn]] void raiseDosFailure(platform::FileHandle handle);

}  // namespace cantidex::files
