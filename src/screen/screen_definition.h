#pragma once
// Screen definitions as typed, constant records: a ScreenHeader
// and its elements, with the element kinds, flags and fields of the byte
// format in the same order. The resolved colours (bytes 4 and 10 of the
// byte format) are not part of the constant records; the open screen keeps
// them. Constant texts are held directly instead of by a data reference.
//
// Elements are named by their element number: 1 for the first element of
// the definition, 0 for the header. A `repeat` of noGroup means none.
// VariableText, TextBoxField and MenuVariableItem are not provided: no
// screen of the program has one, so a definition may not use them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <string_view>
#include <variant>

#include "screen/descriptors.h"

namespace cantidex::screen {

inline constexpr std::uint16_t noGroup = 0xFFFF;

// ElementFlags.
inline constexpr std::uint16_t flagInherit = 0x0001;
inline constexpr std::uint16_t flagBlink = 0x0002;
inline constexpr std::uint16_t flagReverse = 0x0004;
inline constexpr std::uint16_t flagBright = 0x0008;
inline constexpr std::uint16_t flagKeepCharacters = 0x0010;  // PaintArea; ScreenHeader: do not clear
inline constexpr std::uint16_t flagConstantText = 0x0020;
inline constexpr std::uint16_t flagReverseHighlight = 0x0040;
inline constexpr std::uint16_t flagPacked = 0x0080;
inline constexpr std::uint16_t flagRequired = 0x0100;  // ListField, MenuField: wrap around
inline constexpr std::uint16_t flagWrap = 0x0100;
inline constexpr std::uint16_t flagUpperCase = 0x0200;
inline constexpr std::uint16_t flagLeftJustify = 0x0400;
inline constexpr std::uint16_t flagNumLock = 0x0800;
inline constexpr std::uint16_t flagAutoComplete = 0x1000;  // MenuField: select at once on its letter
inline constexpr std::uint16_t flagOvertype = 0x2000;
inline constexpr std::uint16_t flagInsert = 0x4000;
inline constexpr std::uint16_t flagNeedsOldDisplay = 0x8000;  // ScreenHeader

// Element kind bytes.
inline constexpr std::uint8_t kindScreenHeader = 0x31;
inline constexpr std::uint8_t kindPaintArea = 0x36;
inline constexpr std::uint8_t kindRepeatGroup = 0x09;
inline constexpr std::uint8_t kindTextElement = 0x0B;
inline constexpr std::uint8_t kindMenuItem = 0x0A;
inline constexpr std::uint8_t kindEntryField = 0x32;
inline constexpr std::uint8_t kindMenuField = 0x33;
inline constexpr std::uint8_t kindPauseField = 0x34;
inline constexpr std::uint8_t kindListField = 0x35;

struct ScreenHeader {
    static constexpr std::uint8_t kind = kindScreenHeader;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;  // base colour
    std::uint8_t rows = 0;       // 0: full screen, no save and restore
    std::uint8_t cols = 0;       // 0: 80
    DescriptorId rowRef = noDescriptor;
    DescriptorId colRef = noDescriptor;
    DescriptorId helpRef = noDescriptor;
    std::uint8_t border = 0xFF;  // 0-15; 0xFF leaves the border unchanged
};

struct PaintArea {
    static constexpr std::uint8_t kind = kindPaintArea;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;
    std::uint8_t row = 1;
    std::uint8_t col = 1;
    std::uint16_t repeat = noGroup;
    std::uint8_t height = 1;
    std::uint8_t width = 1;
};

struct RepeatGroup {
    static constexpr std::uint8_t kind = kindRepeatGroup;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0;
    std::uint8_t row = 0;  // not used for placement
    std::uint8_t col = 0;
    std::uint8_t down = 1;
    std::uint8_t across = 1;
    std::uint8_t rowStep = 1;
    std::uint8_t colStep = 0;
    DescriptorId indexRef = noDescriptor;
    std::uint16_t firstField = 0;
    std::uint16_t lastField = 0;
    std::uint16_t users = 1;  // informational only
};

// A constant text (flag 0x0020; packed with 0x0080) or, without 0x0020, a
// text slot of `length` cells.
struct TextElement {
    static constexpr std::uint8_t kind = kindTextElement;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;
    std::uint8_t row = 1;
    std::uint8_t col = 1;
    std::uint16_t repeat = noGroup;
    std::uint8_t length = 0;  // packed bytes with 0x0080
    std::string_view text{};
};

struct MenuItem {
    static constexpr std::uint8_t kind = kindMenuItem;
    std::uint16_t flags = flagConstantText;
    std::uint8_t colour = 0x07;
    std::uint8_t row = 1;
    std::uint8_t col = 1;
    std::uint16_t repeat = noGroup;
    std::uint8_t highlight = 0x70;
    DescriptorId helpRef = noDescriptor;
    std::uint16_t unused = 0xFFFF;
    DescriptorId showRef = noDescriptor;
    DescriptorId hotKeyRef = noDescriptor;
    std::uint8_t length = 0;
    std::string_view text{};
};

struct EntryField {
    static constexpr std::uint8_t kind = kindEntryField;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;
    std::uint8_t row = 1;
    std::uint8_t col = 1;
    std::uint16_t repeat = noGroup;
    std::uint8_t highlight = 0x70;
    DescriptorId helpRef = noDescriptor;
    DescriptorId pictureRef = noDescriptor;
    DescriptorId backRef = noDescriptor;
    DescriptorId useRef = noDescriptor;
};

struct MenuField {
    static constexpr std::uint8_t kind = kindMenuField;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;
    std::uint8_t row = 1;
    std::uint8_t col = 1;
    std::uint16_t repeat = noGroup;
    std::uint8_t highlight = 0x70;
    DescriptorId helpRef = noDescriptor;
    DescriptorId pictureRef = noDescriptor;
    DescriptorId backRef = noDescriptor;
    DescriptorId useRef = noDescriptor;
    std::uint16_t itemCount = 0;  // MenuItem elements that follow
};

struct PauseField {
    static constexpr std::uint8_t kind = kindPauseField;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;
    std::uint8_t row = 1;
    std::uint8_t col = 1;
    std::uint16_t repeat = noGroup;
    std::uint8_t highlight = 0x70;
    DescriptorId helpRef = noDescriptor;
    DescriptorId pictureRef = noDescriptor;
    DescriptorId backRef = noDescriptor;
    DescriptorId promptRef = noDescriptor;
};

struct ListField {
    static constexpr std::uint8_t kind = kindListField;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0x07;
    std::uint8_t row = 1;
    std::uint8_t col = 1;
    std::uint16_t repeat = noGroup;  // the list's RepeatGroup
    std::uint8_t highlight = 0x70;
    DescriptorId helpRef = noDescriptor;
    DescriptorId pictureRef = noDescriptor;
    DescriptorId backRef = noDescriptor;
    DescriptorId useRef = noDescriptor;  // the row-number variable (the group's indexRef)
    std::uint8_t barHeight = 1;
    std::uint8_t barWidth = 1;
};

using Element = std::variant<PaintArea, RepeatGroup, TextElement, MenuItem, EntryField, MenuField, PauseField, ListField>;

struct ScreenDefinition {
    ScreenHeader header{};
    std::span<const Element> elements{};
};

// The 9-byte prefix every element shares.
struct ElementPrefix {
    std::uint8_t kind = 0;
    std::uint16_t flags = 0;
    std::uint8_t colour = 0;
    std::uint8_t row = 0;
    std::uint8_t col = 0;
    std::uint16_t repeat = noGroup;
};

constexpr ElementPrefix prefixOf(const Element& element) {
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RepeatGroup>) return ElementPrefix{E::kind, e.flags, e.colour, e.row, e.col, noGroup};
            else return ElementPrefix{E::kind, e.flags, e.colour, e.row, e.col, e.repeat};
        },
        element);
}

