// What the screen definitions need at run time beyond their constant
// records: the unpacking of packed texts.

#include "screen/screen_definition.h"

namespace cantidex::screen {

std::string unpackText(std::string_view packed) {
    std::string text;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(packed[i]);
        if (byte == 0xFF && i + 2 < packed.size()) {
            text.append(static_cast<std::uint8_t>(packed[i + 2]), packed[i + 1]);
            i += 2;
        } else {
            text.push_back(packed[i]);
        }
    }
    return text;
}

}  // namespace cantidex::screen
