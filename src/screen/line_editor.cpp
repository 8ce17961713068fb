#include "screen/line_editor.h"

#include <algorithm>

namespace cantidex::screen {

using namespace platform;

namespace {

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

bool numericCharacter(KeyCode k) { return (k >= '0' && k <= '9') || k == '.' || k == '-' || k == 'e' || k == 'E'; }

bool lastIsSpace(const LineEdit& e) { return e.text.back() == ' '; }

// The rest of the text from `at` moves one place right; the last
// character falls off.
void openGap(LineEdit& e, int at) {
    std::copy_backward(e.text.begin() + at, e.text.end() - 1, e.text.end());
}

// The rest of the text after `at` moves one place left over it; a space
// enters at the end.
void closeGap(LineEdit& e, int at) {
    std::copy(e.text.begin() + at + 1, e.text.end(), e.text.begin() + at);
    e.text.back() = ' ';
}

EditEffect moveRight(LineEdit& e) {
    if (e.cursor >= e.length()) return {true, false};
    ++e.cursor;
    if (e.autoAdvance && e.cursor == e.length()) ++e.result;
    return {};
}

void undo(LineEdit& e) {
    if (!e.changed) --e.result;
    e.text = e.kept;
    e.changed = false;
    e.cursor = 0;
}

EditEffect typeCharacter(LineEdit& e, KeyCode key, bool insert) {
    char c = static_cast<char>(key);
    if (e.upperCase) c = toUpper(c);
    if (e.numeric && !numericCharacter(static_cast<unsigned char>(c))) return {true, false};
    if (e.cursor < e.length()) {
        if (insert) {
            if (!lastIsSpace(e)) return {true, false};
            openGap(e, e.cursor);
        }
        e.text[static_cast<std::size_t>(e.cursor)] = c;
        e.changed = true;
    }
    return moveRight(e);
}

constexpr EditEffect refused{true, false};

// A key's handler: what it does to the edit and to the program-wide insert mode.
using KeyHandler = EditEffect (*)(LineEdit& e, std::uint8_t& insertMode);

// --- Leaving the field.

// Esc: the text as it was; back to the field before unless something was typed.
EditEffect undoOrGoBack(LineEdit& e, std::uint8_t&) {
    undo(e);
    return {};
}

// Up: the text as it was, and back to the field before.
EditEffect undoAndGoBack(LineEdit& e, std::uint8_t&) {
    e.changed = false;
    undo(e);
    return {};
}

// Enter and Down: on to the next field.
EditEffect goForward(LineEdit& e, std::uint8_t&) {
    ++e.result;
    return {};
}

// --- Movement.

// Tab: to the next tab stop (every 8 places), or the end of the text.
EditEffect tabRight(LineEdit& e, std::uint8_t&) {
    const int L = e.length();
    int& p = e.cursor;
    if (p == L) return refused;
    const int next = (p / 8 + 1) * 8;
    if (next >= L) {
        p = L;
        if (e.autoAdvance) ++e.result;
    } else {
        p = next;
    }
    return {};
}

// Shift-Tab: to the tab stop before.
EditEffect tabLeft(LineEdit& e, std::uint8_t&) {
    int& p = e.cursor;
    if (p == 0) return refused;
    p = p <= 8 ? 0 : (p - 1) / 8 * 8;
    return {};
}

EditEffect left(LineEdit& e, std::uint8_t&) {
    if (e.cursor == 0) return refused;
    --e.cursor;
    return {};
}

EditEffect right(LineEdit& e, std::uint8_t&) { return moveRight(e); }

// Home: to the first visible place, and from there to the start.
EditEffect home(LineEdit& e, std::uint8_t&) {
    e.cursor = e.cursor != e.first ? e.first : 0;
    return {};
}

// End: to the last visible place, and from there after the last character;
// after the last character at once when that is visible.
EditEffect end(LineEdit& e, std::uint8_t&) {
    const auto last = e.text.find_last_not_of(' ');
    const int q = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
    const int lastVisible = e.first + e.width - 1;
    e.cursor = (e.cursor == lastVisible || q < lastVisible) ? q : lastVisible;
    return {};
}

// --- Deletion.

// Backspace: the character before the cursor goes (closing up in insert
// mode, leaving a space in overtype).
EditEffect backspace(LineEdit& e, std::uint8_t& insertMode) {
    int& p = e.cursor;
    if (p == 0) return {};
    --p;
    if (insertMode != 0) {
        closeGap(e, p);
    } else {
        e.text[static_cast<std::size_t>(p)] = ' ';
    }
    e.changed = true;
    return {};
}

// Del: the character under the cursor goes, the rest closing up.
EditEffect deleteCharacter(LineEdit& e, std::uint8_t&) {
    if (e.cursor == e.length()) return refused;
    closeGap(e, e.cursor);
    e.changed = true;
    return {};
}

// Ctrl-Home: the whole text blank, the cursor at the start.
EditEffect clearAll(LineEdit& e, std::uint8_t&) {
    std::fill(e.text.begin(), e.text.end(), ' ');
    e.cursor = 0;
    e.changed = true;
    return {};
}

// Ctrl-End: blank from the cursor to the end.
EditEffect clearToEnd(LineEdit& e, std::uint8_t&) {
    std::fill(e.text.begin() + e.cursor, e.text.end(), ' ');
    e.changed = true;
    return {};
}

// --- Insertion and case.

// PrtSc: a space opens under the cursor when the last character is a space.
EditEffect insertSpace(LineEdit& e, std::uint8_t&) {
    const int p = e.cursor;
    if (p == e.length() || !lastIsSpace(e)) return refused;
    openGap(e, p);
    e.text[static_cast<std::size_t>(p)] = ' ';
    e.changed = true;
    return {};
}

// Ins: insert mode on or off, for every field.
EditEffect toggleInsert(LineEdit&, std::uint8_t& insertMode) {
    insertMode = insertMode != 0 ? 0 : 1;
    return {false, true};
}

// Ctrl-\: the character under the cursor changes case, and the cursor moves on.
EditEffect flipCase(LineEdit& e, std::uint8_t&) {
    if (e.upperCase) return refused;
    if (e.cursor < e.length()) {
        // The case change alone does not count as typing: Esc after it
        // undoes it and goes back at once.
        char& c = e.text[static_cast<std::size_t>(e.cursor)];
        c = isLower(c) ? toUpper(c) : toLower(c);
    }
    return moveRight(e);
}

struct EditKey {
    KeyCode key;
    KeyHandler handle;
};

// Every key the editor takes besides the characters; any other is refused.
constexpr EditKey editKeys[] = {
    {keyEsc, undoOrGoBack},        {keyUp, undoAndGoBack},      {keyEnter, goForward},      {keyDown, goForward},
    {keyTab, tabRight},            {keyShiftTab, tabLeft},      {keyLeft, left},            {keyRight, right},
    {keyHome, home},               {keyEnd, end},               {keyBackspace, backspace},  {keyDel, deleteCharacter},
    {keyCtrlHome, clearAll},       {keyCtrlEnd, clearToEnd},    {keyPrtSc, insertSpace},    {keyIns, toggleInsert},
    {keyCtrlBackslash, flipCase},
};

}  // namespace

LineEdit startLineEdit(std::string text, int width, int field, bool upperCase, bool numeric, bool autoAdvance) {
    LineEdit e;
    e.text = text.empty() ? std::string(" ") : std::move(text);
    e.kept = e.text;
    e.width = std::clamp(width, 1, e.length());
    e.result = field;
    e.upperCase = upperCase;
    e.numeric = numeric;
    e.autoAdvance = autoAdvance;
    if (upperCase) std::transform(e.text.begin(), e.text.end(), e.text.begin(), toUpper);
    return e;
}

void scrollToCursor(LineEdit& e) {
    if (e.cursor <= e.first) {
        e.first = e.cursor;
    } else if (e.first + e.width <= e.cursor) {
        e.first = e.cursor - (e.width - 1);
    }
    if (e.cursor == e.length()) e.first = std::max(0, e.first - 1);
}

std::string visibleText(const LineEdit& e) {
    std::string shown = e.text.substr(static_cast<std::size_t>(std::min(e.first, e.length())), static_cast<std::size_t>(e.width));
    shown.resize(static_cast<std::size_t>(e.width), ' ');
    return shown;
}

EditEffect editKey(LineEdit& e, KeyCode key, std::uint8_t& insertMode) {
    if (key == keyGreyPlus) key = '+';
    if (key == keyGreyMinus) key = '-';
    if (key == keyShiftSpace) key = ' ';
    if (isCharacterKey(key)) return typeCharacter(e, key, insertMode != 0);
    for (const EditKey& k : editKeys)
        if (k.key == key) return k.handle(e, insertMode);
    return refused;
}

}  // namespace cantidex::screen
