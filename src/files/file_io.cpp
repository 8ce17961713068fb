#include "files/file_io.h"

#include <algorithm>

#include "files/errors.h"

namespace cantidex::files {

namespace {

// The one file whose writes are being held, if any: a change gathers the
// writes of one data file at a time.
struct Holding {
    platform::FileHandle handle = 0;
    std::vector<HeldWrite>* held = nullptr;
};
Holding holding;

bool isHeld(platform::FileHandle handle) { return holding.held != nullptr && holding.handle == handle; }

}  // namespace

std::size_t readAt(platform::FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    const auto got = platform::dosReadAt(handle, offset, buffer);
    if (!got) raiseDosFailure(handle);
    return isHeld(handle) ? layWritesOver(*holding.held, offset, buffer, *got) : *got;
}

std::size_t layWritesOver(std::span<const HeldWrite> writes, std::uint64_t offset, std::span<std::uint8_t> buffer,
                          std::size_t got) {
    const std::uint64_t end = offset + buffer.size();
    for (const HeldWrite& write : writes) {
        const std::uint64_t writeEnd = write.offset + write.bytes.size();
        if (writeEnd <= offset || write.offset >= end) continue;
        const std::uint64_t from = std::max(offset, write.offset);
        const std::uint64_t to = std::min(end, writeEnd);
        if (from - offset > got) std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.begin() + static_cast<std::ptrdiff_t>(from - offset), 0);
        std::copy(write.bytes.begin() + static_cast<std::ptrdiff_t>(from - write.offset),
                  write.bytes.begin() + static_cast<std::ptrdiff_t>(to - write.offset),
                  buffer.begin() + static_cast<std::ptrdiff_t>(from - offset));
        got = std::max<std::size_t>(got, static_cast<std::size_t>(to - offset));
    }
    return got;
}

void writeAt(platform::FileHandle handle, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (isHeld(handle)) {
        holding.held->push_back({offset, {bytes.begin(), bytes.end()}});
        return;
    }
    if (!platform::dosWriteAt(handle, offset, bytes)) raiseDosFailure(handle);
}

std::uint64_t fileLength(platform::FileHandle handle) {
    const auto end = platform::dosFileLength(handle);
    if (!end) raiseDosFailure(handle);
    std::uint64_t length = *end;
    if (isHeld(handle))
        for (const HeldWrite& write : *holding.held) length = std::max<std::uint64_t>(length, write.offset + write.bytes.size());
    return length;
}

HoldWrites::HoldWrites(platform::FileHandle handle, std::vector<HeldWrite>& held) { holding = {handle, &held}; }

HoldWrites::~HoldWrites() { holding = {}; }

}  // namespace cantidex::files
