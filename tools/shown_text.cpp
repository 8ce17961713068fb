#include "shown_text.h"

#include <cstdint>
#include <span>

#include "platform/utf8.h"

namespace cantidex::tool {

namespace {

bool isControl(char32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

void appendEscaped(std::string& out, std::uint8_t byte) {
    constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

}  // namespace

std::string shown(std::string_view text, bool keepLineEnds) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const platform::Utf8 character = platform::decodeUtf8(bytes, at);
        const bool lineEnd = keepLineEnds && (bytes[at] == '\n' || (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n'));
        if (character.kind != platform::Utf8::Kind::complete || (isControl(character.codePoint) && !lineEnd)) {
            // A byte at a time: what follows a broken sequence is looked at afresh.
            const std::size_t length = character.kind == platform::Utf8::Kind::complete ? character.length : 1;
            for (std::size_t k = 0; k < length; ++k) appendEscaped(out, bytes[at + k]);
            at += length;
            continue;
        }
        out.append(text.substr(at, character.length));
        at += character.length;
    }
    return out;
}

}  // namespace cantidex::tool
