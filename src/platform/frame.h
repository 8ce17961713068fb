#pragma once
// One frame of the text screen: the 80 x 25 cells that stand where video
// memory stood, with the cursor and the state of the display. The screen
// engine writes it; a presenter shows it.

#include <array>
#include <cstdint>

namespace cantidex::platform {

inline constexpr int frameRows = 25;
inline constexpr int frameCols = 80;

// A cell as video memory held it: the character (code page 437) and the
// attribute byte (bits 0-2 foreground, 3 bright, 4-6 background, 7 blink).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0x07;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The cursor shape lines that hide the cursor (start line 0x2F, as the BIOS
// is told); any start line with bit 0x20 set hides it.
inline constexpr std::uint16_t cursorHidden = 0x2F00;

struct Frame {
    std::array<Cell, frameRows * frameCols> cells{};
    // BIOS form: row in the high byte, column in the low byte, both from 0.
    std::uint16_t cursorPosition = 0;
    // BIOS form: start line in the high byte, end line in the low byte.
    std::uint16_t cursorShape = 0x0607;
    std::uint8_t border = 0;
    // Cleared while the idle blanker has switched the display off.
    bool displayEnabled = true;

    // row and col from 1.
    Cell& at(int row, int col) { return cells[static_cast<std::size_t>((row - 1) * frameCols + col - 1)]; }
    const Cell& at(int row, int col) const { return cells[static_cast<std::size_t>((row - 1) * frameCols + col - 1)]; }

    bool cursorVisible() const { return ((cursorShape >> 8) & 0x20) == 0; }
    int cursorRow() const { return (cursorPosition >> 8) + 1; }
    int cursorCol() const { return (cursorPosition & 0xFF) + 1; }
};

}  // namespace cantidex::platform
