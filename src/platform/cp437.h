#pragma once
// Code page 437, the character set of the program's text, and its Unicode
// equivalents: the terminal speaks UTF-8, the program its own bytes.

#include <cstdint>
#include <optional>

namespace cantidex::platform {

// The Unicode code point of the glyph a code page 437 byte shows. Byte 0
// shows as a space.
char32_t cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte of a Unicode code point, or nullopt when the set
// has no such character. U+0000 has none.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);

}  // namespace cantidex::platform
