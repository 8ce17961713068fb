#pragma once
// Positioned reads and writes on an open file, over the file services'
// positioned transfers. A failure of the operating system's call ends the
// program with the DOS failure report; a short read is returned for the
// caller to judge.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dos_files.h"

namespace cantidex::files {

std::size_t readAt(platform::FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer);
void writeAt(platform::FileHandle handle, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// The length of the file.
std::uint64_t fileLength(platform::FileHandle handle);

// One write kept back instead of made: where it goes and what it writes.
struct HeldWrite {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// Lays writes, in order, over `got` bytes read at `offset` into `buffer`; a
// write past what was read lengthens it (zeros in a gap). The bytes the
// buffer then holds.
std::size_t layWritesOver(std::span<const HeldWrite> writes, std::uint64_t offset, std::span<std::uint8_t> buffer,
                          std::size_t got);

// Writes kept merged: in the order of their offsets, none overlapping
// another. Laying a write into them puts its bytes in place of what they
// held there, as making it after them would.
void layWriteInto(std::vector<HeldWrite>& merged, const HeldWrite& write);
// layWritesOver for merged writes: only those that meet the buffer are
// looked at, found by halving.
std::size_t layMergedWritesOver(std::span<const HeldWrite> merged, std::uint64_t offset, std::span<std::uint8_t> buffer,
                                std::size_t got);

// While it lives, the writes to one file are kept in `held` instead of made,
// and reads and the length of that file see them as if they had been made.
// A change is gathered this way so that it can be recorded in full before
// the first of its bytes reaches the file.
class HoldWrites {
public:
    HoldWrites(platform::FileHandle handle, std::vector<HeldWrite>& held);
    ~HoldWrites();
    HoldWrites(const HoldWrites&) = delete;
    HoldWrites& operator=(const HoldWrites&) = delete;
};

}  // namespace cantidex::files
