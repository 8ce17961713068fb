#include "platform/key_decoder.h"

#include <array>
#include <optional>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/utf8.h"

namespace cantidex::platform {

namespace {

constexpr std::uint8_t escByte = 0x1B;

// ---------------------------------------------------------------------------
// Keys and their modifier forms.

// The keys that come with modifiers in escape sequences. A keyboard with
// these keys gives, for each shift state, the code in this table; on the PC
// Alt wins over Ctrl and Ctrl over Shift, and Ctrl with Shift has a column
// of its own because some keys differ (Ctrl-Shift-Esc is plain Esc).
enum class Base : std::uint8_t {
    esc, enter, backspace, tab, space,
    home, up, pgUp, left, right, end, down, pgDn, ins, del,
    keypadStar, keypadMinus, keypadPlus, keypadSlash, keypadFive,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

struct KeyForms {
    KeyCode plain, shift, ctrl, ctrlShift, alt;  // 0: that combination gives no code
};

constexpr KeyForms fn(int n) {
    return {functionKey(n), shiftFunctionKey(n), ctrlFunctionKey(n), ctrlFunctionKey(n), altFunctionKey(n)};
}

constexpr std::array<KeyForms, 32> forms = {{
    {keyEsc, keyShiftEsc, keyCtrlEsc, keyEsc, 0},
    {keyEnter, keyShiftEnter, keyCtrlEnter, keyCtrlEnter, 0},
    {keyBackspace, keyShiftBackspace, keyCtrlBackspace, keyCtrlBackspace, 0},
    {keyTab, keyShiftTab, 0, 0, 0},
    {' ', keyShiftSpace, keyCtrlSpace, ' ', ' '},
    {keyHome, keyHome, keyCtrlHome, keyCtrlHome, 0},
    {keyUp, keyUp, 0, 0, 0},
    {keyPgUp, keyPgUp, keyCtrlPgUp, keyCtrlPgUp, 0},
    {keyLeft, keyLeft, keyCtrlLeft, keyCtrlLeft, 0},
    {keyRight, keyRight, keyCtrlRight, keyCtrlRight, 0},
    {keyEnd, keyEnd, keyCtrlEnd, keyCtrlEnd, 0},
    {keyDown, keyDown, 0, 0, 0},
    {keyPgDn, keyPgDn, keyCtrlPgDn, keyCtrlPgDn, 0},
    {keyIns, keyIns, 0, 0, 0},
    {keyDel, keyDel, 0, 0, 0},
    {keyPrtSc, keyPrtSc, 0, 0, 0},  // Ctrl and Alt with keypad * give no code
    {keyGreyMinus, keyShiftGreyMinus, 0, 0, 0},
    {keyGreyPlus, keyShiftGreyPlus, 0, 0, 0},
    {'/', '/', 0, 0, 0},
    {0, 0, 0, 0, 0},
    fn(1), fn(2), fn(3), fn(4), fn(5), fn(6), fn(7), fn(8), fn(9), fn(10), fn(11), fn(12),
}};

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// The modifier parameter of xterm and kitty forms: 1 + a bit set of
// 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (kitty: Super), 32 Meta. Caps Lock and
// Num Lock (64, 128) change nothing.
Modifiers modifiersFromParameter(int parameter) {
    Modifiers m;
    if (parameter < 2) return m;
    const int bits = parameter - 1;
    m.shift = (bits & 1) != 0;
    m.alt = (bits & (2 | 8 | 32)) != 0;
    m.ctrl = (bits & 4) != 0;
    return m;
}

KeyCode applyModifiers(Base base, Modifiers m) {
    const KeyForms& f = forms[static_cast<std::size_t>(base)];
    if (m.alt) return f.alt;
    if (m.ctrl) return m.shift ? f.ctrlShift : f.ctrl;
    if (m.shift) return f.shift;
    return f.plain;
}

Decoded key(KeyCode code, std::size_t length) {
    return code == 0 ? Decoded{DecodeStatus::noCode, 0, length} : Decoded{DecodeStatus::key, code, length};
}
Decoded noCode(std::size_t length) { return {DecodeStatus::noCode, 0, length}; }
Decoded needMore() { return {DecodeStatus::needMore, 0, 0}; }

// A key named by a Unicode code point with modifiers: the forms of kitty's
// keyboard protocol (CSI code ; modifiers u) and of xterm's modifyOtherKeys
// (CSI 27 ; modifiers ; code ~).
KeyCode keyFromCodePoint(char32_t cp, Modifiers m) {
    switch (cp) {
        case 27: return applyModifiers(Base::esc, m);
        case 13: return applyModifiers(Base::enter, m);
        case 8:
        case 127: return applyModifiers(Base::backspace, m);
        case 9: return applyModifiers(Base::tab, m);
        case 32: return applyModifiers(Base::space, m);
        default: break;
    }
    // kitty's codes for the keypad keys.
    if (cp >= 57399 && cp <= 57408) return m.alt || m.ctrl ? 0 : static_cast<KeyCode>('0' + (cp - 57399));
    switch (cp) {
        case 57409: return m.alt || m.ctrl ? 0 : '.';
        case 57410: return applyModifiers(Base::keypadSlash, m);
        case 57411: return applyModifiers(Base::keypadStar, m);
        case 57412: return applyModifiers(Base::keypadMinus, m);
        case 57413: return applyModifiers(Base::keypadPlus, m);
        case 57414: return applyModifiers(Base::enter, m);
        case 57415: return m.alt || m.ctrl ? 0 : '=';
        case 57417: return applyModifiers(Base::left, m);
        case 57418: return applyModifiers(Base::right, m);
        case 57419: return applyModifiers(Base::up, m);
        case 57420: return applyModifiers(Base::down, m);
        case 57421: return applyModifiers(Base::pgUp, m);
        case 57422: return applyModifiers(Base::pgDn, m);
        case 57423: return applyModifiers(Base::home, m);
        case 57424: return applyModifiers(Base::end, m);
        case 57425: return applyModifiers(Base::ins, m);
        case 57426: return applyModifiers(Base::del, m);
        default: break;
    }
    const bool letter = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    const bool digit = cp >= '0' && cp <= '9';
    if (m.alt) {
        if (letter || digit) return altKey(static_cast<char>(cp));
        if (cp == '-') return keyAltMinus;
        if (cp == '=') return keyAltEquals;
        return 0;
    }
    if (m.ctrl) {
        if (letter) return ctrlKey(static_cast<char>(cp));
        switch (cp) {
            case '2':
            case '@': return keyCtrl2;
            case '6':
            case '^': return keyCtrl6;
            case '-':
            case '_': return keyCtrlMinus;
            case '[': return keyCtrlLeftBracket;
            case '\\': return keyCtrlBackslash;
            case ']': return keyCtrlRightBracket;
            default: return 0;
        }
    }
    if (m.shift && cp >= 'a' && cp <= 'z') cp = cp - 'a' + 'A';
    if (cp < 0x20) return 0;
    // Outside kitty's private area (its codes for keys with no text), a
    // character the code page lacks is still a character typed.
    const auto byte = unicodeToCp437(cp);
    const bool privateUse = cp >= 0xE000 && cp <= 0xF8FF;
    return byte ? *byte : privateUse ? KeyCode{0} : KeyCode{keyUnencodable};
}

// ---------------------------------------------------------------------------
// Control sequences.

constexpr int maxParameters = 4;
constexpr int maxSubParameters = 3;
constexpr std::size_t maxSequence = 40;

// The parameters of a control sequence; -1 where one was left out.
struct Parameters {
    std::array<std::array<int, maxSubParameters>, maxParameters> values{};
    int count = 0;
    bool privateMarker = false;
    bool intermediate = false;
    bool tooMany = false;