constexpr std::uint8_t kindOf(const Element& element) { return prefixOf(element).kind; }

// Fields are the entry, menu, pause and list fields, numbered from 1 in element order.
constexpr bool isField(const Element& element) {
    const std::uint8_t kind = kindOf(element);
    return kind == kindEntryField || kind == kindMenuField || kind == kindPauseField || kind == kindListField;
}

// The fields that only some kinds have, read from any element: the kinds
// without one give the value that stands for none.

// The highlight byte of a field or menu item; 0 for the other kinds.
constexpr std::uint8_t highlightByteOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> std::uint8_t {
            if constexpr (requires { e.highlight; }) return e.highlight;
            else return 0;
        },
        element);
}

// The variable a field shows and edits (a list: its row number).
constexpr DescriptorId useRefOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> DescriptorId {
            if constexpr (requires { e.useRef; }) return e.useRef;
            else return noDescriptor;
        },
        element);
}

constexpr DescriptorId pictureRefOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> DescriptorId {
            if constexpr (requires { e.pictureRef; }) return e.pictureRef;
            else return noDescriptor;
        },
        element);
}

// The help topic of a field or menu item.
constexpr DescriptorId helpRefOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> DescriptorId {
            if constexpr (requires { e.helpRef; }) return e.helpRef;
            else return noDescriptor;
        },
        element);
}

