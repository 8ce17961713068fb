/*
 * Checks the screen model cell by cell, with no terminal involved: a test changes cells through
 * calls such as writeCells, clearArea or restoreRect, then reads them back from videoState().frame
 * or through readCells. Rows run from 1 to 25 and columns from 1 to 80. In an attribute byte the
 * low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. The frame, the
 * display flags and the cursor are program-wide, so the fixture relies on the reset before and
 * after each test.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <string>

#include "support/clean_state.h"

namespace cantidex::screen {
namespace {

class VideoTest : public cantidex::testing::CleanStateTest {
protected:
    Cell cell(int row, int col) { return videoState().frame.at(row, col); }
    // The count is the length of the text, so exactly these cells change and the rest of the row
    // stays as it was. In monochrome the stored attribute is the mapped one, not the one passed
    // in.
    void fill(int row, std::string_view text, std::uint8_t attribute) {
        writeCells(row, 1, static_cast<int>(text.size()), text, attribute, writeColour);
    }
};

TEST_F(VideoTest, StartsBlankInLightGrey) {
    EXPECT_EQ(videoState().videoFlags, 0);
    EXPECT_EQ(cell(1, 1), (Cell{' ', 0x07}));
    EXPECT_EQ(cell(25, 80), (Cell{' ', 0x07}));
    EXPECT_TRUE(areaIsBlank(1, 1, 25, 80));
}

// Each call works the flags out afresh: the mono mapping set by false would be gone again after a
// call with true.
TEST_F(VideoTest, DisplaySetUpOnATerminal) {
    setUpDisplay(true);
    EXPECT_EQ(videoState().videoFlags, 0);
    setUpDisplay(false);
    EXPECT_EQ(videoState().videoFlags, videoMonoMapping);
    // VORVID and option F only clear the retrace-wait flag, which no terminal
    // sets; the mono mapping stays.
    setUpDisplay(false, "y", true);
    EXPECT_EQ(videoState().videoFlags, videoMonoMapping);
}

// NO_COLOR wins even though the argument says that the terminal has colour. The checks are EXPECT
// and not ASSERT, so a failure still reaches the unsetenv and the variable does not leak into
// later tests.
TEST_F(VideoTest, NoColorMeansBlackAndWhite) {
    ::setenv("NO_COLOR", "1", 1);
    setUpDisplayFromEnvironment(true);
    EXPECT_EQ(videoState().videoFlags, videoMonoMapping);
    ::unsetenv("NO_COLOR");
    setUpDisplayFromEnvironment(true);
    EXPECT_EQ(videoState().videoFlags, 0);
    setUpDisplayFromEnvironment(false);
    EXPECT_EQ(videoState().videoFlags, videoMonoMapping);
}

// A white background stays reverse video (0x71 gives 0x70, and 0x7F gives 0x78 with the bright bit
// kept). Other backgrounds turn black under a white foreground, bright if it was bright (0x1E
// gives 0x0F). Black on a colour becomes reverse (0x10 gives 0x70), and text in its own background
// colour stays invisible (0x11 gives 0x00).
TEST_F(VideoTest, MonoMapTable) {
    setUpDisplay(false);
    EXPECT_EQ(monoMap(0x17), 0x07);
    EXPECT_EQ(monoMap(0x71), 0x70);
    EXPECT_EQ(monoMap(0x11), 0x00);
    EXPECT_EQ(monoMap(0x01), 0x01);
    EXPECT_EQ(monoMap(0x1E), 0x0F);
    EXPECT_EQ(monoMap(0x4F), 0x0F);
    EXPECT_EQ(monoMap(0x7F), 0x78);
    EXPECT_EQ(monoMap(0x10), 0x70);
    EXPECT_EQ(monoMap(0x9E), 0x8F);  // blink survives
    setUpDisplay(true);
    EXPECT_EQ(monoMap(0x17), 0x17);
}

// The three colour bits of foreground and background change places while bits 3 and 7 stay: 0x1E
// is background 1 with bright 6, so it becomes background 6 with bright 1, 0x69.
TEST_F(VideoTest, ReverseKeepsBrightAndBlink) {
    EXPECT_EQ(reverseAttribute(0x1E), 0x69);
    EXPECT_EQ(reverseAttribute(0x07), 0x70);
    EXPECT_EQ(reverseAttribute(0x9F), 0xF9);
}

// When the text is shorter than the count, the cells past its end keep their characters but still
// take the new attribute.
TEST_F(VideoTest, TextWithCountFiveInMode01) {
    fill(3, "vwxyz", 0x07);
    writeCells(3, 1, 5, "AB", 0x1E, writeColour);
    EXPECT_EQ(readCells(3, 1, 5), "ABxyz");
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(cell(3, c).attribute, 0x1E);
    EXPECT_EQ(cell(3, 6).attribute, 0x07);
}

TEST_F(VideoTest, TextWithCountFiveInMode101) {
    fill(3, "vwxyz", 0x07);
    writeCells(3, 1, 5, "AB", 0x1E, writeColour | writeSpaceFill);
    EXPECT_EQ(readCells(3, 1, 5), "AB   ");
    EXPECT_EQ(cell(3, 5).attribute, 0x1E);
}

TEST_F(VideoTest, TextWithCountFiveInMode201) {
    fill(3, "vwxyz", 0x07);
    writeCells(3, 1, 5, "AB", 0x1E, writeColour | writeRepeatLast);
    EXPECT_EQ(readCells(3, 1, 5), "ABBBB");
    EXPECT_EQ(cell(3, 5).attribute, 0x1E);
}

// The view is given its length of 8, so the NUL and the letters after it really reach writeCells.
// Cell 6 keeps 0x07, which shows that the write stopped at the NUL and did not blank or colour
// anything beyond it.
TEST_F(VideoTest, CountZeroIsTheTextUpToItsFirstNul) {
    writeCells(1, 1, 0, std::string_view("HELLO\0XY", 8), 0x1F, writeColour);
    EXPECT_EQ(readCells(1, 1, 7), "HELLO  ");
    EXPECT_EQ(cell(1, 6).attribute, 0x07);
}

TEST_F(VideoTest, ClippedAtColumn80AndNothingOutsideTheRows) {
    // Columns 75 to 80 hold six of the ten characters. A start outside the screen, by contrast,
    // writes nothing at all: column 0 is not clipped to begin at column 1.
    writeCells(2, 75, 10, "0123456789", 0x1F, writeColour);
    EXPECT_EQ(readCells(2, 75, 6), "012345");
    EXPECT_EQ(cell(3, 1), (Cell{' ', 0x07}));  // nothing wrapped to the next row
    writeCells(26, 1, 5, "ABCDE", 0x1F, writeColour);
    writeCells(0, 1, 5, "ABCDE", 0x1F, writeColour);
    writeCells(4, 0, 5, "ABCDE", 0x1F, writeColour);
    writeCells(4, 81, 5, "ABCDE", 0x1F, writeColour);
    EXPECT_TRUE(areaIsBlank(1, 1, 1, 80));
    EXPECT_TRUE(areaIsBlank(4, 1, 1, 80));
    // Reading is clipped in the same way, so five cells asked for at column 80 give one, and a row
    // off the screen gives an empty string.
    EXPECT_EQ(readCells(2, 80, 5), "5");
    EXPECT_EQ(readCells(26, 1, 5), "");
}

// A NUL in transparent mode protects the attribute as well as the character, hence 0x4E in cell 2
// between two cells of 0x17.
TEST_F(VideoTest, TransparentNulLeavesTheCellAlone) {
    fill(5, "TITLE", 0x4E);
    writeCells(5, 1, 5, std::string_view("-\0\0\0-", 5), 0x17, writeColour | writeTransparent);
    EXPECT_EQ(readCells(5, 1, 5), "-ITL-");
    EXPECT_EQ(cell(5, 1).attribute, 0x17);
    EXPECT_EQ(cell(5, 2).attribute, 0x4E);
    EXPECT_EQ(cell(5, 5).attribute, 0x17);
}

TEST_F(VideoTest, CharactersOnlyKeepTheAttribute) {
    fill(5, "     ", 0x4E);
    // Without writeColour the attribute argument 0x17 is ignored.
    writeCells(5, 1, 3, "abc", 0x17, writeTransparent);
    EXPECT_EQ(readCells(5, 1, 3), "abc");
    EXPECT_EQ(cell(5, 1).attribute, 0x4E);
}

// Each cell takes two bytes, character then attribute, and the attribute argument is not used. A
// NUL character keeps the old one, here y, but its attribute is still applied, unlike a NUL in
// transparent text.
TEST_F(VideoTest, PairsCarryTheirAttributes) {
    fill(6, "xyz", 0x07);
    const std::string pairs{'A', '\x1E', '\0', '\x4F', 'C', '\x70'};
    writeCells(6, 1, 3, pairs, 0x00, writePairs);
    EXPECT_EQ(cell(6, 1), (Cell{'A', 0x1E}));
    EXPECT_EQ(cell(6, 2), (Cell{'y', 0x4F}));
    EXPECT_EQ(cell(6, 3), (Cell{'C', 0x70}));
    writeCells(6, 1, 0, pairs, 0x00, writePairs);  // count 0 writes nothing
    EXPECT_EQ(cell(6, 1), (Cell{'A', 0x1E}));
}

TEST_F(VideoTest, PairsAtMost100Cells) {
    std::string pairs;
    for (int i = 0; i < 120; ++i) pairs += {'P', '\x1F'};
    writeCells(1, 1, 120, pairs, 0, writePairs);  // clipped at column 80 anyway
    EXPECT_EQ(readCells(1, 1, 80), std::string(80, 'P'));
    EXPECT_EQ(cell(2, 1).character, ' ');
}

TEST_F(VideoTest, BlinkBrightAndReverseModes) {
    fill(7, "abc", 0x17);
    writeCells(7, 1, 1, {}, 0x17, writeBlink);  // blink only, the character kept
    EXPECT_EQ(cell(7, 1), (Cell{'a', 0x97}));
    writeCells(7, 2, 1, {}, 0x1E, writeColour | writeBlink);  // the required-field flash
    EXPECT_EQ(cell(7, 2), (Cell{'b', 0x9E}));
    // Bright comes first in effect: 0x17 becomes 0x1F, and reversing that swaps 1 and 7 and keeps
    // the bright bit, giving 0x79.
    writeCells(7, 3, 1, "C", 0x17, writeColour | writeBright | writeReverse);
    EXPECT_EQ(cell(7, 3), (Cell{'C', 0x79}));
}

// Blink goes with the foreground here: bit 7 comes from the new attribute, and only bits 4 to 6 of
// the old one survive.
TEST_F(VideoTest, ForegroundOnlyKeepsTheBackground) {
    fill(8, "abc", 0x4E);
    writeCells(8, 1, 3, "XYZ", 0xF1, writeForeground);
    EXPECT_EQ(cell(8, 1), (Cell{'X', 0xC1}));  // 0xF1 & 0x8F = 0x81, with background 0x40
    EXPECT_EQ(cell(8, 3), (Cell{'Z', 0xC1}));
}

// The mapping is applied as a cell is stored, so the frame itself holds monochrome attributes.
// clearArea maps its attribute too.
TEST_F(VideoTest, MonochromeMappingAppliesToWrites) {
    setUpDisplay(false);
    writeCells(1, 1, 1, "A", 0x1E, writeColour);
    EXPECT_EQ(cell(1, 1).attribute, 0x0F);
    clearArea(2, 1, 1, 80, 0x17);
    EXPECT_EQ(cell(2, 80).attribute, 0x07);
}

TEST_F(VideoTest, SaveAndRestoreARectangleAndTheCursor) {
    fill(10, "0123456789", 0x1F);
    setCursorPosition(10, 3);
    setCursorShape(0x0607);
    SavedRect saved = saveRect(10, 2, 2, 4);
    // Two rows of four cells at two bytes each are 16 bytes, and 9 more make 25.
    EXPECT_EQ(saved.byteSize(), 2u * 4 * 2 + 9);
    EXPECT_EQ(saved.top, 10);
    EXPECT_EQ(saved.left, 2);
    ASSERT_EQ(saved.cells.size(), 8u);
    EXPECT_EQ(saved.cells[0], (Cell{'1', 0x1F}));
    clearArea(10, 1, 2, 80, 0x70);
    setCursorPosition(1, 1);
    setCursorShape(cursorHidden);
    restoreRect(saved);
    // Only columns 2 to 5 come back, so the digits 1234 stand among the blanks left by clearArea,
    // and column 1 keeps 0x70.
    EXPECT_EQ(readCells(10, 1, 10), " 1234     ");
    EXPECT_EQ(cell(10, 2).attribute, 0x1F);
    EXPECT_EQ(cell(10, 1).attribute, 0x70);
    // The position packs row and column counted from zero, the row in the high byte: row 10,
    // column 3 is 9 and 2. restoreRect has put back both position and shape.
    EXPECT_EQ(cursorPosition(), (9 << 8) | 2);
    EXPECT_EQ(cursorShape(), 0x0607);
}

// Zero stands for the first row or column and for a size that reaches the edge. Sizes that are too
// large are cut: from row 20 there are 25 - 20 + 1 = 6 rows, from column 70 there are 11 columns.
TEST_F(VideoTest, SaveRectDefaultsReachTheEdges) {
    SavedRect whole = saveRect(0, 0, 0, 0);
    EXPECT_EQ(whole.top, 1);
    EXPECT_EQ(whole.left, 1);
    EXPECT_EQ(whole.height, 25);
    EXPECT_EQ(whole.width, 80);
    EXPECT_EQ(whole.cells.size(), 2000u);
    SavedRect corner = saveRect(20, 70, 10, 20);
    EXPECT_EQ(corner.height, 6);
    EXPECT_EQ(corner.width, 11);
}

// The rectangle keeps the colour attributes it was saved with; they are mapped on the way back, by
// the display mode in force at that moment.
TEST_F(VideoTest, ColourRectangleRestoredInModeTwoIsMapped) {
    fill(1, "AB", 0x1E);
    SavedRect saved = saveRect(1, 1, 1, 2);
    setUpDisplay(false);
    restoreRect(saved);
    EXPECT_EQ(cell(1, 1), (Cell{'A', 0x0F}));
}

TEST_F(VideoTest, RecolourKeepsTheCharacters) {
    fill(4, "hello", 0x07);
    recolour(4, 2, 1, 3, 0x4F);
    EXPECT_EQ(readCells(4, 1, 5), "hello");
    EXPECT_EQ(cell(4, 1).attribute, 0x07);
    EXPECT_EQ(cell(4, 2).attribute, 0x4F);
    EXPECT_EQ(cell(4, 4).attribute, 0x4F);
    EXPECT_EQ(cell(4, 5).attribute, 0x07);
}

TEST_F(VideoTest, AreaIsBlankAndClearArea) {
    EXPECT_TRUE(areaIsBlank(3, 3, 2, 2));
    writeCells(4, 4, 1, "x", 0x07, writeTransparent);
    EXPECT_FALSE(areaIsBlank(3, 3, 2, 2));
    // Column 0 and width 0 together mean the whole row. The area then counts as blank although row
    // 4 has the attribute 0x1F, so only the characters matter to areaIsBlank.
    clearArea(4, 0, 1, 0, 0x1F);
    EXPECT_TRUE(areaIsBlank(3, 3, 2, 2));
    EXPECT_EQ(cell(4, 1).attribute, 0x1F);
    EXPECT_EQ(cell(4, 80).attribute, 0x1F);
    EXPECT_EQ(cell(5, 1).attribute, 0x07);
    clearArea(24, 79, 0, 0, 0x30);
    EXPECT_EQ(cell(25, 80).attribute, 0x30);
    EXPECT_EQ(cell(24, 78).attribute, 0x07);
}

// Only the low four bits are kept, 0x1C giving 0x0C. 0xFF leaves the border as it is, and in
// monochrome a new colour is ignored.
TEST_F(VideoTest, SetBorder) {
    setBorder(0x1C);
    EXPECT_EQ(videoState().frame.border, 0x0C);
    setBorder(0xFF);
    EXPECT_EQ(videoState().frame.border, 0x0C);
    setUpDisplay(false);
    setBorder(3);
    EXPECT_EQ(videoState().frame.border, 0x0C);
}

}  // namespace
}  // namespace cantidex::screen
