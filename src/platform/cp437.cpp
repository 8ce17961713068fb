#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "platform/utf8.h"

namespace cantidex::platform {

namespace {

constexpr std::array<char32_t, 256> unicode = [] {
    std::array<char32_t, 256> table{};
    constexpr char32_t low[32] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    constexpr char32_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    };
    for (int i = 0; i < 32; ++i) table[static_cast<std::size_t>(i)] = low[i];
    for (int i = 32; i < 127; ++i) table[static_cast<std::size_t>(i)] = static_cast<char32_t>(i);
    table[127] = 0x2302;
    for (int i = 0; i < 128; ++i) table[static_cast<std::size_t>(128 + i)] = high[i];
    return table;
}();

struct Utf8Table {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> lengths{};
};

constexpr Utf8Table utf8 = [] {
    Utf8Table t{};
    for (std::size_t i = 0; i < 256; ++i) {
        const char32_t c = unicode[i];
        auto& b = t.bytes[i];
        if (c < 0x80) {
            b[0] = static_cast<char>(c);
            t.lengths[i] = 1;
        } else if (c < 0x800) {
            b[0] = static_cast<char>(0xC0 | (c >> 6));
            b[1] = static_cast<char>(0x80 | (c & 0x3F));
            t.lengths[i] = 2;
        } else {
            b[0] = static_cast<char>(0xE0 | (c >> 12));
            b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            b[2] = static_cast<char>(0x80 | (c & 0x3F));
            t.lengths[i] = 3;
        }
    }
    return t;
}();

// Characters typed in their usual Unicode form where the code page's glyph
// has another code point: Greek beta for the sharp s, the ohm sign for omega.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 2> typedAliases = {{
    {U'\u03B2', 0xE1},
    {U'\u2126', 0xEA},
}};

// Code points in order, for the way back; byte 0 has none.
using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>, 255 + typedAliases.size()>;

constexpr ReverseTable reverse = [] {
    ReverseTable table{};
    std::size_t n = 0;
    for (std::size_t byte = 1; byte < 256; ++byte) table[n++] = {unicode[byte], static_cast<std::uint8_t>(byte)};
    for (const auto& alias : typedAliases) table[n++] = alias;
    std::sort(table.begin(), table.end());
    return table;
}();

}  // namespace

std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint) {
    // The printable ASCII characters are themselves in code page 437.
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<std::uint8_t>(codePoint);
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), std::pair<char32_t, std::uint8_t>{codePoint, 0});
    if (found != reverse.end() && found->first == codePoint) return found->second;
    return std::nullopt;
}

char32_t cp437ToUnicode(std::uint8_t character) { return unicode[character]; }

std::string_view cp437ToUtf8(std::uint8_t character) {
    return {utf8.bytes[character].data(), utf8.lengths[character]};
}

std::string cp437TextToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) out += cp437ToUtf8(static_cast<std::uint8_t>(c));
    return out;
}

std::string utf8TextToCp437(std::string_view text, char missing) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8 u = decodeUtf8(bytes, at);
        at += u.length;
        const auto character = u.kind == Utf8::Kind::complete ? unicodeToCp437(u.codePoint) : std::nullopt;
        out += character ? static_cast<char>(*character) : missing;
    }
    return out;
}

}  // namespace cantidex::platform
