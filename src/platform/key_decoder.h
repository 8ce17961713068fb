#pragma once
// Turns the bytes a terminal sends into the program's key codes. Pure: it
// looks only at the bytes it is given, so every terminal's forms can be
// tested as tables of byte strings.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/key_input.h"

namespace cantidex::platform {

// The few places where terminals disagree on what one byte string means.
enum class TerminalFamily : std::uint8_t {
    xterm,         // xterm and the many that follow it (VT220 keys, tmux, kitty ...)
    rxvt,          // Shift-F keys as F11-F20, modifiers in the final byte
    linuxConsole,  // F1-F5 as CSI [ A-E, Shift-F1-F8 as F13-F20
};

// The family a TERM value names.
TerminalFamily terminalFamily(std::string_view term);

struct DecoderOptions {
    TerminalFamily family = TerminalFamily::xterm;
    // The byte the terminal's Backspace key sends (its erase character).
    // With 0x08 the byte 0x08 is Backspace rather than Ctrl-H, and 0x7F is
    // Ctrl-Backspace.
    std::uint8_t eraseByte = 0x7F;
};

enum class DecodeStatus : std::uint8_t {
    key,       // `code` is a key, made of the first `length` bytes
    noCode,    // the first `length` bytes are no key: drop them
    needMore,  // the bytes may be the start of a longer key: wait for more
};

struct Decoded {
    DecodeStatus status = DecodeStatus::needMore;
    KeyCode code = 0;
    std::size_t length = 0;
};

// Decodes the first key in `bytes`. `atEnd` says that no more bytes are
// coming soon (the terminal has been quiet for the Esc delay): a lone Esc,
// or an incomplete sequence, is then taken as it stands and never gives
// `needMore`. An empty span gives `needMore` with length 0.
Decoded decodeKey(std::span<const std::uint8_t> bytes, bool atEnd, const DecoderOptions& options = {});

}  // namespace cantidex::platform
