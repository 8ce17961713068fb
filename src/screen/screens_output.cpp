// The output operations that procedures call directly, outside any field:
// text shown at a place, an area blanked or scrolled, the colour override,
// the cursor. Each of the first three leaves the area it touched as the last
// area, from which omitted places and the geometry operations are taken.

#include <algorithm>
#include <string>
#include <vector>

#include "screen/screens.h"
#include "screen/screens_internal.h"

namespace cantidex::screen {

using namespace detail;

namespace {

void setLastArea(int row, int col, int height, int width) { displayState().lastArea = {row, col, height, width}; }

// Area arguments as blankArea and scrollArea take them: omitted row or
// column 1, omitted or zero rows or columns to the screen edge, all clamped.
ScreenArea areaArguments(int row, int col, int rows, int cols) {
    // Row and column are settled first, because the room left to the edges depends on them. On 25
    // rows, row 20 leaves 25 - 20 + 1 = 6, so a request for 10 rows becomes 6.
    row = omittedArg(row) ? 1 : std::clamp(row, 1, screenRows);
    col = omittedArg(col) ? 1 : std::clamp(col, 1, screenCols);
    const int roomDown = screenRows - row + 1;
    const int roomRight = screenCols - col + 1;
    rows = (omittedArg(rows) || rows <= 0) ? roomDown : std::min(rows, roomDown);
    cols = (omittedArg(cols) || cols <= 0) ? roomRight : std::min(cols, roomRight);
    return {row, col, rows, cols};
}

}  // namespace

namespace detail {

std::string fitted(std::string_view text, int width) {
    if (text.size() > 255) text = text.substr(0, 255);
    // A width below 0 is taken as 0 and gives an empty string. "abc" becomes "ab" at width 2, and
    // gains two spaces at width 5.
    std::string result(text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(0, width)))));
    result.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
    return result;
}

}  // namespace detail

void showText(int row, int col, std::string_view text, int width) {
    const DisplayState& display = displayState();
    // An omitted row or column is that of the last area, whose position is not moved past the
    // text: a second call with both omitted writes at the same place again.
    row = omittedArg(row) ? display.lastArea.row : std::clamp(row, 1, screenRows);
    col = omittedArg(col) ? display.lastArea.col : std::clamp(col, 1, screenCols);
    if (omittedArg(width)) width = static_cast<int>(text.size());
    width = std::max(width, 0);
    const std::string cells = fitted(text, width);
    // Only an override asks for colour to be written; otherwise writeColour is left out and the 0
    // is just a filler.
    if (display.colourOverride) writeCells(row, col, width, cells, display.overrideAttribute, writeColour | writeTransparent);
    else writeCells(row, col, width, cells, 0, writeTransparent);
    setLastArea(row, col, 1, width);
}

void blankArea(int row, int col, int rows, int cols) {
    const DisplayState& display = displayState();
    const ScreenArea area = areaArguments(row, col, rows, cols);
    const std::string spaces(static_cast<std::size_t>(area.width), ' ');
    for (int r = 0; r < area.height; ++r) {
        // Unlike showText, neither write passes writeTransparent.
        if (display.colourOverride) writeCells(area.row + r, area.col, area.width, spaces, display.overrideAttribute, writeColour);
        else writeCells(area.row + r, area.col, area.width, spaces, 0, 0);
    }
    setLastArea(area.row, area.col, area.height, area.width);
}

void scrollArea(int row, int col, int rows, int cols, int count) {
    const DisplayState& display = displayState();
    const ScreenArea area = areaArguments(row, col, rows, cols);
    // Runs before the count is used as a row offset. A count within the limit but larger than the
    // area is kept, and then every row is freed.
    if (count == 0 || count > screenRows || count < -screenRows) count = 1;
    std::vector<std::string> lines;
    // All lines are read before any is written. Scrolling down would otherwise read rows that had
    // already been overwritten.
    for (int r = 0; r < area.height; ++r) lines.push_back(readCells(area.row + r, area.col, area.width));
    const std::string spaces(static_cast<std::size_t>(area.width), ' ');
    for (int r = 0; r < area.height; ++r) {
        const int from = r + count;
        const bool freed = from < 0 || from >= area.height;
        const std::string& text = freed ? spaces : lines[static_cast<std::size_t>(from)];
        // Moved lines are written without writeColour, so the characters move but their colours
        // are not carried along. Only freed rows take the override.
        if (freed && display.colourOverride) writeCells(area.row + r, area.col, area.width, text, display.overrideAttribute, writeColour);
        else writeCells(area.row + r, area.col, area.width, text, 0, 0);
    }
    setLastArea(area.row, area.col, area.height, area.width);
}

void setColourOverride(int foreground, int background, int border) {
    DisplayState& display = displayState();
    const bool noForeground = omittedArg(foreground);
    const bool noBackground = omittedArg(background);
    const bool noBorder = omittedArg(border);
    // Leaving out all three ends both overrides. It does not call setBorder, so the border on
    // display is not changed here.
    if (noForeground && noBackground && noBorder) {
        display.colourOverride = false;
        display.borderOverride = false;
        return;
    }
    // Border and text colour are separate: giving only a border leaves the text override as it
    // was, and the other way round.
    if (!noBorder) {
        display.borderOverride = true;
        display.borderOverrideColour = static_cast<std::uint8_t>(border & 0x0F);
        setBorder(border & 0x0F);
    }
    if (!noForeground || !noBackground) {
        // A missing half takes 7 or 0, not the value from an earlier override.
        const int fg = noForeground ? 7 : foreground;
        const int bg = noBackground ? 0 : background;
        // The low four foreground bits stay in place, its fifth bit moves to the top bit, and the
        // background fills the three between. Foreground 0x1E on background 1 gives 0x0E | 0x80 |
        // 0x10 = 0x9E.
        display.overrideAttribute = static_cast<std::uint8_t>((fg & 0x0F) | ((fg & 0x10) << 3) | ((bg & 7) << 4));
        display.colourOverride = true;
    }
}

void setCursor(int row, int col) {
    // Leaving out either argument hides the cursor and ignores the other. The low byte of the
    // shape is kept.
    if (omittedArg(row) || omittedArg(col)) {
        setCursorShape(static_cast<std::uint16_t>(cursorHidden | (cursorShape() & 0xFF)));
        return;
    }
    setCursorPosition(std::clamp(row, 1, screenRows), std::clamp(col, 1, screenCols));
    const bool monoAdapter = (videoState().videoFlags & videoMonoAdapter) != 0;
    // The shape is set on every placement, because an earlier call may have hidden the cursor.
    setCursorShape(monoAdapter ? 0x0B0D : 0x0607);
}

std::uint8_t resolveColour(std::uint8_t attribute, bool highlight) {
    const DisplayState& display = displayState();
    if (!display.colourOverride) return attribute;
    // Under an override the element's own attribute is ignored, and highlighting shows as the
    // override reversed. Without one, highlight has no effect and the attribute comes back
    // unchanged.
    return highlight ? reverseAttribute(display.overrideAttribute) : display.overrideAttribute;
}

}  // namespace cantidex::screen
