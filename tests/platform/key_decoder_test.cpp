#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace cantidex::platform {
namespace {

constexpr KeyCode none = 0;  // the bytes are no key

struct Case {
    std::string bytes;
    KeyCode code;  // none: no code
};

std::span<const std::uint8_t> span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string show(const std::string& s) {
    std::string out;
    for (const unsigned char c : s) {
        if (c == 0x1B) {
            out += "ESC ";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X ", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Each byte string is one whole key (or one whole non-key), read at once.
void expectWholeKeys(const std::vector<Case>& cases, DecoderOptions options = {}) {
    for (const auto& c : cases) {
        const Decoded d = decodeKey(span(c.bytes), true, options);
        if (c.code == none) {
            EXPECT_EQ(d.status, DecodeStatus::noCode) << show(c.bytes) << " gave 0x" << std::hex << d.code;
        } else {
            EXPECT_EQ(d.status, DecodeStatus::key) << show(c.bytes);
            EXPECT_EQ(d.code, c.code) << show(c.bytes) << ": 0x" << std::hex << d.code << " not 0x" << c.code;
        }
        EXPECT_EQ(d.length, c.bytes.size()) << show(c.bytes);
    }
}

// Decodes a whole byte string as the terminal key source does.
std::vector<KeyCode> decodeAll(const std::string& bytes, DecoderOptions options = {}) {
    std::vector<KeyCode> keys;
    auto rest = span(bytes);
    while (!rest.empty()) {
        const Decoded d = decodeKey(rest, true, options);
        if (d.status == DecodeStatus::key) keys.push_back(d.code);
        if (d.length == 0) break;
        rest = rest.subspan(d.length);
    }
    return keys;
}

TEST(KeyDecoder, TextBecomesCodePage437Characters) {
    expectWholeKeys({
        {"a", 'a'},
        {"Z", 'Z'},
        {" ", ' '},
        {"~", '~'},
        {"\xC3\xA9", 0x82},          // é
        {"\xC3\x87", 0x80},          // Ç
        {"\xC3\xBF", 0x98},          // ÿ
        {"\xC2\xA3", 0x9C},          // £
        {"\xE2\x95\x94", 0xC9},      // ╔
        {"\xE2\x96\x88", 0xDB},      // █
        {"\xCE\xB2", 0xE1},          // β, typed for the sharp s
        {"\xC2\xA0", 0xFF},          // no-break space
        {"\xE2\x98\xBA", 0x01},      // ☺
        {"\xE2\x8C\x82", 0x7F},      // ⌂
    });
}

// A character the code page lacks is typed all the same: it is the one key
// that stands for all of them, which the key reader answers with the bell;
// bytes that are no character are no key.
TEST(KeyDecoder, TextOutsideTheCodePageIsTheUnencodableKeyAndBrokenTextNoKey) {
    expectWholeKeys({
        {"\xE2\x82\xAC", keyUnencodable},      // € is not in the code page
        {"\xF0\x9F\x8E\xB5", keyUnencodable},  // a musical note emoji
        {"\xCF\x88", keyUnencodable},          // a Greek small psi
        {"\x1B[8364u", keyUnencodable},        // € through kitty's keyboard protocol
        {"\x1B[57441u", none},                 // kitty's code for a key with no text (left Shift)
        {"\xED\xA0\x80", none},              // a UTF-16 surrogate
        {"\xFF", none},
        {"\x80", none},              // a continuation byte on its own
    });
    EXPECT_TRUE(decodeAll("\xC0\x80").empty());  // an overlong NUL
    // A lead byte cut off by the next character drops only itself.
    EXPECT_EQ(decodeAll("\xC3" "a"), std::vector<KeyCode>{'a'});
}

TEST(KeyDecoder, ControlBytesAreCtrlKeys) {
    expectWholeKeys({
        {std::string(1, '\0'), keyCtrlSpace},
        {"\x01", ctrlKey('A')},
        {"\x03", keyCtrlC},
        {"\x11", ctrlKey('Q')},
        {"\x13", ctrlKey('S')},
        {"\x1A", ctrlKey('Z')},
        {"\x08", ctrlKey('H')},
        {"\x09", keyTab},
        {"\x0D", keyEnter},
        {"\x0A", keyCtrlEnter},
        {"\x7F", keyBackspace},
        {"\x1C", keyCtrlBackslash},
        {"\x1D", keyCtrlRightBracket},
        {"\x1E", keyCtrl6},
        {"\x1F", keyCtrlMinus},
    });
}

TEST(KeyDecoder, ATerminalWhoseBackspaceSendsCtrlH) {
    DecoderOptions options;
    options.eraseByte = 0x08;
    expectWholeKeys({{"\x08", keyBackspace}, {"\x7F", keyCtrlBackspace}}, options);
}

TEST(KeyDecoder, AltWithALetterOrDigitSentAsEscPrefix) {
    expectWholeKeys({
        {"\x1b" "a", altKey('A')},
        {"\x1b" "Z", altKey('Z')},
        {"\x1b" "0", altKey('0')},
        {"\x1b" "9", altKey('9')},
        {"\x1b" "-", keyAltMinus},
        {"\x1b" "=", keyAltEquals},
        {"\x1b" "\x01", altKey('A')},  // Ctrl-Alt-A: Alt wins
        {"\x1b" " ", ' '},
        {"\x1b" "\x7F", none},          // Alt-Backspace
        {"\x1b" "\x0D", none},          // Alt-Enter
        {"\x1b" "\x09", none},          // Alt-Tab
        {"\x1b" ";", none},
        {"\x1b" "\xC3\xA9", none},      // Alt-é
    });
}

TEST(KeyDecoder, XtermCursorAndEditingKeys) {
    expectWholeKeys({
        {"\x1b[A", keyUp},        {"\x1b[B", keyDown},      {"\x1b[C", keyRight},     {"\x1b[D", keyLeft},
        {"\x1bOA", keyUp},        {"\x1bOB", keyDown},      {"\x1bOC", keyRight},     {"\x1bOD", keyLeft},
        {"\x1b[H", keyHome},      {"\x1b[F", keyEnd},       {"\x1bOH", keyHome},      {"\x1bOF", keyEnd},
        {"\x1b[2~", keyIns},      {"\x1b[3~", keyDel},      {"\x1b[5~", keyPgUp},     {"\x1b[6~", keyPgDn},
        {"\x1b[1;5H", keyCtrlHome}, {"\x1b[1;5F", keyCtrlEnd}, {"\x1b[1;5D", keyCtrlLeft}, {"\x1b[1;5C", keyCtrlRight},
        {"\x1b[5;5~", keyCtrlPgUp}, {"\x1b[6;5~", keyCtrlPgDn},
        {"\x1b[1;2A", keyUp},     // Shift with a grey cursor key: the key itself
        {"\x1b[1;5A", none},      // Ctrl-Up and Ctrl-Down give no code
        {"\x1b[1;5B", none},
        {"\x1b[1;3A", none},      // Alt with the grey keys: no code
        {"\x1b[2;5~", none},      // Ctrl-Ins
        {"\x1b[3;5~", none},      // Ctrl-Del
        {"\x1b[5;3~", none},
        {"\x1b[1;6H", keyCtrlHome},  // Ctrl-Shift as Ctrl
        {"\x1b[E", none},         // keypad 5
        {"\x1b[Z", keyShiftTab},
        {"\x1bOM", keyEnter},     // keypad Enter in application mode
        {"\x1bOj", keyPrtSc},     {"\x1bOk", keyGreyPlus},  {"\x1bOm", keyGreyMinus}, {"\x1bOo", '/'},
        {"\x1bOp", '0'},          {"\x1bOy", '9'},          {"\x1bOn", '.'},
        {"\x1b[1;2j", none},      // a final that is no key
    });
}

TEST(KeyDecoder, FunctionKeysWithShiftCtrlAndAlt) {
    expectWholeKeys({
        {"\x1bOP", keyF1},                 {"\x1bOQ", functionKey(2)},     {"\x1bOR", keyF3},
        {"\x1bOS", keyF4},                 {"\x1b[15~", functionKey(5)},   {"\x1b[17~", functionKey(6)},
        {"\x1b[21~", functionKey(10)},     {"\x1b[23~", functionKey(11)},  {"\x1b[24~", functionKey(12)},
        {"\x1b[1;2P", shiftFunctionKey(1)}, {"\x1b[1;5Q", ctrlFunctionKey(2)}, {"\x1b[1;3R", altFunctionKey(3)},
        {"\x1b[1;2S", shiftFunctionKey(4)}, {"\x1b[15;2~", shiftFunctionKey(5)}, {"\x1b[24;5~", ctrlFunctionKey(12)},
        {"\x1b[17;3~", altFunctionKey(6)},  {"\x1b[24;7~", altFunctionKey(12)},  // Ctrl-Alt: Alt wins
        {"\x1b[1;9P", altFunctionKey(1)},   // Meta as Alt
        {"\x1bO2P", shiftFunctionKey(1)},   // older xterm
        {"\x1b[11~", keyF1},               {"\x1b[14~", keyF4},            // VT220 and rxvt
        {"\x1b[25~", shiftFunctionKey(1)}, {"\x1b[34~", shiftFunctionKey(8)},  // F13-F20 as Shift-F1-F8
        {"\x1b[16~", none},                {"\x1b[99~", none},
    });
}

TEST(KeyDecoder, Vt220AndLinuxConsoleKeys) {
    DecoderOptions linux;
    linux.family = TerminalFamily::linuxConsole;
    expectWholeKeys({
        {"\x1b[[A", keyF1}, {"\x1b[[B", functionKey(2)}, {"\x1b[[E", functionKey(5)}, {"\x1b[[Z", none},
        {"\x1b[1~", keyHome}, {"\x1b[4~", keyEnd}, {"\x1b[2~", keyIns}, {"\x1b[3~", keyDel},
        {"\x1b[G", none},   // keypad 5
        {"\x1b[25~", shiftFunctionKey(1)}, {"\x1b[26~", shiftFunctionKey(2)}, {"\x1b[28~", shiftFunctionKey(3)},
        {"\x1b[29~", shiftFunctionKey(4)}, {"\x1b[31~", shiftFunctionKey(5)}, {"\x1b[34~", shiftFunctionKey(8)},
    }, linux);
}

TEST(KeyDecoder, RxvtKeys) {
    DecoderOptions rxvt;
    rxvt.family = TerminalFamily::rxvt;
    expectWholeKeys({
        {"\x1b[7~", keyHome}, {"\x1b[8~", keyEnd},
        {"\x1b[7^", keyCtrlHome}, {"\x1b[8^", keyCtrlEnd}, {"\x1b[5^", keyCtrlPgUp}, {"\x1b[6^", keyCtrlPgDn},
        {"\x1b[2$", keyIns}, {"\x1b[3^", none},
        {"\x1bOd", keyCtrlLeft}, {"\x1bOc", keyCtrlRight}, {"\x1bOa", none}, {"\x1bOb", none},
        {"\x1b[a", keyUp}, {"\x1b[d", keyLeft},  // Shift with the cursor keys
        {"\x1b[11^", ctrlFunctionKey(1)}, {"\x1b[24^", ctrlFunctionKey(12)},
        {"\x1b[25~", shiftFunctionKey(3)}, {"\x1b[34~", shiftFunctionKey(10)},
        {"\x1b[23$", shiftFunctionKey(11)}, {"\x1b[24$", shiftFunctionKey(12)},
        {"\x1b[25^", ctrlFunctionKey(3)},
    }, rxvt);
}

TEST(KeyDecoder, ModifyOtherKeysForms) {
    expectWholeKeys({
        {"\x1b[27;5;13~", keyCtrlEnter},
        {"\x1b[27;2;13~", keyShiftEnter},
        {"\x1b[27;5;27~", keyCtrlEsc},
        {"\x1b[27;2;27~", keyShiftEsc},
        {"\x1b[27;5;127~", keyCtrlBackspace},
        {"\x1b[27;5;8~", keyCtrlBackspace},
        {"\x1b[27;2;127~", keyShiftBackspace},
        {"\x1b[27;5;32~", keyCtrlSpace},
        {"\x1b[27;2;32~", keyShiftSpace},
        {"\x1b[27;5;9~", none},              // Ctrl-Tab
        {"\x1b[27;2;9~", keyShiftTab},
        {"\x1b[27;5;104~", ctrlKey('H')},
        {"\x1b[27;5;99~", keyCtrlC},
        {"\x1b[27;6;65~", ctrlKey('A')},     // Ctrl-Shift-A
        {"\x1b[27;3;97~", altKey('A')},
        {"\x1b[27;5;50~", keyCtrl2},
        {"\x1b[27;6;64~", keyCtrl2},         // Ctrl-@
        {"\x1b[27;5;92~", keyCtrlBackslash},
        {"\x1b[27;5;49~", none},             // Ctrl-1
        {"\x1b[27;5;46~", none},             // Ctrl-.
        {"\x1b[27;2;33~", '!'},
        {"\x1b[27;3;13~", none},             // Alt-Enter
        {"\x1b[27;5;8364~", none},           // Ctrl-€
    });
}

TEST(KeyDecoder, KittyKeyboardProtocolForms) {
    expectWholeKeys({
        {"\x1b[27u", keyEsc},
        {"\x1b[27;5u", keyCtrlEsc},
        {"\x1b[27;2u", keyShiftEsc},
        {"\x1b[27;6u", keyEsc},              // Ctrl-Shift-Esc is plain Esc
        {"\x1b[13u", keyEnter},
        {"\x1b[13;5u", keyCtrlEnter},
        {"\x1b[13;2u", keyShiftEnter},
        {"\x1b[13;6u", keyCtrlEnter},
        {"\x1b[13;3u", none},
        {"\x1b[127;5u", keyCtrlBackspace},
        {"\x1b[127;2u", keyShiftBackspace},
        {"\x1b[9;2u", keyShiftTab},
        {"\x1b[32;5u", keyCtrlSpace},
        {"\x1b[99;5u", keyCtrlC},
        {"\x1b[105;5u", ctrlKey('I')},
        {"\x1b[109;5u", ctrlKey('M')},
        {"\x1b[97;3u", altKey('A')},
        {"\x1b[97;7u", altKey('A')},         // Ctrl-Alt-A
        {"\x1b[97;2u", 'A'},
        {"\x1b[97:65;2u", 'A'},              // with the shifted key reported
        {"\x1b[97;5:1u", ctrlKey('A')},      // a press, event type given
        {"\x1b[97;5:3u", none},              // a release
        {"\x1b[97;69u", ctrlKey('A')},       // Caps Lock on changes nothing
        {"\x1b[57414u", keyEnter},           // keypad Enter
        {"\x1b[57414;5u", keyCtrlEnter},
        {"\x1b[57399u", '0'},
        {"\x1b[57411u", keyPrtSc},
        {"\x1b[57411;5u", none},            // Ctrl with keypad *
        {"\x1b[57410;5u", none},            // Ctrl with keypad /
        {"\x1b[57441;2u", none},             // a lone Shift key
        {"\x1b[u", none},
        {"\x1b[1114112u", none},             // beyond Unicode
    });
}

TEST(KeyDecoder, TerminalRepliesAndOtherSequencesAreNoKeys) {
    expectWholeKeys({
        {"\x1b[?1u", none},                  // kitty's reply to a query
        {"\x1b[?64;1;2c", none},             // device attributes
        {"\x1b[>4;2m", none},
        {"\x1b[I", none},                    // focus in
        {"\x1b[O", none},                    // focus out
        {"\x1b[200~", none},                 // bracketed paste start
        {"\x1b[1 q", none},                  // an intermediate byte
        {"\x1b[1;2;3;4;5~", none},           // too many parameters
        {"\x1bOz", none},
    });
}

TEST(KeyDecoder, ABrokenSequenceDropsOnlyItsOwnBytes) {
    // A control byte inside a sequence ends it; the byte is decoded anew.
    EXPECT_EQ(decodeAll("\x1b[1\x0Dx"), (std::vector<KeyCode>{keyEnter, 'x'}));
    // An endless parameter string is cut off rather than swallowing keys.
    const std::string endless = "\x1b[" + std::string(100, '1') + "~a";
    EXPECT_EQ(decodeAll(endless).back(), 'a');
}

TEST(KeyDecoder, LoneEscAndIncompleteSequencesWaitUntilTheTerminalIsQuiet) {
    for (const std::string prefix : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xC3", "\xE2\x95"}) {
        EXPECT_EQ(decodeKey(span(prefix), false).status, DecodeStatus::needMore) << show(prefix);
    }
    // Quiet after them: Esc on its own is Esc, Alt-O a key, the rest nothing.
    expectWholeKeys({{"\x1b", keyEsc}, {"\x1bO", altKey('O')}, {"\x1b[", none}, {"\x1b[1;5", none}, {"\xE2\x95", none}});
    EXPECT_EQ(decodeKey({}, true).status, DecodeStatus::needMore);
}

TEST(KeyDecoder, EscThenEscIsTwoEscKeys) {
    EXPECT_EQ(decodeAll("\x1b\x1b"), (std::vector<KeyCode>{keyEsc, keyEsc}));
    EXPECT_EQ(decodeAll("\x1b\x1b\x1b"), (std::vector<KeyCode>{keyEsc, keyEsc, keyEsc}));
    EXPECT_EQ(decodeAll("\x1b\x1b" "a"), (std::vector<KeyCode>{keyEsc, altKey('A')}));
    // Esc with a key's sequence right behind it, as when both were typed
    // while the program was busy: Esc, then the key.
    EXPECT_EQ(decodeAll("\x1b\x1b[A"), (std::vector<KeyCode>{keyEsc, keyUp}));
    EXPECT_EQ(decodeAll("\x1b\x1b[15~"), (std::vector<KeyCode>{keyEsc, functionKey(5)}));
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
    EXPECT_EQ(decodeAll("ab\x1b[A\x1bOP\xC3\xA9\x0D\x1b[13;5u"),
              (std::vector<KeyCode>{'a', 'b', keyUp, keyF1, 0x82, keyEnter, keyCtrlEnter}));
}

TEST(KeyDecoder, TerminalFamilyFromTerm) {
    EXPECT_EQ(terminalFamily("xterm-256color"), TerminalFamily::xterm);
    EXPECT_EQ(terminalFamily("tmux-256color"), TerminalFamily::xterm);
    EXPECT_EQ(terminalFamily("rxvt-unicode-256color"), TerminalFamily::rxvt);
    EXPECT_EQ(terminalFamily("linux"), TerminalFamily::linuxConsole);
    EXPECT_EQ(terminalFamily(""), TerminalFamily::xterm);
}

TEST(CodePage437, EveryByteRoundTripsThroughUnicode) {
    for (int byte = 1; byte < 256; ++byte) {
        const auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(byte)));
        ASSERT_TRUE(back.has_value()) << byte;
        EXPECT_EQ(*back, byte);
    }
    EXPECT_EQ(cp437ToUnicode(0), U' ');
    EXPECT_EQ(cp437ToUnicode(0xC9), U'\u2554');
    EXPECT_FALSE(unicodeToCp437(0).has_value());
}

}  // namespace
}  // namespace cantidex::platform
