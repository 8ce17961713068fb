#pragma once
// What the parts of the screen model share among themselves and show to no
// one else: the reading of omitted arguments, fitting a value to its cells,
// and the instances an element is drawn at. Only the screens_*.cpp
// files that implement screens.h include it; everyone else goes through
// screens.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screens.h"

namespace cantidex::screen::detail {

// An argument left out: -1, or 0xFFFF as a 16-bit argument arrives.
inline bool omittedArg(int value) { return value == omitted || value == 0xFFFF; }

// A text cut at 255 characters, then cut or padded with spaces to width.
std::string fitted(std::string_view text, int width);

// How many times an element is drawn: the instances of its group, 1 without one.
int instancesOf(const OpenScreen& screen, int number);

}  // namespace cantidex::screen::detail
