#pragma once
// Repair of a data file from its records: the slots are counted from the
// file's length, the header's counters (slots, deleted records, highest and
// lowest live record) are recounted from the status bytes, and the chain of
// deleted records is made anew when it does not hold exactly the deleted
// records. The records themselves are never changed. The key files are
// derived from the data file and are rebuilt by the caller afterwards.

#include <cstdint>

#include "files/data_file.h"

namespace cantidex::files {

struct RepairOutcome {
    std::uint32_t slots = 0;
    std::uint32_t live = 0;
    std::uint32_t deleted = 0;
    bool headerRewritten = false;  // a counter was wrong
    bool chainRebuilt = false;     // the deleted chain was wrong
    std::uint32_t bytesCut = 0;    // a slot cut short at the end of the file
};

// Repairs the open data file (open for writing, its header in the control
// block) and forces it to the disk.
RepairOutcome REPAIR(FileControlBlock& file);

}  // namespace cantidex::files
