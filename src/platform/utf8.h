#pragma once
// One UTF-8 character at a time, for the edges where text comes in as
// UTF-8: the keys a terminal sends, the names the file system gives.

#include <cstddef>
#include <cstdint>
#include <span>

namespace cantidex::platform {

struct Utf8 {
    enum class Kind : std::uint8_t { complete, invalid, incomplete } kind;
    std::size_t length;  // the bytes it takes (of an invalid one: to drop)
    char32_t codePoint;
};

// The character that starts at b[start] (start < b.size()): complete, not
// UTF-8 (overlong forms and surrogates included), or cut short by the end.
inline Utf8 decodeUtf8(std::span<const std::uint8_t> b, std::size_t start) {
    const std::uint8_t lead = b[start];
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if (lead < 0x80) return {Utf8::Kind::complete, 1, lead};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
        return {Utf8::Kind::invalid, 1, 0};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (start + k >= b.size()) return {Utf8::Kind::incomplete, b.size() - start, 0};
        const std::uint8_t c = b[start + k];
        if ((c & 0xC0) != 0x80) return {Utf8::Kind::invalid, k, 0};
        cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {Utf8::Kind::invalid, length, 0};
    return {Utf8::Kind::complete, length, cp};
}

}  // namespace cantidex::platform
