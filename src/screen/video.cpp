#include "screen/video.h"

#include <algorithm>
#include <cstdlib>

namespace cantidex::screen {

namespace {

VideoState theVideoState;

// An area on the screen, already clipped to it; empty when it lies outside.
struct Area {
    int row = 1;
    int column = 1;
    int rows = 0;
    int columns = 0;
};

// Row or column 0 counts as 1; rows or columns of 0 (or too many) reach to the screen edge.
Area clipArea(int row, int column, int rows, int columns) {
    if (row == 0) row = 1;
    if (column == 0) column = 1;
    if (row < 1 || row > screenRows || column < 1 || column > screenCols) return {row, column, 0, 0};
    const int roomDown = screenRows - row + 1;
    const int roomRight = screenCols - column + 1;
    if (rows <= 0 || rows > roomDown) rows = roomDown;
    if (columns <= 0 || columns > roomRight) columns = roomRight;
    return {row, column, rows, columns};
}

std::uint8_t byteAt(std::string_view text, std::size_t index) {
    return index < text.size() ? static_cast<std::uint8_t>(text[index]) : 0;
}

}  // namespace

VideoState& videoState() { return theVideoState; }

void resetVideoState() { theVideoState = VideoState{}; }

void setUpDisplay(bool colourTerminal, std::string_view vorvid, bool optionF) {
    VideoState& video = theVideoState;
    video.videoSegment = 0xB800;
    video.videoOffset = 0;
    video.crtStatusPort = 0x3DA;
    video.herculesColour = 0;
    video.multitasker = 0;
    // A terminal answers like an EGA or later adapter: no retrace wait.
    video.videoFlags = 0;
    if (!colourTerminal) video.videoFlags |= videoMonoMapping;  // mode 2, 80 x 25 black and white
    if (!vorvid.empty() && (vorvid[0] == 'Y' || vorvid[0] == 'y')) video.videoFlags &= ~videoRetraceWait;
    if (optionF) video.videoFlags &= ~videoRetraceWait;
}

void setUpDisplayFromEnvironment(bool terminalHasColours, bool optionF) {
    const char* noColour = std::getenv("NO_COLOR");
    const bool colour = terminalHasColours && (noColour == nullptr || noColour[0] == '\0');
    const char* vorvid = std::getenv("VORVID");
    setUpDisplay(colour, vorvid ? std::string_view(vorvid) : std::string_view(), optionF);
}

std::uint8_t monoMapAlways(std::uint8_t a) {
    const int c = a & 0x77;
    int result;
    if (c == 0x01) {
        result = 0x01;  // underline
    } else if (a & 0x08) {
        result = (a & 0x70) == 0x70 ? 0x70 : 0x07;
    } else {
        const int background = c >> 4;
        const int foreground = c & 7;
        if (background == foreground) result = 0x00;
        else if (background == 7) result = 0x70;
        else if (foreground != 0) result = 0x07;
        else result = 0x70;
    }
    return static_cast<std::uint8_t>(result | (a & 0x88));
}

std::uint8_t monoMap(std::uint8_t attribute) {
    return (theVideoState.videoFlags & videoMonoMapping) ? monoMapAlways(attribute) : attribute;
}

namespace {

// How many cells a write covers: `count`, or with 0 the text up to its
// terminating zero (nothing in pairs mode); at most 100 pairs; never past
// the end of the row.
int cellsToWrite(int column, int count, std::string_view text, std::uint16_t mode) {
    const bool pairs = (mode & writePairs) != 0;
    if (count == 0) {
        if (pairs) return 0;
        count = static_cast<int>(std::min(text.find('\0'), text.size()));
    }
    if (pairs) count = std::min(count, 100);
    return std::min(count, screenCols - column + 1);
}

// The attribute given to the write, as the display shows it (only the
// foreground and blink when the write sets the foreground alone).
std::uint8_t givenAttribute(std::uint8_t attribute, std::uint16_t mode) {
    std::uint8_t given = attribute;
    if (mode & writeForeground) given &= 0x8F;
    return monoMap(given);
}

// What one cell takes from the text: its character, or none (the cell
// keeps its own), and in pairs mode its attribute. A transparent cell is
// passed over altogether.
struct SourceCell {
    bool skip = false;
    bool keepCharacter = false;
    std::uint8_t character = 0;
    std::uint8_t attribute = 0;  // pairs mode only
};

// The text of a write, read one cell at a time: characters, or character
// and attribute pairs. After the terminating zero of a character text the
// cells are filled with spaces, the last character, or left as they are.
struct CellSource {
    std::string_view text;
    std::uint16_t mode = 0;
    std::size_t next = 0;
    bool ended = false;
    bool haveLast = false;
    std::uint8_t last = 0;

    SourceCell take() { return (mode & writePairs) ? pair() : character(); }

    SourceCell pair() {
        SourceCell cell;
        cell.character = byteAt(text, next * 2);
        cell.attribute = monoMap(byteAt(text, next * 2 + 1));
        ++next;
        if (cell.character == 0) {
            if (mode & writeTransparent) cell.skip = true;
            else cell.keepCharacter = true;
        }
        return cell;
    }

