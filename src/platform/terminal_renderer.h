#pragma once
// Turns frames into the bytes a terminal needs: the cells that changed since
// the last frame sent, code page 437 as UTF-8, the attribute byte as
// colours, and the cursor. Pure: it writes nothing itself, so tests feed its
// output to a terminal emulator and compare cells.
//
// The terminal is expected in the state the terminal session leaves it in:
// auto-wrap off (the bottom-right cell is written like any other and the
// screen never scrolls).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/frame.h"

namespace cantidex::platform {

enum class ColourMode : std::uint8_t {
    direct,  // 24-bit colour with the classic 16-colour text palette
    ansi16,  // the 16 ANSI colours (90-97 for bright foregrounds)
    ansi8,   // 8 ANSI colours, bold for bright
    mono,    // no colours: normal, bright (bold), reverse, underline, blank
};

// COLORTERM "truecolor" or "24bit": direct; else by the terminal's colour
// count: 16 or more ansi16, 8 or more ansi8, else mono. NO_COLOR: mono.
ColourMode chooseColourMode(int terminalColours, const char* colorterm, bool noColour);

// The classic text-mode palette, index 0-15, as 0xRRGGBB.
std::uint32_t paletteColour(int index);

// The PC colour number (blue 1, green 2, red 4) as an ANSI colour number (red 1, green 2, blue 4).
constexpr int ansiColour(int pc) {
    constexpr int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return table[pc & 7];
}

// How a monochrome display shows an attribute.
struct MonoLook {
    bool blank = false;  // foreground and background alike: nothing visible
    bool underline = false;
    bool reverse = false;
    bool bold = false;
    bool blink = false;
};
MonoLook monoLook(std::uint8_t attribute);

inline constexpr int minimumRows = 25;
inline constexpr int minimumCols = 80;

// The text shown while the terminal is too small, one line per entry.
std::string tooSmallMessage(int rows, int cols);

class TerminalRenderer {
public:
    explicit TerminalRenderer(ColourMode mode) : mode_(mode) {}

    ColourMode mode() const { return mode_; }

    // The terminal's size; a change makes the next render a full redraw.
    void setTerminalSize(int rows, int cols);
    bool tooSmall() const { return rows_ < minimumRows || cols_ < minimumCols; }

    // Forgets what the terminal shows: the next render redraws everything.
    void invalidate();

    // The bytes that bring the terminal from the last frame rendered to this one.
    std::string render(const Frame& frame);

    // The SGR sequence for an attribute in this mode.
    std::string attributeSequence(std::uint8_t attribute) const;

private:
    ColourMode mode_;
    int rows_ = minimumRows;
    int cols_ = minimumCols;
    std::optional<Frame> sent_;  // what the terminal shows, when known
    bool messageShown_ = false;
    int pen_ = -1;               // attribute of the terminal's pen, -1 unknown
    int cursorRow_ = 0;          // where the terminal's cursor is, 0 unknown
    int cursorCol_ = 0;
    int cursorVisible_ = -1;     // -1 unknown
    int cursorStyle_ = -1;       // DECSCUSR value sent, -1 unknown

    void moveTo(std::string& out, int row, int col);
    void putCell(std::string& out, int row, int col, const Cell& cell);
    void setCursorVisible(std::string& out, bool visible);
    // The message in place of the screen, once until the terminal is big enough.
    std::string showTooSmallMessage();
    // The cells that differ from what the terminal shows (all of them when
    // that is unknown); the frame is then what the terminal shows.
    void drawChangedCells(std::string& out, const Frame& frame);
    // The cursor where the frame has it, in its shape, or hidden.
    void placeCursor(std::string& out, const Frame& frame);
};

}  // namespace cantidex::platform
