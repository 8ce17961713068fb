#include "platform/terminal_renderer.h"

#include <cstring>

#include "platform/cp437.h"

namespace cantidex::platform {

namespace {

constexpr std::uint32_t palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

void appendRgb(std::string& out, std::uint32_t rgb) {
    appendNumber(out, static_cast<int>((rgb >> 16) & 0xFF));
    out += ';';
    appendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    appendNumber(out, static_cast<int>(rgb & 0xFF));
}

// DECSCUSR styles: 2 steady block, 4 steady underline.
int cursorStyleFor(std::uint16_t shape) {
    const int start = (shape >> 8) & 0x1F;
    const int end = shape & 0x1F;
    return end - start <= 2 ? 4 : 2;
}

// A blanked display shows nothing at all: every cell a space in black, no cursor.
const Frame& blankedFrame() {
    static const Frame blanked = [] {
        Frame frame;
        for (Cell& cell : frame.cells) cell = {' ', 0x00};
        frame.cursorShape = cursorHidden;
        return frame;
    }();
    return blanked;
}

}  // namespace

ColourMode chooseColourMode(int terminalColours, const char* colorterm, bool noColour) {
    if (noColour) return ColourMode::mono;
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) return ColourMode::direct;
    if (terminalColours >= 16) return ColourMode::ansi16;
    if (terminalColours >= 8) return ColourMode::ansi8;
    return ColourMode::mono;
}

std::uint32_t paletteColour(int index) { return palette[index & 15]; }

MonoLook monoLook(std::uint8_t attribute) {
    MonoLook look;
    const int foreground = attribute & 7;
    const int background = (attribute >> 4) & 7;
    look.bold = (attribute & 0x08) != 0;
    look.blink = (attribute & 0x80) != 0;
    if (foreground == background) look.blank = true;
    else if (foreground == 1 && background == 0) look.underline = true;
    else if (background != 0 && foreground == 0) look.reverse = true;
    else if (background == 7) look.reverse = true;
    return look;
}

std::string tooSmallMessage(int rows, int cols) {
    return "Cantidex needs a terminal\nof at least 80 x 25.\nThis one is " + std::to_string(cols) + " x " + std::to_string(rows) + ".";
}

void TerminalRenderer::setTerminalSize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    invalidate();
}

void TerminalRenderer::invalidate() {
    sent_.reset();
    messageShown_ = false;
    pen_ = -1;
    cursorRow_ = 0;
    cursorCol_ = 0;
    cursorVisible_ = -1;
    cursorStyle_ = -1;
}

std::string TerminalRenderer::attributeSequence(std::uint8_t a) const {
    std::string out = "\x1b[0";
    const bool blink = (a & 0x80) != 0;
    const int foreground = a & 0x0F;
    const int background = (a >> 4) & 7;
    switch (mode_) {
        case ColourMode::direct:
            out += ";38;2;";
            appendRgb(out, palette[foreground]);
            out += ";48;2;";
            appendRgb(out, palette[background]);
            break;
        case ColourMode::ansi16:
            out += ';';
            appendNumber(out, (foreground & 8 ? 90 : 30) + ansiColour(foreground));
            out += ';';
            appendNumber(out, 40 + ansiColour(background));
            break;
        case ColourMode::ansi8:
            if (foreground & 8) out += ";1";
            out += ';';
            appendNumber(out, 30 + ansiColour(foreground));
            out += ';';
            appendNumber(out, 40 + ansiColour(background));
            break;
        case ColourMode::mono: {
            const MonoLook look = monoLook(a);
            if (look.blank) return "\x1b[0m";
            if (look.bold) out += ";1";
            if (look.underline) out += ";4";
            if (look.reverse) out += ";7";
            break;
        }
    }
    if (blink) out += ";5";
    out += 'm';
    return out;
}

void TerminalRenderer::moveTo(std::string& out, int row, int col) {
    if (row == cursorRow_ && col == cursorCol_) return;
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, col);
    out += 'H';
    cursorRow_ = row;
    cursorCol_ = col;
}

void TerminalRenderer::putCell(std::string& out, int row, int col, const Cell& cell) {
    moveTo(out, row, col);
    std::uint8_t attribute = cell.attribute;
    std::uint8_t character = cell.character;
    if (mode_ == ColourMode::mono && monoLook(attribute).blank) {
        attribute = 0x00;
        character = ' ';
    }
    if (pen_ != attribute) {
        out += attributeSequence(attribute);
        pen_ = attribute;
    }
    out += cp437ToUtf8(character);
    // With auto-wrap off the cursor stays on the last column after writing
    // it; terminals differ in the details, so its place is then unknown.
    if (col < frameCols) cursorCol_ = col + 1;
    else cursorRow_ = cursorCol_ = 0;
}

void TerminalRenderer::setCursorVisible(std::string& out, bool visible) {
    if (cursorVisible_ == static_cast<int>(visible)) return;
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = visible;
}

std::string TerminalRenderer::showTooSmallMessage() {
    if (messageShown_) return {};
    invalidate();
    std::string out = "\x1b[0m\x1b[?25l\x1b[2J";
    cursorVisible_ = 0;
    const std::string message = tooSmallMessage(rows_, cols_);
    int line = 1;
    std::size_t start = 0;
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        out += "\x1b[" + std::to_string(line) + ";1H";
        out += message.substr(start, end - start);
        start = end + 1;
        ++line;
    }
    messageShown_ = true;
    return out;
}

void TerminalRenderer::drawChangedCells(std::string& out, const Frame& frame) {
    const bool full = !sent_.has_value();
    if (full) {
        out += "\x1b[0m\x1b[2J";
        pen_ = -1;
        cursorRow_ = cursorCol_ = 0;
    }
    bool drawing = false;
    for (int row = 1; row <= frameRows; ++row) {
        for (int col = 1; col <= frameCols; ++col) {
            const Cell& cell = frame.at(row, col);
            if (!full && sent_->at(row, col) == cell) continue;
            if (!drawing) {
                setCursorVisible(out, false);  // no cursor flicker while drawing
                drawing = true;
            }
            putCell(out, row, col, cell);
        }
    }
    sent_ = frame;
}

void TerminalRenderer::placeCursor(std::string& out, const Frame& frame) {
    if (!frame.cursorVisible()) {
        setCursorVisible(out, false);
        return;
    }
    moveTo(out, frame.cursorRow(), frame.cursorCol());
    const int style = cursorStyleFor(frame.cursorShape);
    if (style != cursorStyle_) {
        out += "\x1b[" + std::to_string(style) + " q";
        cursorStyle_ = style;
    }
    setCursorVisible(out, true);
}

std::string TerminalRenderer::render(const Frame& requested) {
    if (tooSmall()) return showTooSmallMessage();
    const Frame& frame = requested.displayEnabled ? requested : blankedFrame();
    std::string out;
    drawChangedCells(out, frame);
    placeCursor(out, frame);
    return out;
}

}  // namespace cantidex::platform
