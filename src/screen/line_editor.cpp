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
    constexpr EditEffect beep{true, false};
    if (key == keyGreyPlus) key = '+';
    if (key == keyGreyMinus) key = '-';
    if (key == keyShiftSpace) key = ' ';
    if (isCharacterKey(key)) return typeCharacter(e, key, insertMode != 0);

    const int L = e.length();
    int& p = e.cursor;
    switch (key) {
        case keyEsc:
            undo(e);
            return {};
        case keyUp:
            e.changed = false;
            undo(e);
            return {};
        case keyEnter:
        case keyDown:
            ++e.result;
            return {};
        case keyTab: {
            if (p == L) return beep;
            const int next = (p / 8 + 1) * 8;
            if (next >= L) {
                p = L;
                if (e.autoAdvance) ++e.result;
            } else {
                p = next;
            }
            return {};
        }
        case keyShiftTab:
            if (p == 0) return beep;
            p = p <= 8 ? 0 : (p - 1) / 8 * 8;
            return {};
        case keyLeft:
            if (p == 0) return beep;
            --p;
            return {};
        case keyRight:
            return moveRight(e);
        case keyHome:
            p = p != e.first ? e.first : 0;
            return {};
        case keyEnd: {
            const auto last = e.text.find_last_not_of(' ');
            const int q = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
            const int lastVisible = e.first + e.width - 1;
            p = (p == lastVisible || q < lastVisible) ? q : lastVisible;
            return {};
        }
        case keyBackspace:
            if (p == 0) return {};
            --p;
            if (insertMode != 0) {
                closeGap(e, p);
            } else {
                e.text[static_cast<std::size_t>(p)] = ' ';
            }
            e.changed = true;
            return {};
        case keyDel:
            if (p == L) return beep;
            closeGap(e, p);
            e.changed = true;
            return {};
        case keyPrtSc:
            if (p == L || !lastIsSpace(e)) return beep;
            openGap(e, p);
            e.text[static_cast<std::size_t>(p)] = ' ';
            e.changed = true;
            return {};
        case keyIns:
            insertMode = insertMode != 0 ? 0 : 1;
            return {false, true};
        case keyCtrlHome:
            std::fill(e.text.begin(), e.text.end(), ' ');
            p = 0;
            e.changed = true;
            return {};
        case keyCtrlEnd:
            std::fill(e.text.begin() + p, e.text.end(), ' ');
            e.changed = true;
            return {};
        case keyCtrlBackslash:
            if (e.upperCase) return beep;
            if (p < L) {
                // The case change alone does not count as typing: Esc after it
                // undoes it and goes back at once.
                char& c = e.text[static_cast<std::size_t>(p)];
                c = isLower(c) ? toUpper(c) : toLower(c);
            }
            return moveRight(e);
        default:
            return beep;
    }
}

}  // namespace cantidex::screen
