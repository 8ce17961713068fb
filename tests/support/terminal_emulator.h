/*
 * Checks terminal output against the frame it should show, with libvterm as the independent
 * interpreter. An Emulator owns one VTerm, takes bytes through feed and gives cells back in the
 * frame's 1-based coordinates, while cursor visibility and shape arrive by callback and are kept
 * in its public fields. compare walks the frame and judges each cell by the rules of the colour
 * mode, with monoTable as the reference for monochrome. It does not look at the cursor, which
 * expectCursor checks on its own.
 */
#pragma once
// libvterm as a terminal that nobody here wrote: feed it bytes, read its
// cells back, and compare them with a frame, character and colours. For
// the tests that link libvterm (PkgConfig::VTERM).

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/frame.h"
#include "platform/terminal_renderer.h"

namespace cantidex::testing {

using platform::Cell;
using platform::ColourMode;
using platform::Frame;
using platform::frameCols;
using platform::frameRows;
using platform::cp437ToUnicode;
using platform::paletteColour;
using platform::ansiColour;

class Emulator {
public:
    Emulator(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &Emulator::onTermProp;
        // libvterm keeps the pointer to callbacks_ and the this pointer, not copies, so both must
        // stay put for the life of vt_; that is one reason the class cannot be copied. The
        // callbacks go in before the reset so that the properties it reports are heard.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        // libvterm counts from 0: cell (1, 1) here is its (0, 0).
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    char32_t character(int row, int col) const {
        // libvterm gives 0 for a cell nothing was written to, which looks the same as a space.
        const char32_t c = cell(row, col).chars[0];
        return c == 0 ? U' ' : c;
    }
    std::string rowText(int row) const {
        std::string text;
        for (int col = 1; col <= cols_; ++col) {
            const char32_t c = character(row, col);
            // One char per column, so column c is at index c - 1 even where the screen holds
            // characters beyond ASCII.
            text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return text;
    }
    // Stays 0-based as libvterm reports it, unlike cell and character; expectCursor takes 1 from
    // the frame's position to match.
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    bool cursorVisible = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;

private:
    static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Emulator*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = value->number;
        return 1;
    }

    int rows_;
    int cols_;
    VTerm* vt_ = nullptr;
    // Belongs to vt_ and is freed with it, so the destructor frees only vt_.
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
};

// Reads the union's rgb member, so the colour must already be known to be RGB; compare tests that
// first in the same && chain. Red 0xAA, green 0x55, blue 0 gives 0xAA5500.
inline std::uint32_t rgbOf(const VTermColor& colour) {
    return (static_cast<std::uint32_t>(colour.rgb.red) << 16) | (static_cast<std::uint32_t>(colour.rgb.green) << 8) | colour.rgb.blue;
}

// What a monochrome display shows, written out for each attribute the
// monochrome mapping produces (the presenter's own monoLook is not used).
struct MonoExpectation {
    std::uint8_t attribute;
    bool blank, bold, underline, reverse;
};
inline constexpr MonoExpectation monoTable[] = {
    {0x07, false, false, false, false}, {0x0F, false, true, false, false}, {0x70, false, false, false, true},
    {0x78, false, true, false, true},   {0x01, false, false, true, false}, {0x09, false, true, true, false},
    {0x00, true, false, false, false},
};
// Bit 7, the blink bit, is masked off first, so 0x87 finds the entry for 0x07. The result is null
// for an attribute the table does not hold.
inline const MonoExpectation* monoExpectation(std::uint8_t attribute) {
    for (const auto& e : monoTable)
        if (e.attribute == (attribute & 0x7F)) return &e;
    return nullptr;
}

// Compares every cell of the emulator with the frame; returns the number of differences.
inline int compare(const Emulator& emulator, const Frame& frame, ColourMode mode) {
    int differences = 0;
    for (int row = 1; row <= frameRows; ++row) {
        for (int col = 1; col <= frameCols; ++col) {
            const Cell& expected = frame.at(row, col);
            const VTermScreenCell got = emulator.cell(row, col);
            const std::uint8_t a = expected.attribute;
            char32_t character = cp437ToUnicode(expected.character);
            bool ok = true;
            const bool blink = (a & 0x80) != 0;
            switch (mode) {
                case ColourMode::direct:
                    // Attribute 0x1E must show palette colour 14 on colour 1. Brightness is part
                    // of the colour here, so bold must be off.
                    ok = VTERM_COLOR_IS_RGB(&got.fg) && VTERM_COLOR_IS_RGB(&got.bg) && rgbOf(got.fg) == paletteColour(a & 0x0F) &&
                         rgbOf(got.bg) == paletteColour((a >> 4) & 7) && got.attrs.bold == 0;
                    break;
                case ColourMode::ansi16:
                    // 0x1E must show index ansiColour(6) + 8 on ansiColour(1): the bright half
                    // starts at 8, again without bold.
                    ok = VTERM_COLOR_IS_INDEXED(&got.fg) && VTERM_COLOR_IS_INDEXED(&got.bg) &&
                         got.fg.indexed.idx == ansiColour(a & 7) + ((a & 8) ? 8 : 0) && got.bg.indexed.idx == ansiColour((a >> 4) & 7) &&
                         got.attrs.bold == 0;
                    break;
                case ColourMode::ansi8:
                    // With eight colours the intensity bit can only show as bold, so 0x1E must be
                    // ansiColour(6), bold, on ansiColour(1).
                    ok = VTERM_COLOR_IS_INDEXED(&got.fg) && VTERM_COLOR_IS_INDEXED(&got.bg) && got.fg.indexed.idx == ansiColour(a & 7) &&
                         got.bg.indexed.idx == ansiColour((a >> 4) & 7) && got.attrs.bold == ((a & 8) ? 1u : 0u);
                    break;
                case ColourMode::mono: {
                    const MonoExpectation* look = monoExpectation(a);
                    if (!look) {
                        ADD_FAILURE() << "attribute " << int(a) << " is not a monochrome one";
                        // Ends the comparison at once; the cells after this one are not looked at.
                        return differences + 1;
                    }
                    if (look->blank) character = U' ';
                    ok = VTERM_COLOR_IS_DEFAULT_FG(&got.fg) && VTERM_COLOR_IS_DEFAULT_BG(&got.bg) &&
                         got.attrs.bold == (look->bold && !look->blank ? 1u : 0u) && (got.attrs.underline != 0) == (look->underline && !look->blank) &&
                         got.attrs.reverse == (look->reverse && !look->blank ? 1u : 0u);
                    if (look->blank) ok = ok && got.attrs.blink == 0;
                    break;
                }
            }
            // Blink follows bit 7 in every mode except for a monochrome blank, which must not
            // blink even when the bit is set, as in 0x80.
            if (!(mode == ColourMode::mono && monoExpectation(a) && monoExpectation(a)->blank)) ok = ok && got.attrs.blink == (blink ? 1u : 0u);
            const char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
            ok = ok && shown == character && got.width == 1;
            // Only the first five differences are printed, but all are counted, so a wholly wrong
            // screen does not flood the log.
            if (!ok && ++differences <= 5)
                ADD_FAILURE() << "cell " << row << "," << col << ": character " << int(expected.character) << " attribute " << int(a)
                              << " shows U+" << std::hex << int(shown) << " fg type " << int(got.fg.type) << " idx " << int(got.fg.indexed.idx)
                              << " bold " << got.attrs.bold << " blink " << got.attrs.blink << " reverse " << got.attrs.reverse;
        }
    }
    return differences;
}

inline void expectCursor(const Emulator& emulator, const Frame& frame) {
    EXPECT_EQ(emulator.cursorVisible, frame.cursorVisible());
    if (!frame.cursorVisible()) return;
    EXPECT_EQ(emulator.cursor().row, frame.cursorRow() - 1);
    EXPECT_EQ(emulator.cursor().col, frame.cursorCol() - 1);
    // Last line minus first line of the cursor: 0x0607 gives 7 - 6 = 1, an underline, and 0x0007
    // gives 7, a block.
    const int span = (frame.cursorShape & 0x1F) - ((frame.cursorShape >> 8) & 0x1F);
    EXPECT_EQ(emulator.cursorShape, span <= 2 ? VTERM_PROP_CURSORSHAPE_UNDERLINE : VTERM_PROP_CURSORSHAPE_BLOCK);
}

}  // namespace cantidex::testing
