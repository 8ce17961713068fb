#pragma once
// How much the reading takes from the disk: key nodes read (the root, held
// in memory, and nodes found in a key's node cache cost nothing) and records
// read. Tests compare them with what an operation should cost; the program
// never looks at them, and keeping them costs an increment a read.

#include <cstdint>

namespace cantidex::files {

struct ReadCounts {
    std::uint64_t nodeReads = 0;
    std::uint64_t recordReads = 0;
};

// The counts since the start, or since they were last set to {}.
ReadCounts& readCounts();

}  // namespace cantidex::files
