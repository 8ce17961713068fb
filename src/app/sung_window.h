#pragma once
// The window the title browse opens on F5: the days the hymn under the bar
// was sung, newest first, each with its service's occasion, by the service
// log beside the hymnals; the same hymn sung from another hymnal or under
// another title counts, as the concordance joins them.

#include <cstdint>
#include <span>

namespace cantidex::app {

// Opens the window over the current screen for the hymn of hymnal `hymnal`
// titled `title` (code page 437, as the browse shows it), waits until the
// user leaves it (Esc, Enter, Ctrl-Esc), and closes it again, putting back
// every cell beneath it and its shadow. The log and the hymnals are only
// read (the log beside a tool that may be changing it; a missing log has
// sung nothing); each hymnal's position and record buffer are as they were.
void showHymnSung(int hymnal, std::span<const std::uint8_t> title);

}  // namespace cantidex::app