    Parameters() {
        for (auto& p : values) p.fill(-1);
    }
    int get(int index, int sub = 0, int fallback = -1) const {
        if (index >= count) return fallback;
        const int v = values[static_cast<std::size_t>(index)][static_cast<std::size_t>(sub)];
        return v < 0 ? fallback : v;
    }
};

// The VT220 editing and function keys, CSI n ~: what n names.
struct TildeKey {
    Base base;
    bool shifted;  // the terminal sends Shift with this key as another number
};

std::optional<TildeKey> tildeKey(int n, TerminalFamily family) {
    switch (n) {
        case 1: return TildeKey{Base::home, false};  // Find
        case 2: return TildeKey{Base::ins, false};
        case 3: return TildeKey{Base::del, false};
        case 4: return TildeKey{Base::end, false};  // Select
        case 5: return TildeKey{Base::pgUp, false};
        case 6: return TildeKey{Base::pgDn, false};
        case 7: return TildeKey{Base::home, false};
        case 8: return TildeKey{Base::end, false};
        case 11: return TildeKey{Base::f1, false};
        case 12: return TildeKey{Base::f2, false};
        case 13: return TildeKey{Base::f3, false};
        case 14: return TildeKey{Base::f4, false};
        case 15: return TildeKey{Base::f5, false};
        case 17: return TildeKey{Base::f6, false};
        case 18: return TildeKey{Base::f7, false};
        case 19: return TildeKey{Base::f8, false};
        case 20: return TildeKey{Base::f9, false};
        case 21: return TildeKey{Base::f10, false};
        case 23: return TildeKey{Base::f11, false};
        case 24: return TildeKey{Base::f12, false};
        default: break;
    }
    // F13-F20: Shift with F3-F10 in rxvt, with F1-F8 elsewhere.
    constexpr std::array<int, 8> upper = {25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] != n) continue;
        const int first = family == TerminalFamily::rxvt ? 2 : 0;
        return TildeKey{static_cast<Base>(static_cast<int>(Base::f1) + first + static_cast<int>(i)), true};
    }
    return std::nullopt;
}

std::optional<Base> letterFinal(std::uint8_t final) {
    switch (final) {
        case 'A': return Base::up;
        case 'B': return Base::down;
        case 'C': return Base::right;
        case 'D': return Base::left;
        case 'H': return Base::home;
        case 'F': return Base::end;
        case 'E':
        case 'G': return Base::keypadFive;
        case 'P': return Base::f1;
        case 'Q': return Base::f2;
        case 'R': return Base::f3;
        case 'S': return Base::f4;
        case 'Z': return Base::tab;
        default: return std::nullopt;
    }
}

KeyCode interpretCsi(const Parameters& p, std::uint8_t final, TerminalFamily family) {
    if (p.privateMarker || p.intermediate || p.tooMany) return 0;
    if (final == 'u') {
        const int cp = p.get(0);
        if (cp < 0 || cp > 0x10FFFF) return 0;
        if (p.get(1, 1, 1) == 3) return 0;  // a key release
        return keyFromCodePoint(static_cast<char32_t>(cp), modifiersFromParameter(p.get(1, 0, 1)));
    }
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        const int n = p.get(0);
        Modifiers m = modifiersFromParameter(p.get(1, 0, 1));
        if (final == '~' && n == 27) {
            const int cp = p.get(2);
            if (cp < 0 || cp > 0x10FFFF) return 0;
            return keyFromCodePoint(static_cast<char32_t>(cp), m);
        }
        const auto k = tildeKey(n, family);
        if (!k) return 0;
        if (final == '^' || final == '@') m.ctrl = true;
        if (final == '$' || final == '@' || k->shifted) m.shift = true;
        return applyModifiers(k->base, m);
    }
    // rxvt: Shift with the cursor keys as lower-case finals.
    if (final >= 'a' && final <= 'd' && p.count == 0) {
        const auto base = letterFinal(static_cast<std::uint8_t>(final - 'a' + 'A'));
        Modifiers m;
        m.shift = true;
        return applyModifiers(*base, m);
    }
    const auto base = letterFinal(final);
    if (!base) return 0;
    if (p.count > 0 && p.get(0, 0, 1) != 1) return 0;  // only "1 ; modifiers" carries a key
    Modifiers m = modifiersFromParameter(p.get(1, 0, 1));
    if (*base == Base::tab) m.shift = true;  // CSI Z is Shift-Tab
    return applyModifiers(*base, m);
}

