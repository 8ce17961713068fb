#pragma once
// The screen of the hymn update form: a 21 x 71 window in bright white on
// red with the thirteen fields of the hymn, the request message under the
// heading, and the stop and confirmation fields that the form's logic acts
// on. Fields: 1 a stop field, 2 to 14 the hymn's fields in record order,
// 15 a stop field (the write), 16 the confirmation of a delete.

#include "screen/descriptors.h"
#include "screen/screen_definition.h"

namespace cantidex::app::form {

// Field numbers.
inline constexpr int firstStopField = 1;
inline constexpr int titleField = 2;
inline constexpr int lastEntryField = 14;
inline constexpr int writeField = 15;
inline constexpr int confirmField = 16;
inline constexpr int formFieldCount = 16;

// Descriptor ids the form's procedure binds: the picture of the entry
// fields, the thirteen hymn fields (ids 2 to 14, the same as their field
// numbers), and the empty prompt of the confirmation field.
inline constexpr screen::DescriptorId textPictureId = 1;
inline constexpr screen::DescriptorId firstHymnFieldId = 2;
inline constexpr screen::DescriptorId emptyPromptId = 15;

// Hymnal 1 highlights the field being edited in the reverse of its colour;
// the other six in black on light grey.
const screen::ScreenDefinition& formScreen(int hymnal);

// The text slot of the request message (row 3, column 22, 30 cells).
const screen::Element& messageSlot(int hymnal);

}  // namespace cantidex::app::form
