#pragma once
// The owner-name scrambling of headers, descriptors and, for encrypted
// files, record data and memo text.

#include <cstdint>
#include <span>
#include <string_view>

namespace cantidex::files {

// The key word derived from an owner name.
std::uint16_t scrambleKeyFrom(std::string_view ownerName);

// XORs every complete little-endian word of the bytes with the key; an odd
// last byte stays as it is. Applying it twice gives the bytes back.
void scramble(std::span<std::uint8_t> bytes, std::uint16_t key);

}  // namespace cantidex::files
