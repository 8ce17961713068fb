#pragma once
// The dump file: every fatal error appends its report, a description of the
// machine and the list of open files to VORANTE.DMP in the current folder.

#include <string>

#include "files/errors.h"
#include "platform/machine.h"

namespace cantidex::screen {

inline constexpr std::string_view dumpFileName = "VORANTE.DMP";

// The block one fatal error appends: the four report lines, the machine and
// system lines, the open files and a closing line of 19 hyphens, each line
// ended by carriage return and line feed.
std::string dumpBlock(const files::FatalReport& report, const platform::MachineDescription& machine);

// Appends the block to the dump file, a regular file of the folder and
// never what a link at its name leads to. Empty when it was written;
// otherwise a line that says why not, for the report the terminal is left
// with ("VORANTE.DMP NOT WRITTEN: IT IS NOT A REGULAR FILE").
std::string appendToDumpFile(const files::FatalReport& report);

}  // namespace cantidex::screen
