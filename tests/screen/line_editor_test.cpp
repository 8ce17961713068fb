/*
 * Exercises the one-line field editor as plain data, with no screen or keyboard. A test starts a
 * LineEdit from a text, feeds it key codes through the Editing helper, and then checks text,
 * cursor, beeps and result. The result tells the caller where to go: the field's own number means
 * stay, one less means back, one more means onward. The text keeps its length throughout, so
 * typing and deleting work against the blanks at its end.
 */
#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

namespace cantidex::screen {
namespace {

using namespace platform;

// Any number with neighbours on both sides would do, as the tests compare the result with field -
// 1 and field + 1.
constexpr int field = 5;

// Holds what the caller of the editor must keep between keys: the edit itself and the insert
// switch, which editKey changes by reference.
struct Editing {
    LineEdit edit;
    std::uint8_t insert = 0;
    int beeps = 0;

    // A negative width makes the window as wide as the text. Note the order of the flags:
    // autoAdvance comes first here but last in startLineEdit.
    explicit Editing(std::string text, int width = -1, bool autoAdvance = false, bool upper = false, bool numeric = false)
        : edit(startLineEdit(text, width < 0 ? static_cast<int>(text.size()) : width, field, upper, numeric, autoAdvance)) {}

    // Scrolls before a key, not after it, so a test that looks at the visible part must call
    // scrollToCursor once more. Keys are still fed after the result has changed.
    Editing& press(std::initializer_list<KeyCode> keys) {
        for (const KeyCode k : keys) {
            scrollToCursor(edit);
            if (editKey(edit, k, insert).beep) ++beeps;
        }
        return *this;
    }
    Editing& type(std::string_view text) {
        // Goes through unsigned char so that a character above 127 does not become a negative
        // number on its way to a key code.
        for (const char c : text) press({static_cast<KeyCode>(static_cast<unsigned char>(c))});
        return *this;
    }
};

TEST(LineEditor, OvertypeReplacesAndInsertShiftsRight) {
    Editing over("abcdef");
    over.type("XY");
    EXPECT_EQ(over.edit.text, "XYcdef");
    EXPECT_EQ(over.edit.cursor, 2);
    EXPECT_TRUE(over.edit.changed);

    Editing ins("abc   ");
    ins.insert = 1;
    // Two of the three blanks at the end fall off to make room for X and Y.
    ins.type("XY");
    EXPECT_EQ(ins.edit.text, "XYabc ");
    EXPECT_EQ(ins.beeps, 0);
}

TEST(LineEditor, InsertIntoAFullFieldBeepsAndChangesNothing) {
    // With no blank in the last position, nothing can be pushed out, so the key is refused.
    const std::string full(50, 'h');
    Editing e(full);
    e.insert = 1;
    e.type("x");
    EXPECT_EQ(e.beeps, 1);
    EXPECT_EQ(e.edit.text, full);
    EXPECT_EQ(e.edit.cursor, 0);
    EXPECT_FALSE(e.edit.changed);
}

TEST(LineEditor, EscFirstUndoesTheTypingThenGoesBack) {
    Editing e("Amazing Grace");
    e.type("Xy");
    e.press({keyEsc});
    EXPECT_EQ(e.edit.text, "Amazing Grace");
    EXPECT_EQ(e.edit.cursor, 0);
    EXPECT_EQ(e.edit.result, field);  // stays
    // The text is back to its start, so this second Esc has nothing to undo and leaves the field.
    e.press({keyEsc});
    EXPECT_EQ(e.edit.result, field - 1);
}

TEST(LineEditor, UpUndoesTheTypingAndGoesBackAtOnce) {
    Editing e("Amazing Grace");
    e.type("Xy").press({keyUp});
    EXPECT_EQ(e.edit.text, "Amazing Grace");
    EXPECT_EQ(e.edit.result, field - 1);
}

TEST(LineEditor, EnterAndDownComplete) {
    for (const KeyCode k : {KeyCode{keyEnter}, KeyCode{keyDown}}) {
        Editing e("abc");
        e.press({k});
        EXPECT_EQ(e.edit.result, field + 1);
    }
}

TEST(LineEditor, AutoAdvanceCompletesAtTheEndOtherwiseRightBeeps) {
    Editing advancing("ab", -1, true);
    // From 0 to 1 the cursor is still inside "ab"; the next Right reaches the end and completes
    // the field.
    advancing.press({keyRight});
    EXPECT_EQ(advancing.edit.result, field);
    advancing.press({keyRight});
    EXPECT_EQ(advancing.edit.result, field + 1);

    Editing plain("ab");
    // Without auto-advance the cursor may rest at 2, just past the last character; a third Right
    // has nowhere to go.
    plain.press({keyRight, keyRight});
    EXPECT_EQ(plain.beeps, 0);
    plain.press({keyRight});
    EXPECT_EQ(plain.beeps, 1);
    EXPECT_EQ(plain.edit.result, field);

    Editing typed("ab", -1, true);
    typed.type("xy");  // the last character typed moves past the end
    EXPECT_EQ(typed.edit.text, "xy");
    EXPECT_EQ(typed.edit.result, field + 1);
}

TEST(LineEditor, CursorMovementKeys) {
    struct Case {
        std::vector<KeyCode> keys;
        int cursor;
        int beeps;
    };
    const std::string text = "Holy holy holy      ";  // 20 characters
    // Each case gives the keys, the final cursor and the beeps. Tab stops lie 8 apart: 0, 8, 16,
    // then the end at 20. From 17, Shift-Tab goes back to 16, and from 9 to 8.
    const std::vector<Case> cases = {
        {{keyLeft}, 0, 1},
        {{keyRight, keyRight, keyLeft}, 1, 0},
        {{keyTab}, 8, 0},
        {{keyTab, keyTab}, 16, 0},
        {{keyTab, keyTab, keyTab}, 20, 0},         // past the end: the end
        {{keyTab, keyTab, keyTab, keyTab}, 20, 1},
        {{keyShiftTab}, 0, 1},
        {{keyTab, keyTab, keyRight, keyShiftTab}, 16, 0},
        {{keyTab, keyRight, keyShiftTab}, 8, 0},
        {{keyTab, keyShiftTab}, 0, 0},
        {{keyEnd}, 14, 0},                       // after the last non-blank
        {{keyEnd, keyLeft, keyHome}, 0, 0},
    };
    for (const auto& c : cases) {
        Editing e(text);
        for (const KeyCode k : c.keys) e.press({k});
        EXPECT_EQ(e.edit.cursor, c.cursor) << "case with " << c.keys.size() << " keys ending 0x" << std::hex << c.keys.back();
        EXPECT_EQ(e.beeps, c.beeps) << "case ending 0x" << std::hex << c.keys.back();
    }
}

TEST(LineEditor, HomeAndEndInAFieldWiderThanItsWindow) {
    Editing e(std::string(30, 'a'), 10);  // only 10 of 30 visible
    e.press({keyEnd});
    EXPECT_EQ(e.edit.cursor, 9);  // the last visible position first
    e.press({keyEnd});
    EXPECT_EQ(e.edit.cursor, 30);  // then the end of the text
    scrollToCursor(e.edit);
    // At cursor 30 the window shows the last ten characters, so it starts at 30 - 10 = 20.
    EXPECT_EQ(e.edit.first, 20);
    EXPECT_EQ(visibleText(e.edit), std::string(10, 'a'));
    // The cursor goes to 28, still inside the window from 20, so the first Home stops at 20 and
    // the second goes to 0.
    e.press({keyLeft, keyLeft});
    scrollToCursor(e.edit);
    e.press({keyHome});
    EXPECT_EQ(e.edit.cursor, e.edit.first);  // first the start of the visible part
    e.press({keyHome});
    EXPECT_EQ(e.edit.cursor, 0);
}

TEST(LineEditor, DeletingKeys) {
    struct Case {
        std::uint8_t insert;
        std::vector<KeyCode> keys;
        std::string text;
        int beeps;
    };
    // Backspace depends on the mode: overtype leaves a blank in place, insert pulls the rest left.
    // Ctrl-End blanks from the cursor on, and PrtSc pushes a blank in at the cursor, which needs a
    // blank at the end to drop.
    const std::vector<Case> cases = {
        {0, {keyRight, keyRight, keyBackspace}, "a cdef", 0},
        {1, {keyRight, keyRight, keyBackspace}, "acdef ", 0},
        {0, {keyBackspace}, "abcdef", 0},                    // at the start: nothing
        {0, {keyRight, keyDel}, "acdef ", 0},
        {0, {keyEnd, keyEnd, keyDel}, "abcdef", 1},          // at the end
        {0, {keyCtrlHome}, "      ", 0},
        {0, {keyRight, keyRight, keyCtrlEnd}, "ab    ", 0},
        {0, {keyRight, keyPrtSc}, "abcdef", 1},              // no room: the last is not blank
    };
    for (const auto& c : cases) {
        Editing e("abcdef");
        e.insert = c.insert;
        for (const KeyCode k : c.keys) e.press({k});
        EXPECT_EQ(e.edit.text, c.text) << "ending 0x" << std::hex << c.keys.back();
        EXPECT_EQ(e.beeps, c.beeps) << "ending 0x" << std::hex << c.keys.back();
    }
    Editing room("abc ");
    room.press({keyRight, keyPrtSc});
    EXPECT_EQ(room.edit.text, "a bc");
    EXPECT_TRUE(room.edit.changed);
}

TEST(LineEditor, InsToggles) {
    Editing e("abc");
    e.press({keyIns});
    EXPECT_EQ(e.insert, 1);
    e.press({keyIns});
    EXPECT_EQ(e.insert, 0);
}

TEST(LineEditor, UpperCaseNumericAndTheCaseKey) {
    Editing upper("abc", -1, false, true);
    // The starting text is raised to capitals as well, before a key is pressed.
    EXPECT_EQ(upper.edit.text, "ABC");
    // In an upper-case field the case key is refused with a beep.
    upper.type("x").press({keyCtrlBackslash});
    EXPECT_EQ(upper.edit.text, "XBC");
    EXPECT_EQ(upper.beeps, 1);

    Editing lower("abc");
    // The case key flips the letter under the cursor and steps right, so two presses change a and
    // b.
    lower.press({keyCtrlBackslash, keyCtrlBackslash});
    EXPECT_EQ(lower.edit.text, "ABc");
    EXPECT_EQ(lower.edit.cursor, 2);

    Editing number("    ", -1, false, false, true);
    // The letter a is refused with a beep, while the minus sign and e are accepted.
    number.type("1a-e");
    EXPECT_EQ(number.edit.text, "1-e ");
    EXPECT_EQ(number.beeps, 1);

    Editing keypad("   ");
    keypad.press({keyGreyPlus, keyGreyMinus, keyShiftSpace});
    EXPECT_EQ(keypad.edit.text, "+- ");
}

TEST(LineEditor, KeysWithoutMeaningBeep) {
    Editing e("abc");
    e.press({keyF1, keyPgUp, keyCtrlEnter, ctrlKey('A')});
    EXPECT_EQ(e.beeps, 4);
    EXPECT_EQ(e.edit.text, "abc");
    EXPECT_EQ(e.edit.result, field);
}

TEST(LineEditor, TheVisiblePartFollowsTheCursor) {
    Editing e("abcdefghij", 4);
    e.press({keyRight, keyRight, keyRight, keyRight, keyRight});
    scrollToCursor(e.edit);
    // Five steps put the cursor at 5; a window of 4 with the cursor in its last place starts at 5
    // - 4 + 1 = 2.
    EXPECT_EQ(e.edit.first, 2);
    EXPECT_EQ(visibleText(e.edit), "cdef");
    Editing whole("abcd");
    whole.press({keyEnd, keyEnd});
    scrollToCursor(whole.edit);
    EXPECT_EQ(whole.edit.cursor, 4);
    EXPECT_EQ(whole.edit.first, 0);  // at the end the whole text stays in view
}

}  // namespace
}  // namespace cantidex::screen
