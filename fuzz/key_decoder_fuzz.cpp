// Fuzz target: the key decoder. The first byte chooses the terminal family
// and the erase byte; the rest is what a terminal sent, decoded as the key
// reader does: a key that may still grow waits, and is taken as it stands
// once the terminal has been quiet. Every step must consume at least one
// byte and no more than it was given, and the quiet decode never waits.

#include <span>
#include <vector>

#include "fuzz_target.h"
#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cantidex;
    if (size == 0) return 0;
    platform::DecoderOptions options;
    options.family = static_cast<platform::TerminalFamily>(data[0] % 3);
    options.eraseByte = (data[0] & 0x80) != 0 ? 0x08 : 0x7F;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<platform::KeyCode> keys;
    while (!rest.empty()) {
        platform::Decoded decoded = platform::decodeKey(rest, false, options);
        if (decoded.status == platform::DecodeStatus::needMore) decoded = platform::decodeKey(rest, true, options);
        if (decoded.status == platform::DecodeStatus::needMore) fuzz::finding("a quiet terminal's bytes still wait");
        if (decoded.length == 0) fuzz::finding("a key of no bytes");
        if (decoded.length > rest.size()) fuzz::finding("a key longer than the bytes");
        if (decoded.status == platform::DecodeStatus::key) keys.push_back(decoded.code);
        rest = rest.subspan(decoded.length);
    }
    return 0;
}
