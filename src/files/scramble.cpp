#include "files/scramble.h"

#include "files/little_endian.h"

namespace cantidex::files {

namespace {
// Any constant will do, as long as creating and opening agree on it.
constexpr std::uint16_t scrambleSeed = 0x5A3C;
}

std::uint16_t scrambleKeyFrom(std::string_view ownerName) {
    const std::string_view text = trimTrailingBlanks(ownerName);
    std::uint16_t key = scrambleSeed;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const auto word = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[i]) |
                                                     (static_cast<std::uint8_t>(text[i + 1]) << 8));
        key = static_cast<std::uint16_t>(key + word);
    }
    return key;
}

void scramble(std::span<std::uint8_t> bytes, std::uint16_t key) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) putU16(bytes, i, static_cast<std::uint16_t>(getU16(bytes, i) ^ key));
}

}  // namespace cantidex::files
