#pragma once
// The program's key codes: every key the user can press reaches the program
// as one of these 16-bit values.
//   0x0000-0x00FF  a character, as typed, in code page 437
//   0x0100-0x0123  the special keys named below
//   0x0200 + c     Ctrl with a letter (c upper case) and a few other keys
//   0x0400 + c     Alt with a letter (c upper case), a digit, '-' or '='
//   0x0800 + n     F1-F12; 0x0E00 + n Shift-F, 0x0A00 + n Ctrl-F, 0x0C00 + n Alt-F

#include "platform/key_input.h"

namespace cantidex::platform {

enum SpecialKey : KeyCode {
    keyEsc = 0x100,
    keyEnter = 0x101,
    keyBackspace = 0x102,
    keyTab = 0x103,
    keyPrtSc = 0x104,  // also keypad *
    keyHome = 0x105,
    keyUp = 0x106,
    keyPgUp = 0x107,
    keyGreyMinus = 0x108,
    keyLeft = 0x109,
    keyRight = 0x10A,
    keyGreyPlus = 0x10B,
    keyEnd = 0x10C,
    keyDown = 0x10D,
    keyPgDn = 0x10E,
    keyIns = 0x10F,
    keyDel = 0x110,
    keyShiftEsc = 0x111,
    keyShiftEnter = 0x112,
    keyShiftBackspace = 0x113,
    keyShiftTab = 0x114,
    keyShiftGreyMinus = 0x115,
    keyShiftGreyPlus = 0x116,
    keyCtrlEsc = 0x117,
    keyCtrlEnter = 0x118,
    keyCtrlBackspace = 0x119,
    keyCtrlPrtSc = 0x11A,
    keyCtrlHome = 0x11B,
    keyCtrlPgUp = 0x11C,
    keyCtrlLeft = 0x11D,
    keyCtrlRight = 0x11E,
    keyCtrlEnd = 0x11F,
    keyCtrlPgDn = 0x120,
    keyShiftSpace = 0x121,
    keyCtrlSpace = 0x122,
    // A character typed that code page 437 cannot hold (a Greek letter, an
    // emoji): it cannot be entered, and the key reader sounds the bell for
    // it, as a field that is full does, and reads on.
    keyUnencodable = 0x123,

    keyCtrl2 = 0x232,
    keyCtrl6 = 0x236,
    keyCtrlMinus = 0x22D,
    keyCtrlLeftBracket = 0x25B,
    keyCtrlBackslash = 0x25C,
    keyCtrlRightBracket = 0x25D,
    keyAltMinus = 0x42D,
    keyAltEquals = 0x43D,
};

inline constexpr KeyCode ctrlFlag = 0x0200;
inline constexpr KeyCode altFlag = 0x0400;
inline constexpr KeyCode functionFlag = 0x0800;
inline constexpr KeyCode ctrlFunctionFlag = 0x0A00;
inline constexpr KeyCode altFunctionFlag = 0x0C00;
inline constexpr KeyCode shiftFunctionFlag = 0x0E00;

// Ctrl or Alt with a letter ('a'-'z' or 'A'-'Z'); Alt also with a digit.
constexpr KeyCode ctrlKey(char letter) {
    const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    return static_cast<KeyCode>(ctrlFlag + static_cast<unsigned char>(upper));
}
constexpr KeyCode altKey(char letterOrDigit) {
    const char c = letterOrDigit;
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return static_cast<KeyCode>(altFlag + static_cast<unsigned char>(upper));
}

// F1-F12 plain and with Shift, Ctrl and Alt (n from 1 to 12).
constexpr KeyCode functionKey(int n) { return static_cast<KeyCode>(functionFlag + n); }
constexpr KeyCode shiftFunctionKey(int n) { return static_cast<KeyCode>(shiftFunctionFlag + n); }
constexpr KeyCode ctrlFunctionKey(int n) { return static_cast<KeyCode>(ctrlFunctionFlag + n); }
constexpr KeyCode altFunctionKey(int n) { return static_cast<KeyCode>(altFunctionFlag + n); }

inline constexpr KeyCode keyF1 = functionKey(1);
inline constexpr KeyCode keyF2 = functionKey(2);
inline constexpr KeyCode keyF3 = functionKey(3);
inline constexpr KeyCode keyF4 = functionKey(4);
inline constexpr KeyCode keyCtrlC = ctrlKey('C');

constexpr bool isCharacterKey(KeyCode code) { return code < 0x100; }

}  // namespace cantidex::platform
