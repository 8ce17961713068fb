#pragma once
// Opening, creating and closing declared files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/data_file.h"
#include "files/errors.h"

namespace cantidex::files {

// How an opening ends when it fails, and whether it opens the key files.
enum class OpenKind : std::uint8_t {
    explicitOpen,  // the program's OPEN: most failures are returned
    implicit,      // a record operation on a closed file: every failure is fatal
    rebuild,       // a key rebuild on a closed file: fatal failures, no key files
};

// Opens the file; leaves 0, 67 (open read-only) or a failure code in
// errorCode and returns it. A returned failure leaves the file closed.
std::uint16_t OPEN(FileControlBlock& file);

// Opens the file as the kind says. A failure of an implicit or rebuilding
// opening ends the program with the code and the data file's path, or the
// operation text when there is no path yet.
std::uint16_t openFile(FileControlBlock& file, OpenKind kind, std::string_view operationText = subject::open);

// Creates the file anew, empty, with its key files and memo file, then opens
// it explicitly; returns errorCode.
std::uint16_t CREATE(FileControlBlock& file);

// Closes the file with its memo and key files; 0, or 37 when it is not open.
// A journal that could not be settled or removed is kept for the next
// opening and told in closingFailures() (open_files.h).
std::uint16_t CLOSE(FileControlBlock& file);

// Closes whatever the file holds open, whether its opening finished or was
// cut short, and leaves it closed.
void releaseFile(FileControlBlock& file);

// Closes every registered file; the end of the program calls it.
void closeAll();

// Opens the key file of one key in the data file's access mode: 0, 46 when
// it is missing, 38 when its header is not one of this key, 51, or the
// operating system's error.
std::uint16_t openKeyFile(FileControlBlock& file, KeyState& key);

// The files a killed key build left beside the open file's key files (the
// new key file and the sort's run file, file_names.h), and a killed rewrite
// of the data file beside it (HYMNS1.DAT.NEW), that are there now,
// whatever they are (a link is there too), and that no build of this
// program has open. An opening for changes removes them; verify names them.
std::vector<std::string> leftoverBuildFiles(const FileControlBlock& file);

}  // namespace cantidex::files
