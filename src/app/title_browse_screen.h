#pragma once
// The screen of the title browse: a 25 x 65 window in bright white on blue
// with the hymnal's heading on row 2, the locator on row 4, the list of
// fifteen titles with its selection bar, and the keys beneath. Fields: 1 and
// 2 the stops beside the locator, 3 the list.

#include "screen/descriptors.h"
#include "screen/screen_definition.h"

namespace cantidex::app::browse {

// Descriptor ids the browse's procedure binds: the row of the bar, and the
// field before the list.
inline constexpr screen::DescriptorId barRowId = 1;
inline constexpr screen::DescriptorId listBackId = 2;

// The list field.
inline constexpr int listField = 3;

// Hymnal n's browse (1 to 7): its heading and the paint behind it differ.
const screen::ScreenDefinition& browseScreen(int hymnal);

// The text slot of the locator (row 4, column 13, 50 cells).
const screen::Element& locatorSlot(int hymnal);

// The text slot of the title on each row of the list.
const screen::Element& listRowSlot(int hymnal);

}  // namespace cantidex::app::browse
