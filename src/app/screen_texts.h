#pragma once
// Helpers for writing the program's constant screen definitions: frame
// lines and packed texts built at compile time, the text elements the
// screens are made of, and the scope of a procedure's screens.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "screen/descriptors.h"
#include "screen/run_time_windows.h"
#include "screen/screen_definition.h"
#include "screen/screens.h"

namespace cantidex::app {

// Code page 437 frame characters. Every screen's frame rows leave their
// blanks transparent, so that the window's base colour and its paints show
// through them; only the lines and corners are drawn in the frame's colour.
namespace frame {
inline constexpr char doubleTopLeft = '\xC9';
inline constexpr char doubleTopRight = '\xBB';
inline constexpr char doubleBottomLeft = '\xC8';
inline constexpr char doubleBottomRight = '\xBC';
inline constexpr char doubleHorizontal = '\xCD';
inline constexpr char doubleVertical = '\xBA';
inline constexpr char doubleTeeLeft = '\xCC';
inline constexpr char doubleTeeRight = '\xB9';
inline constexpr char singleTeeLeftOnDouble = '\xC7';
inline constexpr char singleTeeRightOnDouble = '\xB6';
inline constexpr char singleTopLeft = '\xDA';
inline constexpr char singleTopRight = '\xBF';
inline constexpr char singleBottomLeft = '\xC0';
inline constexpr char singleBottomRight = '\xD9';
inline constexpr char singleHorizontal = '\xC4';
inline constexpr char singleVertical = '\xB3';
inline constexpr char arrowUp = '\x18';
inline constexpr char arrowDown = '\x19';
inline constexpr char transparent = '\0';  // leaves the cell under it as it is
}  // namespace frame

// The bytes of a constant text, held in the definition's own storage so
// that a TextElement can point at them.
struct TextBytes {
    std::array<char, 96> bytes{};
    std::size_t size = 0;

    constexpr std::string_view view() const { return {bytes.data(), size}; }
    constexpr void push(char c) { bytes[size++] = c; }
};

struct Run {
    char character = ' ';
    int count = 1;
};

// A text made of runs of one character each, unpacked (a frame line).
consteval TextBytes runs(std::initializer_list<Run> parts) {
    TextBytes text;
    for (const Run& part : parts)
        for (int i = 0; i < part.count; ++i) text.push(part.character);
    return text;
}

// Packs a text: a run of four or more blanks becomes 0xFF, blank, count.
consteval TextBytes packBlanks(std::string_view plain) {
    TextBytes packed;
    for (std::size_t i = 0; i < plain.size();) {
        std::size_t run = 0;
        while (i + run < plain.size() && plain[i + run] == ' ') ++run;
        if (run >= 4) {
            packed.push('\xFF');
            packed.push(' ');
            packed.push(static_cast<char>(run));
            i += run;
        } else {
            packed.push(plain[i]);
            ++i;
        }
    }
    return packed;
}

// The first column of a text centred in a window of the given width: the
// odd blank goes before it.
constexpr std::uint8_t centredIn(int width, std::string_view text) {
    return static_cast<std::uint8_t>(1 + (width - static_cast<int>(text.size()) + 1) / 2);
}

// A constant text in its own colour (frame lines).
constexpr screen::TextElement colouredText(std::uint8_t colour, std::uint8_t row, std::uint8_t col, std::string_view text,
                                           std::uint16_t repeat = screen::noGroup) {
    return {.flags = screen::flagConstantText, .colour = colour, .row = row, .col = col, .repeat = repeat,
            .length = static_cast<std::uint8_t>(text.size()), .text = text};
}

// A constant text in the colour already at its first cell.
constexpr screen::TextElement inheritedText(std::uint8_t row, std::uint8_t col, std::string_view text,
                                            std::uint16_t extraFlags = 0) {
    return {.flags = static_cast<std::uint16_t>(screen::flagConstantText | screen::flagInherit | extraFlags),
            .row = row, .col = col, .length = static_cast<std::uint8_t>(text.size()), .text = text};
}

// Rows of a frame that repeat one line down the window.
constexpr screen::RepeatGroup rowsDown(std::uint8_t count, std::uint8_t step = 1) {
    return {.down = count, .across = 1, .rowStep = step};
}

// Whether element `number` of a table is rows made by rowsDown(count, step):
// for the static_asserts that tie a group's name to its element.
constexpr bool isRowsDown(std::span<const screen::Element> elements, std::size_t number, std::uint8_t count,
                          std::uint8_t step = 1) {
    const auto* group = screen::elementAt<screen::RepeatGroup>(elements, number);
    return group && group->down == count && group->rowStep == step;
}

// A field that completes at once and never waits: an entry field with no
// variable and no picture.
constexpr screen::EntryField stopField(std::uint8_t row, std::uint8_t col) { return {.row = row, .col = col}; }

// A procedure's descriptor area, and its screens closed, newest first, when
// the procedure returns by any way.
class ProcedureScreens {
public:
    ProcedureScreens() = default;
    ProcedureScreens(const ProcedureScreens&) = delete;
    ProcedureScreens& operator=(const ProcedureScreens&) = delete;
    ~ProcedureScreens() { screen::closeScreensOf(area); }

    screen::DescriptorArea area;
};


}  // namespace cantidex::app
