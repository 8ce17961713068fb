#pragma once
// The window the title browse opens on F2: for the title under the bar,
// every hymnal holding an equal title, with the hymn's HYMNBOOK reference,
// one line a hymn; Enter on a line chooses that hymn.

#include <cstdint>
#include <optional>
#include <span>

#include "hymnal/title_holdings.h"

namespace cantidex::app {

// Opens the window over the current screen for `title` (code page 437, as
// the browse shows it), waits until the user chooses a line (Enter or
// Ctrl-Enter) or leaves (Esc or Ctrl-Esc), and closes it again, putting
// back every cell beneath it and its shadow. The hymnals are only read;
// each one's position and record buffer are as they were. nullopt when the
// user left without a choice.
std::optional<hymnal::TitleHolding> chooseTitleHolding(std::span<const std::uint8_t> title);

}  // namespace cantidex::app