// SS3 finals: cursor keys in application mode, PF1-PF4, the keypad.
KeyCode interpretSs3(std::uint8_t final, int modifierParameter) {
    Modifiers m = modifiersFromParameter(modifierParameter);
    if (final >= 'p' && final <= 'y') return m.alt || m.ctrl ? 0 : static_cast<KeyCode>('0' + (final - 'p'));
    switch (final) {
        case 'M': return applyModifiers(Base::enter, m);
        case 'I': return applyModifiers(Base::tab, m);
        case ' ': return applyModifiers(Base::space, m);
        case 'j': return applyModifiers(Base::keypadStar, m);
        case 'k': return applyModifiers(Base::keypadPlus, m);
        case 'm': return applyModifiers(Base::keypadMinus, m);
        case 'o': return applyModifiers(Base::keypadSlash, m);
        case 'l': return m.alt || m.ctrl ? 0 : ',';
        case 'n': return m.alt || m.ctrl ? 0 : '.';
        case 'X': return m.alt || m.ctrl ? 0 : '=';
        default: break;
    }
    // rxvt: Ctrl with the cursor keys.
    if (final >= 'a' && final <= 'd') {
        m.ctrl = true;
        return applyModifiers(*letterFinal(static_cast<std::uint8_t>(final - 'a' + 'A')), m);
    }
    const auto base = letterFinal(final);
    if (!base || *base == Base::tab) return 0;
    return applyModifiers(*base, m);
}