// The field a field goes back to when it is left backwards.
constexpr DescriptorId backRefOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> DescriptorId {
            if constexpr (requires { e.backRef; }) return e.backRef;
            else return noDescriptor;
        },
        element);
}

// The length byte of a text element or menu item (cells of a slot, bytes of
// a constant text); 0 for the other kinds.
constexpr int textLengthOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> int {
            if constexpr (requires { e.length; }) return e.length;
            else return 0;
        },
        element);
}

// The text bytes of a text element or menu item as declared (uncut, still
// packed); empty for the other kinds.
constexpr std::string_view declaredTextOf(const Element& element) {
    return std::visit(
        [](const auto& e) -> std::string_view {
            if constexpr (requires { e.text; }) return e.text;
            else return {};
        },
        element);
}

// The instances a repeat group declares: down by across (0 for a group
// declared empty). The accept loop walks a group's fields this many times.
constexpr int declaredInstances(const RepeatGroup& group) { return group.down * group.across; }

// The instances the elements of a group are drawn at: those declared, but
// never fewer than one, since every element is drawn at least once.
constexpr int drawnInstances(const RepeatGroup& group) {
    return declaredInstances(group) < 1 ? 1 : declaredInstances(group);
}

// Checks of a constant table of elements, for the static_asserts beside the
// program's screen definitions. A definition names its elements by number
// (a repeat names its group, a group its first and last fields); each name
// is checked against the table, so that an element inserted before it makes
// the build fail instead of making the name mean another element.

// Element number `number` of the table (1 for the first) if it is a Kind,
// else null.
template <typename Kind>
constexpr const Kind* elementAt(std::span<const Element> elements, std::size_t number) {
    if (number < 1 || number > elements.size()) return nullptr;
    return std::get_if<Kind>(&elements[number - 1]);
}

// The field number of element `number` (fields counted from 1 in element
// order); 0 when it is not a field.
constexpr int fieldNumberOf(std::span<const Element> elements, std::size_t number) {
    if (number < 1 || number > elements.size() || !isField(elements[number - 1])) return 0;
    int field = 0;
    for (std::size_t i = 0; i < number; ++i)
        if (isField(elements[i])) ++field;
    return field;
}

constexpr int fieldCountOf(std::span<const Element> elements) {
    int count = 0;
    for (const Element& element : elements)
        if (isField(element)) ++count;
    return count;
}

// The element of field number `field`, or null when there is no such field.
constexpr const Element* fieldAt(std::span<const Element> elements, int field) {
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (isField(elements[i]) && --field == 0) return &elements[i];
    return nullptr;
}

// Whether the numbers inside a table hold together: every repeat names one
// of its repeat groups; a group's first and last fields are fields that
// repeat with it; every menu field is followed by its itemCount menu items.
constexpr bool elementNumbersHold(std::span<const Element> elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& element = elements[i];
        const std::uint16_t repeat = prefixOf(element).repeat;
        if (repeat != noGroup && !elementAt<RepeatGroup>(elements, repeat)) return false;
        if (const auto* group = std::get_if<RepeatGroup>(&element); group && group->firstField != 0) {
            if (group->firstField > group->lastField) return false;
            for (int field = group->firstField; field <= group->lastField; ++field) {
                const Element* member = fieldAt(elements, field);
                if (!member || prefixOf(*member).repeat != i + 1) return false;
            }
        }
        if (const auto* menu = std::get_if<MenuField>(&element)) {
            if (i + menu->itemCount >= elements.size()) return false;
            for (std::size_t item = 1; item <= menu->itemCount; ++item)
                if (!std::holds_alternative<MenuItem>(elements[i + item])) return false;
        }
    }
    return true;
}

// Unpacks a packed text: 0xFF c n stands for c repeated n times.
std::string unpackText(std::string_view packed);

// The constant text of a text element or menu item, cut to its length and
// unpacked; empty for a text slot and for the other kinds.
std::string elementText(const Element& element);

}  // namespace cantidex::screen
