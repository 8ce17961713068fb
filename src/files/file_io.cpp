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

namespace {

std::uint64_t endOf(const HeldWrite& write) { return write.offset + write.bytes.size(); }

// The first of the merged writes that ends after `offset`.
auto firstEndingAfter(auto begin, auto end, std::uint64_t offset) {
    return std::partition_point(begin, end, [offset](const HeldWrite& write) { return endOf(write) <= offset; });
}

}  // namespace

void layWriteInto(std::vector<HeldWrite>& merged, const HeldWrite& write) {
    if (write.bytes.empty()) return;
    const auto first = firstEndingAfter(merged.begin(), merged.end(), write.offset);
    auto last = first;
    while (last != merged.end() && last->offset < endOf(write)) ++last;
    // The one write that takes the place of those it meets: what they hold
    // before it and after it, around its own bytes.
    HeldWrite joined{write.offset, {}};
    if (first != last && first->offset < write.offset) {
        joined.offset = first->offset;
        joined.bytes.assign(first->bytes.begin(), first->bytes.begin() + static_cast<std::ptrdiff_t>(write.offset - first->offset));
    }
    joined.bytes.insert(joined.bytes.end(), write.bytes.begin(), write.bytes.end());
    if (first != last && endOf(*(last - 1)) > endOf(write)) {
        const HeldWrite& tail = *(last - 1);
        joined.bytes.insert(joined.bytes.end(), tail.bytes.begin() + static_cast<std::ptrdiff_t>(endOf(write) - tail.offset), tail.bytes.end());
    }
    merged.insert(merged.erase(first, last), std::move(joined));
}

std::size_t layMergedWritesOver(std::span<const HeldWrite> merged, std::uint64_t offset, std::span<std::uint8_t> buffer,
                                std::size_t got) {
    const auto first = firstEndingAfter(merged.begin(), merged.end(), offset);
    const auto last = std::partition_point(first, merged.end(), [&](const HeldWrite& write) { return write.offset < offset + buffer.size(); });
    return layWritesOver(std::span(first, last), offset, buffer, got);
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