// A complete sequence, a byte string that can never become one, or one that
// is still short of its final byte.
struct Sequence {
    enum class Kind : std::uint8_t { complete, malformed, incomplete } kind;
    std::size_t length;  // bytes from the introducer's ESC on
    KeyCode code;
};

// The bytes from `start` (just after "ESC [") up to the final byte.
Sequence parseCsi(std::span<const std::uint8_t> b, std::size_t start, TerminalFamily family) {
    std::size_t i = start;
    if (i < b.size() && b[i] == '[') {  // Linux console F1-F5
        if (i + 1 >= b.size()) return {Sequence::Kind::incomplete, b.size(), 0};
        const std::uint8_t c = b[i + 1];
        if (c < 0x20 || c > 0x7E) return {Sequence::Kind::malformed, i + 1, 0};
        KeyCode code = 0;
        if (c >= 'A' && c <= 'E') {
            code = applyModifiers(static_cast<Base>(static_cast<int>(Base::f1) + (c - 'A')), {});
        }
        return {Sequence::Kind::complete, i + 2, code};
    }
    Parameters p;
    if (i < b.size() && b[i] >= 0x3C && b[i] <= 0x3F) {
        p.privateMarker = true;
        ++i;
    }
    int sub = 0;
    bool anyDigits = false;
    for (; i < b.size(); ++i) {
        const std::uint8_t c = b[i];
        if (i >= maxSequence) return {Sequence::Kind::malformed, i, 0};
        if (c >= '0' && c <= '9' && !p.intermediate) {
            if (p.count == 0) p.count = 1;
            anyDigits = true;
            if (p.count <= maxParameters && sub < maxSubParameters) {
                int& v = p.values[static_cast<std::size_t>(p.count - 1)][static_cast<std::size_t>(sub)];
                v = (v < 0 ? 0 : v);
                if (v < 10'000'000) v = v * 10 + (c - '0');
            }
            continue;
        }
        if ((c == ';' || c == ':') && !p.intermediate) {
            if (p.count == 0) p.count = 1;
            if (c == ';') {
                ++p.count;
                sub = 0;
                if (p.count > maxParameters) p.tooMany = true;
            } else {
                ++sub;
            }
            continue;
        }
        // rxvt ends the editing keys with '$' for Shift.
        if (c == '$' && anyDigits && !p.intermediate) {
            return {Sequence::Kind::complete, i + 1, interpretCsi(p, c, family)};
        }
        if (c >= 0x20 && c <= 0x2F) {
            p.intermediate = true;
            continue;
        }
        if (c >= 0x40 && c <= 0x7E) return {Sequence::Kind::complete, i + 1, interpretCsi(p, c, family)};
        return {Sequence::Kind::malformed, i, 0};
    }
    return {Sequence::Kind::incomplete, b.size(), 0};
}

// The bytes from `start` (just after "ESC O"): an optional modifier digit
// string and one final byte.
Sequence parseSs3(std::span<const std::uint8_t> b, std::size_t start) {
    std::size_t i = start;
    int modifier = 1;
    bool digits = false;
    for (; i < b.size(); ++i) {
        const std::uint8_t c = b[i];
        if (i - start > 4) return {Sequence::Kind::malformed, i, 0};
        if (c >= '0' && c <= '9') {
            modifier = (digits ? modifier * 10 : 0) + (c - '0');
            digits = true;
            continue;
        }
        if (c == ';') {
            modifier = 1;
            digits = false;
            continue;
        }
        if (c >= 0x20 && c <= 0x7E) return {Sequence::Kind::complete, i + 1, interpretSs3(c, modifier)};
        return {Sequence::Kind::malformed, i, 0};
    }
    return {Sequence::Kind::incomplete, b.size(), 0};
}

// ---------------------------------------------------------------------------
// Text.

