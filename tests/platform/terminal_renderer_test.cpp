// The terminal presenter's output, fed into libvterm (a terminal emulator
// nobody here wrote) and compared cell by cell, character and colours,
// with the frame it was made from.

#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <vterm.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_session.h"
#include "support/terminal_emulator.h"

namespace cantidex::platform {
namespace {

using cantidex::testing::compare;
using cantidex::testing::Emulator;
using cantidex::testing::expectCursor;
using cantidex::testing::rgbOf;

// Mono frames take their attributes from this list only, while the other modes use all 256 byte
// values.
constexpr std::uint8_t monoAttributes[] = {0x07, 0x0F, 0x70, 0x78, 0x01, 0x09, 0x00, 0x87, 0x8F, 0xF0, 0xF8, 0x81};

// Either branch takes exactly one number from the generator, so a call moves the random sequence
// on by the same amount in every mode.
std::uint8_t randomAttribute(std::mt19937& random, ColourMode mode) {
    if (mode == ColourMode::mono) return monoAttributes[random() % std::size(monoAttributes)];
    return static_cast<std::uint8_t>(random() & 0xFF);
}

// The parameters of RendererTest. A colour mode missing from this list is not covered by the
// TEST_P cases.
constexpr ColourMode allModes[] = {ColourMode::direct, ColourMode::ansi16, ColourMode::ansi8, ColourMode::mono};

class RendererTest : public ::testing::TestWithParam<ColourMode> {};

// One full frame on a fresh emulator. The 25 x 80 = 2000 cells run through the 256 character codes
// several times.
TEST_P(RendererTest, AFullFrameOfEveryCharacterAndAttribute) {
    const ColourMode mode = GetParam();
    Frame frame;
    for (int i = 0; i < frameRows * frameCols; ++i) {
        frame.cells[static_cast<std::size_t>(i)].character = static_cast<std::uint8_t>(i & 0xFF);
        // In mono the attribute changes every 7 cells, so cells 0 to 6 take entry 0 and cells 7 to
        // 13 entry 1. Otherwise it steps by 7 modulo 256; 7 is odd, so any 256 cells in a row hold
        // every attribute once. Cell 37 gives 259 & 0xFF = 3.
        frame.cells[static_cast<std::size_t>(i)].attribute =
            mode == ColourMode::mono ? monoAttributes[(i / 7) % std::size(monoAttributes)] : static_cast<std::uint8_t>((i * 7) & 0xFF);
    }
    // The row is in the high byte and the column in the low byte, both counted from 0, while
    // Frame::at counts from 1. This is 0x0B27, the cell at(12, 40).
    frame.cursorPosition = (11 << 8) | 39;
    frame.cursorShape = 0x0607;
    TerminalRenderer renderer(mode);
    Emulator emulator;
    emulator.feed(setUpSequence());
    emulator.feed(renderer.render(frame));
    EXPECT_EQ(compare(emulator, frame, mode), 0);
    expectCursor(emulator, frame);
}

// One renderer and one emulator live through all the steps, so each output builds on what was sent
// before. If the renderer loses track of what the terminal shows, a later comparison finds the
// stale cell.
TEST_P(RendererTest, LongRandomSequencesOfPartialUpdates) {
    const ColourMode mode = GetParam();
    // The seed is fixed, so a failing step comes back when the same build runs again. Another
    // compiler may evaluate the random() calls inside one expression in a different order and so
    // build other frames.
    std::mt19937 random(20261222u + static_cast<unsigned>(mode));
    Frame frame;
    for (Cell& cell : frame.cells) cell = {static_cast<std::uint8_t>(random() & 0xFF), randomAttribute(random, mode)};
    TerminalRenderer renderer(mode);
    Emulator emulator;
    emulator.feed(setUpSequence());
    emulator.feed(renderer.render(frame));
    // The steps below send changes relative to this first frame, so there is no point in going on
    // if it is already wrong.
    ASSERT_EQ(compare(emulator, frame, mode), 0);
    std::size_t totalBytes = 0;
    for (int step = 0; step < 400; ++step) {
        switch (random() % 5) {
            case 0: {  // a few single cells
                // Counts from the drawn number down to 0, which makes 1 to 6 cells. The same cell
                // may be drawn twice.
                for (int n = static_cast<int>(random() % 6); n >= 0; --n)
                    frame.at(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1) = {
                        static_cast<std::uint8_t>(random() & 0xFF), randomAttribute(random, mode)};
                break;
            }
            case 1: {  // a run of text in one attribute, ending anywhere up to column 80
                const int row = static_cast<int>(random() % 25) + 1;
                const int col = static_cast<int>(random() % 80) + 1;
                const std::uint8_t attribute = randomAttribute(random, mode);
                // The limit is drawn again on every pass, so long runs are rare, but the first
                // cell is always written because the draw is never negative. Characters run from
                // 0x20 to 0x20 + 0xDE = 0xFE.
                for (int c = col; c <= std::min(80, col + static_cast<int>(random() % 40)); ++c)
                    frame.at(row, c) = {static_cast<std::uint8_t>(0x20 + random() % 0xDF), attribute};
                break;
            }
            case 2: {  // a recoloured rectangle, characters kept
                const int row = static_cast<int>(random() % 25) + 1;
                const int col = static_cast<int>(random() % 80) + 1;
                const std::uint8_t attribute = randomAttribute(random, mode);
                // Only the attribute changes, so the renderer has to notice a cell whose character
                // is the same as before. Both limits are drawn again on each pass, so the right
                // edge can differ from row to row.
                for (int r = row; r <= std::min(25, row + static_cast<int>(random() % 8)); ++r)
                    for (int c = col; c <= std::min(80, col + static_cast<int>(random() % 30)); ++c) frame.at(r, c).attribute = attribute;
                break;
            }
            case 3:  // the bottom-right corner and the last column
                // Writing the last column is where a terminal may wrap, and in the last row also
                // scroll.
                frame.at(25, 80) = {static_cast<std::uint8_t>(random() & 0xFF), randomAttribute(random, mode)};
                frame.at(static_cast<int>(random() % 25) + 1, 80) = {static_cast<std::uint8_t>(random() & 0xFF), randomAttribute(random, mode)};
                break;
            // The cursor is redrawn at random after every case, so this one leaves a step in which
            // no cell changes.
            case 4:  // nothing but the cursor
                break;
        }
        const int cursor = static_cast<int>(random() % 4);
        // A position is drawn even when the cursor is hidden. The ranges are 0 to 24 and 0 to 79,
        // as the packed form counts from 0.
        frame.cursorPosition = static_cast<std::uint16_t>(((random() % 25) << 8) | (random() % 80));
        frame.cursorShape = cursor == 0 ? cursorHidden : cursor == 1 ? 0x0607 : cursor == 2 ? 0x0407 : 0x0B0D;
        const std::string bytes = renderer.render(frame);
        totalBytes += bytes.size();
        emulator.feed(bytes);
        // Stops at the first bad step, since the steps after it start from the same wrong screen.
        ASSERT_EQ(compare(emulator, frame, mode), 0) << "after step " << step;
        expectCursor(emulator, frame);
    }
    // Partial updates send far less than full frames would.
    EXPECT_LT(totalBytes, 400u * 2000u);
}

// Runs each TEST_P above once per mode; the number at the end of a test's name is the index into
// allModes.
INSTANTIATE_TEST_SUITE_P(EveryColourMode, RendererTest, ::testing::ValuesIn(allModes));

TEST(TerminalRendererTest, TheComparisonSeesEveryKindOfDifference) {
    Frame frame;
    frame.at(3, 3) = {'A', 0x1E};
    frame.cursorShape = cursorHidden;
    TerminalRenderer renderer(ColourMode::ansi16);
    Emulator emulator;
    emulator.feed(renderer.render(frame));
    ASSERT_EQ(compare(emulator, frame, ColourMode::ansi16), 0);
    // Against 'A' with 0x1E, these differ in the character, in the low digit of the attribute
    // (0x16), in its high digit (0x2E) and in the top bit alone (0x9E).
    for (const Cell wrong : {Cell{'B', 0x1E}, Cell{'A', 0x16}, Cell{'A', 0x2E}, Cell{'A', 0x9E}}) {
        Frame other = frame;
        other.at(3, 3) = wrong;
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            EXPECT_EQ(compare(emulator, other, ColourMode::ansi16), 1);
        }
        EXPECT_EQ(failures.size(), 1);  // the cell reported as different
    }
}

TEST(TerminalRendererTest, AnUnchangedFrameSendsAlmostNothing) {
    Frame frame;
    frame.cursorShape = cursorHidden;
    TerminalRenderer renderer(ColourMode::ansi16);
    // The output is dropped: this call is here so that the renderer has already sent the frame
    // when the same one comes again.
    renderer.render(frame);
    EXPECT_EQ(renderer.render(frame), "");
}

// The T in the first row is the marker, because a scroll by one line would push that row off the
// screen. The second frame changes columns 79 and 80 together, so a run of text ends in the
// corner.
TEST(TerminalRendererTest, TheBottomRightCellDoesNotScroll) {
    Frame frame;
    frame.at(1, 1) = {'T', 0x1F};
    frame.at(25, 80) = {'Z', 0x4E};
    frame.cursorShape = cursorHidden;
    TerminalRenderer renderer(ColourMode::ansi16);
    Emulator emulator;
    emulator.feed(setUpSequence());
    emulator.feed(renderer.render(frame));
    frame.at(25, 79) = {'Y', 0x4E};
    frame.at(25, 80) = {'X', 0x4E};
    emulator.feed(renderer.render(frame));
    EXPECT_EQ(emulator.character(1, 1), U'T');
    EXPECT_EQ(emulator.character(25, 79), U'Y');
    EXPECT_EQ(emulator.character(25, 80), U'X');
    EXPECT_EQ(compare(emulator, frame, ColourMode::ansi16), 0);
}

TEST(TerminalRendererTest, ABlankedDisplayShowsNothing) {
    Frame frame;
    for (Cell& cell : frame.cells) cell = {'#', 0x1F};
    frame.cursorShape = 0x0607;
    TerminalRenderer renderer(ColourMode::direct);
    Emulator emulator;
    emulator.feed(renderer.render(frame));
    // The cells and the cursor shape stay as they were, so the blank screen and the hidden cursor
    // come from this flag alone. Switching it on again has to bring back every cell although none
    // has changed.
    frame.displayEnabled = false;
    emulator.feed(renderer.render(frame));
    EXPECT_EQ(emulator.character(10, 10), U' ');
    EXPECT_EQ(rgbOf(emulator.cell(10, 10).bg), 0x000000u);
    EXPECT_FALSE(emulator.cursorVisible);
    frame.displayEnabled = true;
    emulator.feed(renderer.render(frame));
    EXPECT_EQ(compare(emulator, frame, ColourMode::direct), 0);
}

TEST(TerminalRendererTest, ATooSmallTerminalShowsTheSizeNeededUntilItIsLargeEnough) {
    Frame frame;
    for (Cell& cell : frame.cells) cell = {'#', 0x1F};
    frame.cursorShape = cursorHidden;
    TerminalRenderer renderer(ColourMode::ansi16);
    // Rows come first here, while the message on the screen gives the width first: (20, 60) reads
    // as 60 x 20.
    renderer.setTerminalSize(20, 60);
    {
        Emulator small(20, 60);
        small.feed(renderer.render(frame));
        EXPECT_EQ(small.rowText(1).substr(0, 25), "Cantidex needs a terminal");
        EXPECT_EQ(small.rowText(2).substr(0, 20), "of at least 80 x 25.");
        EXPECT_EQ(small.rowText(3).substr(0, 20), "This one is 60 x 20.");
        // The frame is '#' in every cell, so a space here shows that it is not drawn in part below
        // the message.
        EXPECT_EQ(small.character(5, 1), U' ');
        EXPECT_FALSE(small.cursorVisible);
        EXPECT_EQ(renderer.render(frame), "");  // shown once, until the size changes
    }
    // This emulator starts empty, so the comparison holds only if the new size makes the renderer
    // send the whole frame rather than changes.
    Emulator emulator;  // the terminal grew to 80 x 25
    renderer.setTerminalSize(25, 80);
    emulator.feed(renderer.render(frame));
    EXPECT_EQ(compare(emulator, frame, ColourMode::ansi16), 0);
}

// The frame keeps its own coordinates, without centring: its last cell lands on row 25, column 80,
// and the cells just right of it and below it stay blank.
TEST(TerminalRendererTest, ALargerTerminalShowsTheFrameAtTheTopLeft) {
    Frame frame;
    frame.at(25, 80) = {'Z', 0x1F};
    frame.cursorShape = cursorHidden;
    TerminalRenderer renderer(ColourMode::ansi16);
    renderer.setTerminalSize(40, 120);
    Emulator emulator(40, 120);
    emulator.feed(renderer.render(frame));
    EXPECT_EQ(emulator.character(25, 80), U'Z');
    EXPECT_EQ(emulator.character(25, 81), U' ');
    EXPECT_EQ(emulator.character(26, 1), U' ');
}

// The order of precedence: true as the last argument gives mono whatever the rest says, then
// "truecolor" or "24bit" gives direct even with 8 colours, and only then does the number of
// colours decide. A null and an empty string count alike.
TEST(TerminalRendererTest, ColourModeChoice) {
    EXPECT_EQ(chooseColourMode(256, "truecolor", false), ColourMode::direct);
    EXPECT_EQ(chooseColourMode(8, "24bit", false), ColourMode::direct);
    EXPECT_EQ(chooseColourMode(256, nullptr, false), ColourMode::ansi16);
    EXPECT_EQ(chooseColourMode(16, "", false), ColourMode::ansi16);
    EXPECT_EQ(chooseColourMode(8, nullptr, false), ColourMode::ansi8);
    EXPECT_EQ(chooseColourMode(2, nullptr, false), ColourMode::mono);
    EXPECT_EQ(chooseColourMode(256, "truecolor", true), ColourMode::mono);
}

TEST(Cp437Test, TheGlyphTable) {
    EXPECT_EQ(cp437ToUnicode(0x00), U' ');
    EXPECT_EQ(cp437ToUnicode(0x01), U'\u263A');
    EXPECT_EQ(cp437ToUnicode(0x1F), U'\u25BC');
    EXPECT_EQ(cp437ToUnicode('A'), U'A');
    EXPECT_EQ(cp437ToUnicode(0x7F), U'\u2302');
    EXPECT_EQ(cp437ToUnicode(0x80), U'\u00C7');
    EXPECT_EQ(cp437ToUnicode(0xB3), U'\u2502');
    EXPECT_EQ(cp437ToUnicode(0xC9), U'\u2554');
    EXPECT_EQ(cp437ToUnicode(0xCD), U'\u2550');
    EXPECT_EQ(cp437ToUnicode(0xBB), U'\u2557');
    EXPECT_EQ(cp437ToUnicode(0xDB), U'\u2588');
    EXPECT_EQ(cp437ToUnicode(0xE1), U'\u00DF');
    EXPECT_EQ(cp437ToUnicode(0xFE), U'\u25A0');
    EXPECT_EQ(cp437ToUnicode(0xFF), U'\u00A0');
    EXPECT_EQ(cp437ToUtf8(0xC9), "\u2554");
    // The t also ends the first hex escape, as it is not a hex digit.
    EXPECT_EQ(cp437TextToUtf8("\x82t\x82"), "\u00E9t\u00E9");
    // Every character from 0x01 has a glyph of its own.
    std::vector<char32_t> seen;
    // Starts at 1 because 0x00 shows as a space, like 0x20. 0xFF passes because its no-break space
    // is a different code point. The counter is an int, as an 8-bit one would wrap before reaching
    // 256.
    for (int c = 1; c < 256; ++c) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), cp437ToUnicode(static_cast<std::uint8_t>(c))), 0) << c;
        seen.push_back(cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
}

}  // namespace
}  // namespace cantidex::platform
