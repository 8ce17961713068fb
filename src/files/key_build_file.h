#pragma once
// What a key build holds while it runs: the files it writes (the new key file
// and the temporary run file), the reads and writes it makes of them, and the
// way it ends early. A failure anywhere in a build throws BuildFailure, which
// unwinds it so that the clean-up runs; BUILD turns it into the fatal report.

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/errors.h"
#include "platform/dos_files.h"
#include "platform/dos_errors.h"

namespace cantidex::files::keybuild {

// How a build ends early: the code and subject of its fatal report, and the
// operating-system error of the call that failed, for the report's last line
// (the clean-up that comes first makes calls of its own).
struct BuildFailure {
    std::uint16_t code;
    std::string subject;
    platform::DosErrorState dos;
};

// Ends the build with `code`, the subject being the build's own.
[[noreturn]] void failBuild(std::uint16_t code);

// A failed call gives the operating system's error; a call that worked but
// moved too little (a short read has no error of its own) gives `otherwise`.
[[noreturn]] void failWithDosError(std::uint16_t otherwise);

// A file the build holds open: the new key file or the temporary file. It is
// registered while open so that the end of the program closes it in any case.
struct BuildFile {
    std::string path;
    platform::FileHandle handle = 0;

    bool isOpen() const { return handle != 0; }

    // Creates (or truncates) the file; false when the system refuses.
    bool create();
    void close();
    void closeAndDelete();
};

// Writes at an offset; a failure ends the build with `failure`, or with the
// operating system's error when `failure` is 0.
void putBytes(const BuildFile& file, std::uint64_t offset, std::span<const std::uint8_t> bytes, std::uint16_t failure);

// Reads at an offset; nothing when the call fails, else the bytes read.
std::optional<std::size_t> getBytes(platform::FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer);

// Gives the buffer `size` zeroed elements; a failure to allocate ends the
// build with 8.
template <typename T>
void allocate(std::vector<T>& buffer, std::size_t size) {
    try {
        buffer.assign(size, T{});
    } catch (const std::bad_alloc&) {
        failBuild(errInsufficientMemory);
    }
}

}  // namespace cantidex::files::keybuild