    SourceCell character() {
        SourceCell cell;
        if (!ended) {
            cell.character = byteAt(text, next++);
            if (cell.character == 0) {
                if (mode & writeTransparent) {
                    cell.skip = true;
                    return cell;
                }
                ended = true;
            } else {
                last = cell.character;
                haveLast = true;
            }
        }
        if (ended) {
            if (mode & writeSpaceFill) cell.character = ' ';
            else if ((mode & writeRepeatLast) && haveLast) cell.character = last;
            else cell.keepCharacter = true;
        }
        return cell;
    }
};

// The attribute a cell ends with: the pair's, the given one, the given
// foreground on the cell's background, or the cell's own; then brightened,
// blinking or reversed as the mode asks.
std::uint8_t cellAttribute(const Cell& cell, const SourceCell& from, std::uint8_t given, std::uint16_t mode) {
    std::uint8_t a;
    if (mode & writePairs) a = from.attribute;
    else if (mode & writeColour) a = given;
    else if (mode & writeForeground) a = monoMap(static_cast<std::uint8_t>((cell.attribute & 0x70) | given));
    else a = cell.attribute;
    if (mode & writeBright) a |= 0x08;
    if (mode & writeBlink) a |= 0x80;
    if (mode & writeReverse) a = reverseAttribute(a);
    return a;
}

}  // namespace

void writeCells(int row, int column, int count, std::string_view text, std::uint8_t attribute, std::uint16_t mode) {
    if (row < 1 || row > screenRows || column < 1 || column > screenCols || count < 0) return;
    const int cells = cellsToWrite(column, count, text, mode);
    const std::uint8_t given = givenAttribute(attribute, mode);
    CellSource source{text, mode};
    for (int i = 0; i < cells; ++i) {
        const SourceCell from = source.take();
        if (from.skip) continue;
        Cell& cell = theVideoState.frame.at(row, column + i);
        cell.attribute = cellAttribute(cell, from, given, mode);
        if (!from.keepCharacter) cell.character = from.character;
    }
}

std::string readCells(int row, int column, int count) {
    std::string text;
    if (row < 1 || row > screenRows || column < 1 || column > screenCols || count <= 0) return text;
    count = std::min(count, screenCols - column + 1);
    text.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(theVideoState.frame.at(row, column + i).character));
    return text;
}

SavedRect saveRect(int row, int column, int rows, int columns) {
    const Area area = clipArea(row, column, rows, columns);
    SavedRect saved;
    saved.videoFlags = theVideoState.videoFlags;
    saved.top = static_cast<std::uint8_t>(area.row);
    saved.left = static_cast<std::uint8_t>(area.column);
    saved.width = static_cast<std::uint8_t>(area.columns);
    saved.height = static_cast<std::uint8_t>(area.rows);
    saved.cursorPosition = theVideoState.frame.cursorPosition;
    saved.cursorShape = theVideoState.frame.cursorShape;
    saved.cells.reserve(static_cast<std::size_t>(area.rows * area.columns));
    for (int r = 0; r < area.rows; ++r)
        for (int c = 0; c < area.columns; ++c) saved.cells.push_back(theVideoState.frame.at(area.row + r, area.column + c));
    return saved;
}

void restoreRect(const SavedRect& saved) {
    const bool remap = (saved.videoFlags & videoMonoAdapter) == 0 && (theVideoState.videoFlags & videoMonoMapping) != 0;
    std::size_t index = 0;
    for (int r = 0; r < saved.height; ++r) {
        for (int c = 0; c < saved.width; ++c, ++index) {
            if (index >= saved.cells.size()) return;
            const int row = saved.top + r;
            const int column = saved.left + c;
            if (row > screenRows || column > screenCols) continue;
            Cell cell = saved.cells[index];
            if (remap) cell.attribute = monoMapAlways(cell.attribute);
            theVideoState.frame.at(row, column) = cell;
        }
    }
    theVideoState.frame.cursorPosition = saved.cursorPosition;
    theVideoState.frame.cursorShape = saved.cursorShape;
}

void recolour(int row, int column, int rows, int columns, std::uint8_t attribute) {
    const Area area = clipArea(row, column, rows, columns);
    for (int r = 0; r < area.rows; ++r) writeCells(area.row + r, area.column, area.columns, {}, attribute, writeColour);
}

bool areaIsBlank(int row, int column, int rows, int columns) {
    const Area area = clipArea(row, column, rows, columns);
    for (int r = 0; r < area.rows; ++r)
        for (int c = 0; c < area.columns; ++c)
            if (theVideoState.frame.at(area.row + r, area.column + c).character != ' ') return false;
    return true;
}

void clearArea(int row, int column, int rows, int columns, std::uint8_t attribute) {
    const Area area = clipArea(row, column, rows, columns);
    const Cell blank{' ', monoMap(attribute)};
    for (int r = 0; r < area.rows; ++r)
        for (int c = 0; c < area.columns; ++c) theVideoState.frame.at(area.row + r, area.column + c) = blank;
}

void setBorder(int colour) {
    if (colour < 0 || colour >= 0xFF) return;
    if (theVideoState.videoFlags & videoMonoMapping) return;
    theVideoState.frame.border = static_cast<std::uint8_t>(colour & 0x0F);
}

void setCursorPosition(int row, int column) {
    row = std::clamp(row, 1, screenRows);
    column = std::clamp(column, 1, screenCols);
    theVideoState.frame.cursorPosition = static_cast<std::uint16_t>(((row - 1) << 8) | (column - 1));
}

void setCursorShape(std::uint16_t shape) { theVideoState.frame.cursorShape = shape; }

std::uint16_t cursorPosition() { return theVideoState.frame.cursorPosition; }

std::uint16_t cursorShape() { return theVideoState.frame.cursorShape; }

}  // namespace cantidex::screen
