#pragma once
// The editing of one entry field's text: what every key does to the string,
// the cursor and the visible part. The field handler draws the result and
// reads the keys; this part only edits.

#include <cstdint>
#include <string>

#include "platform/key_codes.h"

namespace cantidex::screen {

using platform::KeyCode;

struct LineEdit {
    std::string text;  // the edit string, in code page 437 bytes; never empty
    std::string kept;  // the text as it was, for undo
    int cursor = 0;    // 0 to text length (the length: after the last character)
    int first = 0;     // the first visible position
    int width = 1;     // the visible width
    int result = 0;    // the field to go to; the field's own number while editing
    bool changed = false;
    bool upperCase = false;
    bool numeric = false;
    bool autoAdvance = false;

    int length() const { return static_cast<int>(text.size()); }
};

// Starts editing `text` (an empty text becomes one space) shown `width`
// cells wide in field number `field`.
LineEdit startLineEdit(std::string text, int width, int field, bool upperCase, bool numeric, bool autoAdvance);

// Moves the visible part so that the cursor is in it.
void scrollToCursor(LineEdit& edit);

// The visible part of the text, padded with spaces to the width.
std::string visibleText(const LineEdit& edit);

// What a key did that the field must show besides the text.
struct EditEffect {
    bool beep = false;
    bool insertToggled = false;
};

// Applies one key. `insertMode` is the program-wide insert mode (Ins
// toggles it). The edit ends when `result` is no longer the field's number.
EditEffect editKey(LineEdit& edit, KeyCode key, std::uint8_t& insertMode);

}  // namespace cantidex::screen
