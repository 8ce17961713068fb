#pragma once
// Code page 437, the PC's character set, as Unicode: the full 256-glyph
// table of the text screen, with the glyphs of 0x01-0x1F and 0x7F (0x00
// shows as a blank, as on the screen), and the way back for typed text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cantidex::platform {

char32_t cp437ToUnicode(std::uint8_t character);

// The UTF-8 bytes of a code page 437 character.
std::string_view cp437ToUtf8(std::uint8_t character);

// A whole text, byte by byte.
std::string cp437TextToUtf8(std::string_view text);

// The code page 437 byte of a Unicode code point, or nullopt when the set
// has no such character. U+0000 has none.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

// A UTF-8 text (a name the system gives) in code page 437, for the screen:
// a character the set lacks, or bytes that are not UTF-8, become `missing`.
std::string utf8TextToCp437(std::string_view text, char missing = '?');

}  // namespace cantidex::platform
