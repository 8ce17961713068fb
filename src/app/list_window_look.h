#pragma once
// The look the browse's two list windows share, In Other Hymnals (F2) and
// Sung (F5): their width, colours and frame, and where their lines stand,
// so that the second looks like the first by construction.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/screen_texts.h"

namespace cantidex::app::list_window {

using namespace frame;

// Lines past the twelfth are not shown: the window and its shadow then
// reach row 24 from row 5.
inline constexpr int maxLines = 12;

inline constexpr int windowCols = 78;
inline constexpr std::uint8_t windowColour = 0x4F;
inline constexpr std::uint8_t frameColour = 0x4E;

// Where the lines begin, and how long a line is.
inline constexpr std::uint8_t firstLineRow = 5;
inline constexpr std::uint8_t lineCol = 4;
inline constexpr std::uint8_t lineLength = 72;

// The title looked up, centred on row 2 between the frame's sides.
inline constexpr std::uint8_t lookedUpCol = 2;
inline constexpr std::uint8_t lookedUpLength = windowCols - 2;

inline constexpr TextBytes topLine = runs({{doubleTopLeft, 1}, {doubleHorizontal, windowCols - 2}, {doubleTopRight, 1}});
inline constexpr TextBytes sideLine = runs({{doubleVertical, 1}, {transparent, windowCols - 2}, {doubleVertical, 1}});
inline constexpr TextBytes ruleLine = runs({{doubleTeeLeft, 1}, {doubleHorizontal, windowCols - 2}, {doubleTeeRight, 1}});
inline constexpr TextBytes thinRuleLine =
    runs({{singleTeeLeftOnDouble, 1}, {singleHorizontal, windowCols - 2}, {singleTeeRightOnDouble, 1}});
inline constexpr TextBytes bottomLine =
    runs({{doubleBottomLeft, 1}, {doubleHorizontal, windowCols - 2}, {doubleBottomRight, 1}});

// The text cut to the width, with "..." where it was cut (code page 437
// has no ellipsis character).
inline std::string fitted(std::string text, std::size_t width) {
    if (text.size() > width) text = text.substr(0, width - 3) + "...";
    return text;
}

// The title looked up, centred in its row.
inline std::string lookedUpText(std::string_view title) {
    const std::string shown = fitted(std::string(title), lookedUpLength);
    std::string row((lookedUpLength - shown.size()) / 2, ' ');
    row += shown;
    row.resize(lookedUpLength, ' ');
    return row;
}

}  // namespace cantidex::app::list_window
