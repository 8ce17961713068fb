// What the screen definitions need at run time beyond their constant
// records: the unpacking of packed texts, and the constant text an element
// draws.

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

std::string elementText(const Element& element) {
    const std::uint16_t flags = prefixOf(element).flags;
    const std::uint8_t kind = kindOf(element);
    if ((kind != kindTextElement && kind != kindMenuItem) || !(flags & flagConstantText)) return {};
    std::string_view text = declaredTextOf(element);
    const auto length = static_cast<std::size_t>(textLengthOf(element));
    if (length != 0 && length < text.size()) text = text.substr(0, length);
    return (flags & flagPacked) ? unpackText(text) : std::string(text);
}

}  // namespace cantidex::screen
