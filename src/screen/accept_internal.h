#pragma once
// What the parts of the accept loop share among themselves and show to no
// one else: the values descriptors name, the highlight of an element, the
// area last worked on, and the handler of each kind of field. Only the
// accept*.cpp files include it; everyone else goes through accept.h.

#include <cstdint>
#include <optional>
#include <string>

#include "screen/screens.h"

namespace cantidex::screen::detail {

// A value a descriptor names, as text: a constant's text or a variable's value.
std::string valueText(const OpenScreen& s, DescriptorId id);

// A value a descriptor names, as a number: a variable's number, or the
// digits a constant begins with (after leading spaces); none otherwise.
std::optional<std::int32_t> valueNumber(const OpenScreen& s, DescriptorId id);

// The colour an element is highlighted in while it is being accepted.
std::uint8_t highlightOf(const OpenScreen& s, int element);

// Records the area the user is working in (the help and the windows use it).
void setLastArea(const ScreenArea& area);

// The handlers of the fields, one for each kind. Each takes the number of
// the current field of screen `s` and returns the field to go to: less
// than it backwards, more than it forwards.
int entryField(OpenScreen& s, int current);
int pauseField(OpenScreen& s, int current);
int listField(OpenScreen& s, int current);
int menuField(OpenScreen& s, int current);

}  // namespace cantidex::screen::detail