// One byte below 0x20, or 0x7F, on its own.
KeyCode controlByte(std::uint8_t c, const DecoderOptions& options) {
    switch (c) {
        case 0x00: return keyCtrlSpace;
        case 0x09: return keyTab;
        case 0x0D: return keyEnter;
        // The character byte that the PC's Ctrl-Enter carries; a terminal
        // that cannot tell Ctrl-Enter from Enter sends it for Ctrl-J.
        case 0x0A: return keyCtrlEnter;
        case 0x1C: return keyCtrlBackslash;
        case 0x1D: return keyCtrlRightBracket;
        case 0x1E: return keyCtrl6;
        case 0x1F: return keyCtrlMinus;
        case 0x7F: return options.eraseByte == 0x08 ? keyCtrlBackspace : keyBackspace;
        case 0x08: return options.eraseByte == 0x08 ? KeyCode{keyBackspace} : ctrlKey('H');
        default: break;
    }
    if (c >= 0x01 && c <= 0x1A) return ctrlKey(static_cast<char>('A' + c - 1));
    return 0;
}

// Alt with a key that the terminal sends as ESC and the key's own byte.
Decoded altByte(std::span<const std::uint8_t> b, bool atEnd) {
    const std::uint8_t c = b[1];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return key(altKey(static_cast<char>(c)), 2);
    if (c == '-') return key(keyAltMinus, 2);
    if (c == '=') return key(keyAltEquals, 2);
    if (c == ' ') return key(' ', 2);
    if (c >= 0x01 && c <= 0x1A && c != 0x08 && c != 0x09 && c != 0x0D && c != 0x0A)
        return key(altKey(static_cast<char>('A' + c - 1)), 2);  // Ctrl-Alt-letter: Alt wins
    if (c >= 0x80) {
        const Utf8 u = decodeUtf8(b, 1);
        if (u.kind == Utf8::Kind::incomplete && !atEnd) return needMore();
        return noCode(1 + u.length);
    }
    return noCode(2);  // Alt with Backspace, Enter, Tab, punctuation: no code
}

Decoded fromSequence(const Sequence& s, bool atEnd) {
    switch (s.kind) {
        case Sequence::Kind::complete: return key(s.code, s.length);
        case Sequence::Kind::malformed: return noCode(s.length);
        case Sequence::Kind::incomplete: break;
    }
    return atEnd ? noCode(s.length) : needMore();
}

Decoded escapeSequence(std::span<const std::uint8_t> b, bool atEnd, const DecoderOptions& options) {
    if (b.size() == 1) return atEnd ? key(keyEsc, 1) : needMore();
    const std::uint8_t second = b[1];
    if (second == '[' || second == 'O') {
        if (b.size() == 2 && atEnd) {
            // Alt with the key itself: Alt-O is a key, Alt-[ is none.
            return second == 'O' ? key(altKey('O'), 2) : noCode(2);
        }
        const Sequence s = second == '[' ? parseCsi(b, 2, options.family) : parseSs3(b, 2);
        return fromSequence(s, atEnd);
    }
    // Esc, then a second Esc: two Esc keys, even when a key's sequence
    // follows at once. (rxvt sends Alt that way, but Alt with the keys that
    // have sequences gives no code, or a key the program does not use;
    // Esc and then a key typed while the program was busy is the likelier.)
    if (second == escByte) return key(keyEsc, 1);
    return altByte(b, atEnd);
}

}  // namespace

TerminalFamily terminalFamily(std::string_view term) {
    if (term.starts_with("rxvt")) return TerminalFamily::rxvt;
    if (term == "linux" || term.starts_with("linux-")) return TerminalFamily::linuxConsole;
    return TerminalFamily::xterm;
}

Decoded decodeKey(std::span<const std::uint8_t> bytes, bool atEnd, const DecoderOptions& options) {
    if (bytes.empty()) return needMore();
    const std::uint8_t first = bytes[0];
    if (first == escByte) return escapeSequence(bytes, atEnd, options);
    if (first < 0x20 || first == 0x7F) return key(controlByte(first, options), 1);
    const Utf8 u = decodeUtf8(bytes, 0);
    switch (u.kind) {
        case Utf8::Kind::incomplete: return atEnd ? noCode(u.length) : needMore();
        case Utf8::Kind::invalid: return noCode(u.length);
        case Utf8::Kind::complete: break;
    }
    const auto byte = unicodeToCp437(u.codePoint);
    return key(byte ? KeyCode{*byte} : KeyCode{keyUnencodable}, u.length);
}

}  // namespace cantidex::platform
