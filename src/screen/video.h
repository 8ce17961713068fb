#pragma once
// The display adapter and video output: the 80 x 25 cells and the
// primitives that every other part of the screen engine draws through.
//
// On a terminal there is no adapter to detect: a colour terminal is an
// adapter that needs no retrace wait (video flags 0), and a terminal
// without colours, or NO_COLOR set, is the display in mode 2 (flag 0x02)
// with its monochrome attribute mapping.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame.h"

namespace cantidex::screen {

using platform::Cell;
using platform::Frame;
using platform::cursorHidden;

inline constexpr int screenRows = platform::frameRows;
inline constexpr int screenCols = platform::frameCols;

// Video flags.
inline constexpr std::uint8_t videoMonoAdapter = 0x01;
inline constexpr std::uint8_t videoMonoMapping = 0x02;
inline constexpr std::uint8_t videoRetraceWait = 0x04;

// Modes of writeCells.
inline constexpr std::uint16_t writeColour = 0x01;       // give the cells the attribute
inline constexpr std::uint16_t writeReverse = 0x02;      // reverse the attribute
inline constexpr std::uint16_t writeBright = 0x04;       // set bit 0x08
inline constexpr std::uint16_t writeBlink = 0x08;        // set bit 0x80
inline constexpr std::uint16_t writeTransparent = 0x10;  // a 0x00 character leaves its cell unchanged
inline constexpr std::uint16_t writePairs = 0x80;        // the text is (character, attribute) pairs
inline constexpr std::uint16_t writeSpaceFill = 0x100;   // after the text's end: spaces
inline constexpr std::uint16_t writeRepeatLast = 0x200;  // after the text's end: the last character again
inline constexpr std::uint16_t writeForeground = 0x400;  // foreground only, the cell's background kept

struct VideoState {
    std::uint8_t videoFlags = 0;
    std::uint8_t herculesColour = 0;
    std::uint16_t videoSegment = 0xB800;
    std::uint16_t videoOffset = 0;
    std::uint16_t multitasker = 0;
    std::uint16_t crtStatusPort = 0x3DA;
    std::uint8_t screenWidth = 80;
    // The video memory, the cursor, the border and the display-enabled flag.
    Frame frame{};
};

// The one VideoState of the program.
VideoState& videoState();

// Back to the state at start: a colour display (flags 0), all cells spaces
// in light grey on black, the cursor at the top left as an underline.
void resetVideoState();

// Display set-up for a terminal: colourTerminal false (or NO_COLOR set, the
// caller's business) gives mode 2 (flag 0x02). "VORVID" starting with 'Y' or
// 'y', and option F, clear flag 0x04 (no retrace wait); no terminal sets it.
void setUpDisplay(bool colourTerminal, std::string_view vorvid = {}, bool optionF = false);

// Reads NO_COLOR, VORVID and whether the terminal has colours from the
// environment and calls setUpDisplay. terminalHasColours is the caller's
// answer from the terminal's capabilities.
void setUpDisplayFromEnvironment(bool terminalHasColours, bool optionF = false);

// The reverse of an attribute: foreground and background swapped, bright and blink kept.
constexpr std::uint8_t reverseAttribute(std::uint8_t a) {
    return static_cast<std::uint8_t>(((a & 0x70) >> 4) | (a & 0x88) | ((a & 0x07) << 4));
}

// The monochrome mapping of an attribute (the attribute itself unless video flag 0x02 is set).
std::uint8_t monoMap(std::uint8_t attribute);
// The mapping itself, whatever the flags say.
std::uint8_t monoMapAlways(std::uint8_t attribute);

// Writes count cells from text at (row, column). With mode 0x80 the text is
// (character, attribute) pairs. A count of 0 is the text's length up to its
// first 0x00 (nothing with mode 0x80). The end of the text counts as a 0x00.
void writeCells(int row, int column, int count, std::string_view text, std::uint8_t attribute, std::uint16_t mode);

// The characters of count cells from (row, column), clipped at column 80.
std::string readCells(int row, int column, int count);

struct SavedRect {
    std::uint8_t videoFlags = 0;
    std::uint8_t top = 1;
    std::uint8_t left = 1;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint16_t cursorPosition = 0;
    std::uint16_t cursorShape = 0;
    std::vector<Cell> cells;  // width x height, row by row

    // Its size as the saved bytes count: two per cell and a 9-byte head.
    std::size_t byteSize() const { return static_cast<std::size_t>(width) * height * 2 + 9; }
};

// A row or column of 0 counts as 1; 0 rows reach to row 25, 0 columns to column 80.
SavedRect saveRect(int row, int column, int rows, int columns);
void restoreRect(const SavedRect& saved);

void recolour(int row, int column, int rows, int columns, std::uint8_t attribute);
bool areaIsBlank(int row, int column, int rows, int columns);
// Fills the area with spaces in monoMap(attribute). Row or column 0 count as
// 1; 0 rows or columns reach to the screen edge.
void clearArea(int row, int column, int rows, int columns, std::uint8_t attribute);
// colour & 0x0F; 0xFF or above, or video flag 0x02 set: unchanged.
void setBorder(int colour);

// The cursor, as the BIOS video services set it.
void setCursorPosition(int row, int column);  // from 1
void setCursorShape(std::uint16_t shape);     // start line << 8 | end line
std::uint16_t cursorPosition();
std::uint16_t cursorShape();

}  // namespace cantidex::screen
