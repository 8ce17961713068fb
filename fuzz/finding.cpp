#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

namespace cantidex::fuzz {

void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

}  // namespace cantidex::fuzz
