#pragma once
// Positioned reads and writes on an open file. A failure of the operating
// system's call ends the program with the DOS failure report; a short read
// is returned for the caller to judge.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos_files.h"

namespace cantidex::files {

std::size_t readAt(platform::FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer);
void writeAt(platform::FileHandle handle, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// The length of the file (seeks to its end).
std::uint64_t fileLength(platform::FileHandle handle);

}  // namespace cantidex::files
