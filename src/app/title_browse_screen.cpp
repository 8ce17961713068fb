#include "app/title_browse_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "hymnal/hymnals.h"

namespace cantidex::app::browse {

namespace {

using namespace screen;

// Where the heading of each hymnal stands on row 2, and the yellow paint
// behind it. Some hymnals paint the heading after the "Locate:" paint; the
// screen looks the same either way.
struct Heading {
    std::string_view text;
    std::uint8_t col;
    std::uint8_t paintCol;
    std::uint8_t paintWidth;
    bool paintAfterLocate;
};

constexpr std::uint8_t windowCols = 65;

constexpr std::uint8_t centredInWindow(std::string_view text) {
    return static_cast<std::uint8_t>(1 + (windowCols - text.size() + 1) / 2);
}

constexpr std::array<Heading, hymnal::hymnalCount> headings{{
    {hymnal::hymnals[0].title, 23, 23, 21, false},
    {hymnal::hymnals[1].title, 20, 20, 28, true},
    {hymnal::hymnals[2].title, 22, 19, 27, false},
    {hymnal::hymnals[3].title, 23, 20, 28, true},
    {hymnal::hymnals[4].title, 20, 20, 31, true},
    {hymnal::hymnals[5].title, 22, 20, 28, true},
    {hymnal::hymnals[6].title, centredInWindow(hymnal::hymnals[6].title), centredInWindow(hymnal::hymnals[6].title),
     static_cast<std::uint8_t>(hymnal::hymnals[6].title.size() + 1), true},
}};

// Frame lines, packed: 0xFF c n stands for c repeated n times. The blanks
// inside the frame are transparent (0x00), so that the paints beneath show.
constexpr std::string_view topLine{"\xC9\xFF\xCD\x3F\xBB", 5};
constexpr std::string_view blankLine{"\xBA\xFF\x00\x3F\xBA", 5};
constexpr std::string_view underHeading{"\xC7\xFF\xC4\x3F\xB6", 5};
constexpr std::string_view underList{"\xBA\xFF\xC4\x3F\xB6", 5};
constexpr std::string_view arrowsLine{"\xBA\xFF\x00\x07\x18\x19\xFF\x00\x36\xBA", 10};
constexpr std::string_view bottomLine{"\xC8\xFF\xCD\x3F\xBC", 5};

constexpr TextElement frame(std::uint8_t row, std::string_view packed, std::uint16_t repeat = noGroup) {
    return TextElement{.flags = flagConstantText | flagPacked, .colour = 0x1F, .row = row, .col = 1, .repeat = repeat,
                       .length = static_cast<std::uint8_t>(packed.size()), .text = packed};
}

constexpr TextElement label(std::uint8_t row, std::uint8_t col, std::string_view text) {
    return TextElement{.flags = flagConstantText | flagInherit, .row = row, .col = col,
                       .length = static_cast<std::uint8_t>(text.size()), .text = text};
}

constexpr TextElement cyanLabel(std::uint8_t row, std::uint8_t col, std::string_view text) {
    return TextElement{.flags = flagConstantText, .colour = 0x1B, .row = row, .col = col,
                       .length = static_cast<std::uint8_t>(text.size()), .text = text};
}

constexpr PaintArea paint(std::uint8_t colour, std::uint8_t row, std::uint8_t col, std::uint8_t height, std::uint8_t width) {
    return PaintArea{.colour = colour, .row = row, .col = col, .height = height, .width = width};
}

// The function keys, in yellow on row 22, centred in the window.
constexpr std::string_view footerKeys = "F1 - Help   F2 - Other Hymnals   F5 - Sung";
constexpr std::uint8_t footerKeysCol = centredInWindow(footerKeys);

// Element and field numbers the browse names, each checked against the
// table below it.
constexpr std::size_t locatorElement = 32;      // the locator's text slot on row 4
constexpr std::uint16_t listGroupElement = 35;  // the fifteen rows of the list
constexpr std::uint16_t listBarElement = 36;    // the list field, its bar on the rows
constexpr std::size_t listRowElement = 37;      // the title on each row
constexpr int elementCount = 37;

constexpr std::array<Element, elementCount> browseElements(const Heading& h) {
    const PaintArea headingPaint = paint(0x1E, 2, h.paintCol, 1, h.paintWidth);
    const PaintArea locatePaint = paint(0x1B, 4, 5, 1, 7);
    return {
        paint(0x70, 6, 6, 16, 54),  // the list area
        paint(0x1B, 22, 3, 2, 57),
        paint(0x1B, 23, 60, 1, 4),
        paint(0x1B, 24, 49, 1, 16),
        paint(0x1B, 23, 43, 2, 6),
        paint(0x1C, 23, 43, 1, 4),
        paint(0x1E, 22, footerKeysCol - 1, 1, static_cast<std::uint8_t>(footerKeys.size() + 2)),
        h.paintAfterLocate ? Element{locatePaint} : Element{headingPaint},
        h.paintAfterLocate ? Element{headingPaint} : Element{locatePaint},
        frame(1, topLine),
        RepeatGroup{.down = 2, .across = 1, .rowStep = 20, .colStep = 1},  // rows 2 and 22
        frame(2, blankLine, 11),
        frame(3, underHeading),
        RepeatGroup{.down = 17, .across = 1, .rowStep = 1, .colStep = 1},  // rows 4 to 20
        frame(4, blankLine, 14),
        frame(21, underList),
        frame(23, arrowsLine),
        frame(24, blankLine),
        frame(25, bottomLine),
        label(2, h.col, h.text),
        label(4, 5, "Locate:"),
        label(22, footerKeysCol, footerKeys),
        label(23, 5, "Use"),
        label(23, 12, "to Select"),
        cyanLabel(23, 24, "Ins to Add"),
        cyanLabel(23, 43, "Ente"),
        cyanLabel(23, 47, "r to "),
        label(23, 52, "View/Change"),
        cyanLabel(24, 5, "Del to Delete"),
        cyanLabel(24, 24, "Ctrl-Esc to Exit"),
        label(24, 43, "Locate to find"),
        TextElement{.colour = 0x1B, .row = 4, .col = 13, .length = 50},  // the locator
        EntryField{.flags = flagInherit, .row = 4, .col = 63},           // field 1
        EntryField{.flags = flagInherit, .row = 4, .col = 63},           // field 2
        RepeatGroup{.down = 15, .across = 1, .rowStep = 1, .colStep = 1, .indexRef = barRowId,
                    .firstField = listField, .lastField = listField, .users = 2},
        ListField{.flags = flagInherit | flagReverseHighlight, .row = 6, .col = 7, .repeat = listGroupElement,
                  .backRef = listBackId, .useRef = barRowId, .barHeight = 1, .barWidth = 52},  // field 3
        TextElement{.flags = flagInherit, .row = 6, .col = 8, .repeat = listGroupElement, .length = 50},  // the title of each row
    };
}

constexpr std::array<std::array<Element, elementCount>, hymnal::hymnalCount> elementsOf{
    browseElements(headings[0]), browseElements(headings[1]), browseElements(headings[2]), browseElements(headings[3]),
    browseElements(headings[4]), browseElements(headings[5]), browseElements(headings[6]),
};

// The named elements are what their names say, in every hymnal's browse.
constexpr bool namedElementsHold(std::span<const Element> elements) {
    const auto* locator = elementAt<TextElement>(elements, locatorElement);
    const auto* group = elementAt<RepeatGroup>(elements, listGroupElement);
    const auto* bar = elementAt<ListField>(elements, listBarElement);
    const auto* row = elementAt<TextElement>(elements, listRowElement);
    return elementNumbersHold(elements) && locator && !(locator->flags & flagConstantText) && locator->row == 4 &&
           group && group->indexRef == barRowId && bar && fieldNumberOf(elements, listBarElement) == listField &&
           bar->repeat == listGroupElement && row && !(row->flags & flagConstantText) && row->repeat == listGroupElement;
}
static_assert(std::ranges::all_of(elementsOf, [](const auto& elements) { return namedElementsHold(elements); }));

constexpr ScreenHeader browseHeader{.colour = 0x1F, .rows = 25, .cols = windowCols};
constexpr std::array<ScreenDefinition, hymnal::hymnalCount> browseScreens{{
    {browseHeader, elementsOf[0]}, {browseHeader, elementsOf[1]}, {browseHeader, elementsOf[2]},
    {browseHeader, elementsOf[3]}, {browseHeader, elementsOf[4]}, {browseHeader, elementsOf[5]},
    {browseHeader, elementsOf[6]},
}};

}  // namespace

const ScreenDefinition& browseScreen(int hymnal) { return browseScreens.at(static_cast<std::size_t>(hymnal - 1)); }

const Element& locatorSlot(int hymnal) { return browseScreen(hymnal).elements[locatorElement - 1]; }

const Element& listRowSlot(int hymnal) { return browseScreen(hymnal).elements[listRowElement - 1]; }

}  // namespace cantidex::app::browse
