#include "files/read_counts.h"

namespace cantidex::files {

ReadCounts& readCounts() {
    static ReadCounts counts;
    return counts;
}

}  // namespace cantidex::files
