#pragma once
// What the dump file tells about the machine the program ran on.

#include <cstddef>
#include <string>

namespace cantidex::platform {

struct MachineDescription {
    std::string machineType;   // "PC-AT" for the x86 family, "IBM comp(?)" for others
    unsigned processor = 386;  // shown as 80<n>
    bool coprocessor = true;   // a numeric coprocessor ("8087")
    unsigned systemMajor = 0;  // the operating system's version
    unsigned systemMinor = 0;
};

MachineDescription describeMachine();

// Whether that much memory can be had now: it is mapped and let go again.
bool memoryAvailable(std::size_t bytes);

// Appends bytes to a file, creating it when missing, without denying anyone
// else access to it. Only a regular file of that name is written: a link is
// never followed (so that nothing is written outside the folder), and a
// folder, a device or a pipe is refused. Empty when the bytes were written
// and forced to the disk; otherwise why not ("it is not a regular file", or
// the system's message).
std::string appendToSharedFile(const std::string& path, const std::string& bytes);

}  // namespace cantidex::platform
