#pragma once
// A record file for a benchmark to start from, written straight into its
// slots as a long run of additions would leave it, without their journal.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "files/data_file.h"
#include "files/open_close.h"

namespace cantidex::bench {

// Creates the file and writes `count` records into its slots one after
// another, each as `fill(i)` leaves the file's record buffer, then the
// header that counts them. The file stays open, its keys not built.
inline void writeSlotBySlot(files::FileControlBlock& file, std::size_t count, const std::function<void(std::size_t)>& fill) {
    files::CREATE(file);
    for (std::size_t i = 0; i < count; ++i) {
        fill(i);
        file.currentPrefix = {files::recAdded, 0};
        files::writeRecord(file, 0);
    }
    file.header.highestLive = static_cast<std::uint32_t>(count);
    file.header.lowestLive = count > 0 ? 1 : 0;
    files::writeHeader(file);
}

}  // namespace cantidex::bench
