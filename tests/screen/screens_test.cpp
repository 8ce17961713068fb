/*
 * Opens screen definitions built from constant element tables and checks the cells, colours,
 * cursor and bookkeeping that result. openScreen places a window by the last area used, draws its
 * elements and puts it on a stack; closeScreen takes the top one off and brings back what lay
 * below. Fields and repeated elements read their variables through a DescriptorArea, so a changed
 * index moves the place that the next call works on. Display state is shared by the process, and
 * many tests set lastArea or the colour override first because both affect what follows. Elements
 * and fields are numbered from 1.
 */
#include "screen/screens.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/break_flag.h"
#include "platform/headless_presenter.h"
#include "screen/presentation.h"
#include "support/clean_state.h"

namespace cantidex::screen {
namespace {

class ScreenModelTest : public cantidex::testing::CleanStateTest {
protected:
    DescriptorArea owner;
    Cell cell(int row, int col) { return videoState().frame.at(row, col); }
    // Valid only while a screen is open, since currentScreen returns null otherwise.
    OpenScreen& top() { return *currentScreen(); }
};

// A window of the given size, automatically placed.
template <int Rows, int Cols>
struct Window {
    static constexpr std::array<Element, 0> elements{};
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x1F, .rows = Rows, .cols = Cols}, elements};
};

TEST_F(ScreenModelTest, StartState) {
    EXPECT_EQ(displayState().baseColour, 0x07);
    EXPECT_EQ(displayState().lastArea, (ScreenArea{1, 1, 0, 0}));
    EXPECT_EQ(currentScreen(), nullptr);
    EXPECT_EQ(fieldCount(), 0);
}

// A window of 25 by 80 fits in one place only, so the last area must not move it.
TEST_F(ScreenModelTest, AFullSizeWindowLandsAtTheTopLeftWhateverTheLastArea) {
    for (const ScreenArea last : {ScreenArea{1, 1, 0, 0}, ScreenArea{25, 80, 0, 0}, ScreenArea{12, 40, 1, 10}}) {
        displayState().lastArea = last;
        openScreen(Window<25, 80>::definition, owner);
        EXPECT_EQ(top().top, 1);
        EXPECT_EQ(top().left, 1);
        closeScreen();
    }
}

// The window starts one row below the top of the last area and is centred across it: 80 - 50
// leaves 30 columns, 15 on each side, so it starts at column 16. It ends at row 18 and column 65,
// and the cells just outside keep 0x07. The saved background takes two bytes for each cell and
// nine more.
TEST_F(ScreenModelTest, AfterBlankingTheWholeScreenAWindowOpensBelowRight) {
    blankArea(-1, -1, -1, -1);
    EXPECT_EQ(displayState().lastArea, (ScreenArea{1, 1, 25, 80}));
    openScreen(Window<17, 50>::definition, owner);
    EXPECT_EQ(top().top, 2);
    EXPECT_EQ(top().left, 16);
    EXPECT_EQ(cell(2, 16), (Cell{' ', 0x1F}));
    EXPECT_EQ(cell(18, 65), (Cell{' ', 0x1F}));
    EXPECT_EQ(cell(19, 65).attribute, 0x07);
    EXPECT_EQ(cell(2, 66).attribute, 0x07);
    ASSERT_TRUE(top().background.has_value());
    EXPECT_EQ(top().background->byteSize(), 17u * 50 * 2 + 9);
}

// Nothing fits below row 25, so the ten rows go above the text, from 15 to 24. The text ends at
// column 20 and the window starts right after it.
TEST_F(ScreenModelTest, AfterATextOnTheLastRowAWindowEndsAboveIt) {
    showText(25, 1, std::string(20, 'x'));
    EXPECT_EQ(displayState().lastArea, (ScreenArea{25, 1, 1, 20}));
    openScreen(Window<10, 40>::definition, owner);
    EXPECT_EQ(top().top + 10 - 1, 24);
    EXPECT_EQ(top().left, 21);
}

// Row and column come from variables here and not from the last area. From column 70 the window
// would reach column 89, so it is turned round to end at 70: 70 - 20 + 1 = 51.
TEST_F(ScreenModelTest, RowAndColumnReferencesPlaceTheWindow) {
    std::int32_t row = 5;
    std::int32_t col = 70;
    owner.bindVariable(1, Variable::number(row));
    owner.bindVariable(2, Variable::number(col));
    static constexpr std::array<Element, 0> none{};
    static constexpr ScreenDefinition placed{ScreenHeader{.colour = 0x70, .rows = 3, .cols = 20, .rowRef = 1, .colRef = 2}, none};
    openScreen(placed, owner);
    EXPECT_EQ(top().top, 5);
    EXPECT_EQ(top().left, 51);  // 20 columns do not fit right of 70: ends at column 70
}

TEST_F(ScreenModelTest, ClosingAWindowRestoresTheBackgroundAndTheCursor) {
    showText(3, 3, "under the window");
    setCursor(3, 5);
    const Frame before = videoState().frame;
    // showText has moved the last area to the text, and the window would be placed away from it.
    // Setting the area back makes the window cover the text, as the five blanks below confirm.
    displayState().lastArea = {1, 1, 0, 0};
    openScreen(Window<5, 30>::definition, owner);
    // A column of -1 hides the cursor, so closing has to bring back its shape as well as its
    // position.
    setCursor(-1, -1);
    EXPECT_EQ(readCells(3, 3, 5), "     ");
    closeScreen();
    EXPECT_EQ(videoState().frame.cells, before.cells);
    EXPECT_EQ(videoState().frame.cursorPosition, before.cursorPosition);
    EXPECT_EQ(videoState().frame.cursorShape, before.cursorShape);
    EXPECT_EQ(currentScreen(), nullptr);
}

// The frame line of the edge cases: 0xC9, 23 x 0xCD, 31 x 0x00, 24 x 0xCD, 0xBB.
constexpr std::string_view packedFrame{"\xC9\xFF\xCD\x17\xFF\x00\x1F\xFF\xCD\x18\xBB", 11};

// 0xFF starts a run: the next byte is the character and the one after it the count. Eleven bytes
// thus give 1 + 23 + 31 + 24 + 1 = 80 characters. The view is given its length because the text
// contains a zero byte, at which it would otherwise end.
TEST_F(ScreenModelTest, UnpackingTheFrameLine) {
    const std::string line = unpackText(packedFrame);
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(static_cast<std::uint8_t>(line[0]), 0xC9);
    EXPECT_EQ(static_cast<std::uint8_t>(line[23]), 0xCD);
    EXPECT_EQ(line[24], '\0');
    EXPECT_EQ(line[54], '\0');
    EXPECT_EQ(static_cast<std::uint8_t>(line[55]), 0xCD);
    EXPECT_EQ(static_cast<std::uint8_t>(line[79]), 0xBB);
}

// Zero bytes in a text skip their cells. The first word is drawn before the frame line and
// survives only because columns 25 to 55 are skipped. Column 25 is position 24 of the unpacked
// line, the first zero.
TEST_F(ScreenModelTest, ThePackedFrameLineLeavesItsGapForTheTitle) {
    static constexpr std::array<Element, 3> elements{
        TextElement{.flags = flagConstantText, .colour = 0x4E, .row = 1, .col = 30, .length = 8, .text = "CANTIDEX"},
        TextElement{.flags = flagConstantText | flagPacked, .colour = 0x1F, .row = 1, .col = 1, .length = 11, .text = packedFrame},
        TextElement{.flags = flagConstantText, .colour = 0x4E, .row = 1, .col = 40, .length = 5, .text = "TITLE"},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17}, elements};
    openScreen(definition, owner);
    EXPECT_EQ(cell(1, 1), (Cell{0xC9, 0x1F}));
    EXPECT_EQ(cell(1, 24), (Cell{0xCD, 0x1F}));
    EXPECT_EQ(cell(1, 25), (Cell{' ', 0x17}));  // in the gap, as the window left it
    EXPECT_EQ(readCells(1, 30, 8), "CANTIDEX");
    EXPECT_EQ(cell(1, 30).attribute, 0x4E);
    EXPECT_EQ(readCells(1, 40, 5), "TITLE");
    EXPECT_EQ(cell(1, 56), (Cell{0xCD, 0x1F}));
    EXPECT_EQ(cell(1, 80), (Cell{0xBB, 0x1F}));
}

// A text that inherits ignores its own 0x4F. On the painted area it takes the 0x30 it finds there;
// outside the area it takes the screen's 0x17, and the bright bit 0x08 makes that 0x1F.
TEST_F(ScreenModelTest, InheritedColoursOnAndOffAPaint) {
    static constexpr std::array<Element, 3> elements{
        PaintArea{.flags = 0x0040, .colour = 0x30, .row = 2, .col = 2, .height = 3, .width = 10},
        TextElement{.flags = flagConstantText | flagInherit, .colour = 0x4F, .row = 3, .col = 3, .length = 2, .text = "on"},
        TextElement{.flags = flagConstantText | flagInherit | flagBright, .colour = 0x4F, .row = 8, .col = 3, .length = 3, .text = "off"},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17, .rows = 10, .cols = 20}, elements};
    openScreen(definition, owner);
    const int t = top().top;
    const int l = top().left;
    EXPECT_EQ(cell(t + 1, l + 1), (Cell{' ', 0x30}));
    EXPECT_EQ(cell(t + 2, l + 2), (Cell{'o', 0x30}));
    EXPECT_EQ(top().shownColour[2], 0x30);
    EXPECT_EQ(cell(t + 7, l + 2), (Cell{'o', 0x1F}));  // the base colour, made bright
}

// Instances are counted down first and then across. Index 5 with three down is the second row of
// the second column: row 2 + 1 x 2 = 4 and column 5 + 1 x 20 = 25. An index outside 1 to 6 counts
// as 1, so a variable not yet set still points to a real instance.
TEST_F(ScreenModelTest, RepeatedInstances) {
    std::int32_t index = 0;
    owner.bindVariable(10, Variable::number(index));
    static constexpr std::array<Element, 2> elements{
        RepeatGroup{.down = 3, .across = 2, .rowStep = 2, .colStep = 20, .indexRef = 10},
        TextElement{.flags = flagConstantText, .colour = 0x1E, .row = 2, .col = 5, .repeat = 1, .length = 1, .text = "*"},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x07}, elements};
    openScreen(definition, owner);
    // Down the first column of instances first.
    for (const auto& [row, col] : {std::pair{2, 5}, {4, 5}, {6, 5}, {2, 25}, {4, 25}, {6, 25}}) EXPECT_EQ(cell(row, col), (Cell{'*', 0x1E}));
    EXPECT_EQ(cell(8, 5).character, ' ');
    EXPECT_EQ(cell(2, 45).character, ' ');
    const Element& star = definition.elements[1];
    EXPECT_EQ(fieldRow(star), 2);  // index 0 counts as 1
    index = 5;
    EXPECT_EQ(fieldRow(star), 4);
    EXPECT_EQ(fieldCol(star), 25);
    index = 7;  // beyond down x across: 1
    EXPECT_EQ(fieldRow(star), 2);
    EXPECT_EQ(fieldCol(star), 5);
}

// A slot has no constant text and is filled later by assignText, which cuts or pads to the slot's
// length. An empty text therefore blanks all 50 cells, and their colour stays. The position is
// worked out anew at each call, so the same element writes to rows 5, 6 and 7 as the index moves.
TEST_F(ScreenModelTest, TextSlotsAreCutPaddedAndReadBack) {
    std::int32_t index = 1;
    owner.bindVariable(10, Variable::number(index));
    static constexpr std::array<Element, 3> elements{
        TextElement{.colour = 0x1E, .row = 3, .col = 5, .length = 50},
        RepeatGroup{.down = 15, .across = 1, .rowStep = 1, .indexRef = 10},
        TextElement{.colour = 0x17, .row = 5, .col = 1, .repeat = 2, .length = 10},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x07}, elements};
    openScreen(definition, owner);
    const Element& slot = definition.elements[0];
    EXPECT_EQ(cell(3, 5).attribute, 0x1E);  // opening recolours the slot
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty.push_back(static_cast<char>('A' + i % 26));
    assignText(slot, sixty);
    EXPECT_EQ(readCells(3, 5, 51), sixty.substr(0, 50) + " ");
    EXPECT_EQ(readText(slot), sixty.substr(0, 50));
    assignText(slot, "");
    EXPECT_EQ(readText(slot), std::string(50, ' '));
    EXPECT_EQ(cell(3, 54).attribute, 0x1E);
    // Rows of a list share the group: each assignment goes to the current instance.
    const Element& row = definition.elements[2];
    for (index = 1; index <= 3; ++index) assignText(row, "row " + std::to_string(index));
    EXPECT_EQ(readCells(5, 1, 10), "row 1     ");
    EXPECT_EQ(readCells(7, 1, 10), "row 3     ");
    index = 2;
    EXPECT_EQ(readText(row), "row 2     ");
}

// An assignment to a covered screen is dropped and not kept for later: the slot is still blank
// after the window closes, and the text has to be assigned again.
TEST_F(ScreenModelTest, SlotsOfAScreenBelowTheTopAreNotWritten) {
    static constexpr std::array<Element, 1> elements{TextElement{.colour = 0x1E, .row = 3, .col = 5, .length = 5}};
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x07}, elements};
    openScreen(definition, owner);
    openScreen(Window<2, 2>::definition, owner);
    assignText(definition.elements[0], "hello");
    EXPECT_EQ(readText(definition.elements[0]), "     ");
    closeScreen();
    EXPECT_EQ(readCells(3, 5, 5), "     ");
    assignText(definition.elements[0], "hello");
    EXPECT_EQ(readText(definition.elements[0]), "hello");
}

// A screen with a paint, an inverse element, a field with a reverse highlight and a menu item.
constexpr std::array<Element, 5> overrideElements{
    PaintArea{.flags = 0x0040, .colour = 0x4E, .row = 1, .col = 1, .height = 2, .width = 10},
    TextElement{.flags = flagConstantText, .colour = 0x1E, .row = 3, .col = 1, .length = 4, .text = "text"},
    TextElement{.flags = flagConstantText | flagReverse, .colour = 0x1E, .row = 4, .col = 1, .length = 3, .text = "inv"},
    EntryField{.flags = flagReverseHighlight, .colour = 0x1F, .row = 5, .col = 1, .highlight = 0x4F},
    MenuItem{.colour = 0x2F, .row = 6, .col = 1, .highlight = 0x5E, .length = 4, .text = "item"},
};
constexpr ScreenDefinition overrideScreen{ScreenHeader{.colour = 0x1E, .rows = 8, .cols = 20}, overrideElements};

// Arrays of colours are indexed by element number, so entry 4 is the entry field. Its reverse
// highlight comes from its own colour and not from the 0x4F given: 0x1F with its halves swapped is
// 0xF1, and without the bright and blink bits 0x71. The menu item has no reverse flag and keeps
// its 0x5E.
TEST_F(ScreenModelTest, ColoursWithoutTheOverride) {
    openScreen(overrideScreen, owner);
    EXPECT_EQ(top().baseColour, 0x1E);
    EXPECT_EQ(top().shownColour[2], 0x1E);
    EXPECT_EQ(top().shownColour[3], reverseAttribute(0x1E));
    EXPECT_EQ(top().shownColour[4], 0x1F);
    EXPECT_EQ(top().highlightColour[4], 0x71);  // reverse of 0x1F without bright
    EXPECT_EQ(top().highlightColour[5], 0x5E);
}

// While the override is on, one attribute replaces the colours of all the elements, and its
// reverse, 0x70, stands for inverse text and for highlights. The difference between normal and
// selected therefore survives. A call without arguments ends the override, and resolveColour then
// returns the colour it is given.
TEST_F(ScreenModelTest, TheColourOverrideTable) {
    setColourOverride(7, 0);
    EXPECT_TRUE(displayState().colourOverride);
    EXPECT_EQ(displayState().overrideAttribute, 0x07);
    openScreen(overrideScreen, owner);
    const int t = top().top;
    const int l = top().left;
    EXPECT_EQ(top().baseColour, 0x07);
    EXPECT_EQ(cell(t, l).attribute, 0x07);  // the paint
    EXPECT_EQ(top().shownColour[1], 0x07);
    EXPECT_EQ(top().shownColour[2], 0x07);
    EXPECT_EQ(top().shownColour[3], 0x70);
    EXPECT_EQ(cell(t + 3, l).attribute, 0x70);
    EXPECT_EQ(top().shownColour[4], 0x07);
    EXPECT_EQ(top().highlightColour[4], 0x70);
    EXPECT_EQ(top().highlightColour[5], 0x70);
    EXPECT_EQ(resolveColour(0x1E, false), 0x07);
    EXPECT_EQ(resolveColour(0x1E, true), 0x70);
    setColourOverride();
    EXPECT_FALSE(displayState().colourOverride);
    EXPECT_EQ(resolveColour(0x1E, true), 0x1E);
}

// 0x1E is 30: the low four bits give colour 14, the bit worth 16 becomes the blink bit 0x80, and
// background 1 adds 0x10, so the result is 0x9E. With a background given, a foreground of -1
// counts as 7 and does not keep the earlier value. The border is overridden separately, and the
// call without arguments lifts both.
TEST_F(ScreenModelTest, OverrideAttributeFromForegroundAndBackground) {
    setColourOverride(0x1E, 1);
    EXPECT_EQ(displayState().overrideAttribute, 0x9E);  // foreground 16-31 blinks
    setColourOverride(-1, 4);
    EXPECT_EQ(displayState().overrideAttribute, 0x47);
    setColourOverride(-1, -1, 3);
    EXPECT_TRUE(displayState().borderOverride);
    EXPECT_EQ(videoState().frame.border, 3);
    static constexpr std::array<Element, 0> none{};
    static constexpr ScreenDefinition bordered{ScreenHeader{.colour = 0x07, .border = 9}, none};
    openScreen(bordered, owner);
    EXPECT_EQ(videoState().frame.border, 3);  // screens no longer set their own
    setColourOverride();
    EXPECT_FALSE(displayState().borderOverride);
    openScreen(bordered, owner);
    EXPECT_EQ(videoState().frame.border, 9);
}

// Without colours, an element's 0x1E is shown as bright white on black, 0x0F. The mapping depends
// on the display set up before the screen opens.
TEST_F(ScreenModelTest, ModeTwoMapsElementColours) {
    setUpDisplay(false);
    openScreen(overrideScreen, owner);
    EXPECT_EQ(top().shownColour[2], 0x0F);  // yellow on blue
}

// A full screen saves no background, so closing it has nothing to put back. The display is filled
// with blanks in the colour of the closed screen, which also stays on as the base colour.
TEST_F(ScreenModelTest, ClosingTheLastFullScreenDefinitionClearsTheDisplay) {
    static constexpr std::array<Element, 1> elements{
        TextElement{.flags = flagConstantText, .colour = 0x1E, .row = 10, .col = 10, .length = 5, .text = "hello"}};
    static constexpr ScreenDefinition full{ScreenHeader{.colour = 0x30}, elements};
    openScreen(full, owner);
    EXPECT_EQ(cell(1, 1), (Cell{' ', 0x30}));
    EXPECT_EQ(readCells(10, 10, 5), "hello");
    EXPECT_FALSE(top().background.has_value());
    closeScreen();
    EXPECT_EQ(currentScreen(), nullptr);
    EXPECT_EQ(displayState().baseColour, 0x30);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(cell(r, c), (Cell{' ', 0x30}));
}

// A full screen covers everything, so the two windows are dropped from the stack without being
// closed one by one, and only the new screen is left.
TEST_F(ScreenModelTest, AFullScreenDefinitionDiscardsTheOpenScreens) {
    openScreen(Window<5, 5>::definition, owner);
    openScreen(Window<3, 3>::definition, owner);
    static constexpr std::array<Element, 0> none{};
    static constexpr ScreenDefinition full{ScreenHeader{.colour = 0x17}, none};
    openScreen(full, owner);
    EXPECT_EQ(displayState().stack.size(), 1u);
}

// Closing by owner removes only the screens opened with that DescriptorArea. The screen below gets
// back its base colour, border and help topic. A second call finds nothing of that owner and
// leaves the stack alone.
TEST_F(ScreenModelTest, TheScreenBelowBecomesCurrentAgain) {
    static constexpr std::array<Element, 0> none{};
    static constexpr ScreenDefinition full{ScreenHeader{.colour = 0x17, .helpRef = 4, .border = 2}, none};
    static constexpr ScreenDefinition popup{ScreenHeader{.colour = 0x4F, .rows = 3, .cols = 10, .border = 5}, none};
    openScreen(full, owner);
    DescriptorArea popupOwner;
    openScreen(popup, popupOwner);
    EXPECT_EQ(displayState().baseColour, 0x4F);
    EXPECT_EQ(videoState().frame.border, 5);
    closeScreensOf(popupOwner);
    EXPECT_EQ(displayState().stack.size(), 1u);
    EXPECT_EQ(displayState().baseColour, 0x17);
    EXPECT_EQ(videoState().frame.border, 2);
    EXPECT_EQ(top().helpTopic, 4);
    closeScreensOf(popupOwner);
    EXPECT_EQ(displayState().stack.size(), 1u);
}

// The colour given, 0x00, is ignored: the base is the 0x1E of the screen below, and the blink bit
// 0x80 makes it 0x9E.
TEST_F(ScreenModelTest, InheritedBaseColour) {
    static constexpr std::array<Element, 0> none{};
    static constexpr ScreenDefinition first{ScreenHeader{.colour = 0x1E}, none};
    static constexpr ScreenDefinition inherits{ScreenHeader{.flags = flagInherit | flagBlink, .colour = 0x00, .rows = 2, .cols = 2}, none};
    openScreen(first, owner);
    openScreen(inherits, owner);
    EXPECT_EQ(top().baseColour, 0x9E);
}

// Opening leaves both characters and colours as they are, even though the header names 0x1F. The
// inherited colour of the X is read from the display at its cell, which is 0x07, and not from the
// header.
TEST_F(ScreenModelTest, ATransparentWindowKeepsTheDisplay) {
    showText(5, 5, "keep me");
    recolour(5, 5, 1, 7, 0x4E);
    static constexpr std::array<Element, 1> elements{
        TextElement{.flags = flagConstantText | flagInherit, .colour = 0x00, .row = 2, .col = 2, .length = 1, .text = "X"}};
    static constexpr ScreenDefinition transparent{
        ScreenHeader{.flags = flagKeepCharacters | flagInherit, .colour = 0x1F, .rows = 0, .cols = 0}, elements};
    displayState().lastArea = {1, 1, 0, 0};
    openScreen(transparent, owner);
    EXPECT_EQ(readCells(5, 5, 7), "keep me");
    EXPECT_EQ(cell(5, 5).attribute, 0x4E);
    EXPECT_EQ(cell(2, 2), (Cell{'X', 0x07}));  // the attribute that was there
}

// The screen clears the display in 0x17, yet the painted row still has its old characters, now in
// 0x5F. Row 4 lies outside the paint and shows the normal clearing.
TEST_F(ScreenModelTest, APaintKeepingTheOldCharacters) {
    showText(3, 3, "old");
    static constexpr std::array<Element, 1> elements{
        PaintArea{.flags = flagKeepCharacters, .colour = 0x5F, .row = 3, .col = 1, .height = 1, .width = 10}};
    static constexpr ScreenDefinition definition{ScreenHeader{.flags = flagNeedsOldDisplay, .colour = 0x17}, elements};
    openScreen(definition, owner);
    EXPECT_EQ(readCells(3, 1, 6), "  old ");
    EXPECT_EQ(cell(3, 3).attribute, 0x5F);
    EXPECT_EQ(cell(4, 3), (Cell{' ', 0x17}));
}

// A form: two entry fields on record fields, a field without a picture, a pause field and a list.
struct FormFixture : ScreenModelTest {
    std::array<std::uint8_t, 50> title{};
    std::array<std::uint8_t, 30> author{};
    std::int32_t row = 1;
    // Two kinds of number are used here. A repeat value of 5 names the fifth element, the group,
    // while firstField and lastField count fields only, so their 5 is the list, which is the
    // seventh element.
    static constexpr std::array<Element, 7> elements{
        EntryField{.colour = 0x1E, .row = 2, .col = 10, .pictureRef = 1, .useRef = 2},
        EntryField{.colour = 0x1F, .row = 3, .col = 10, .pictureRef = 1, .useRef = 3},
        EntryField{.colour = 0x1F, .row = 4, .col = 10},
        PauseField{.colour = 0x4F, .row = 5, .col = 1, .promptRef = 5},
        RepeatGroup{.down = 4, .across = 1, .rowStep = 1, .indexRef = 4, .firstField = 5, .lastField = 5, .users = 2},
        TextElement{.colour = 0x17, .row = 10, .col = 2, .repeat = 5, .length = 20},
        ListField{.colour = 0x17, .row = 10, .col = 1, .repeat = 5, .useRef = 4, .barHeight = 1, .barWidth = 22},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17}, elements};

    // The bindings have to be made before openScreen, which already colours each field over its
    // width, and that width depends on the picture and the variable.
    void SetUp() override {
        ScreenModelTest::SetUp();
        title.fill(' ');
        author.fill(' ');
        owner.bindPicture(1, Picture{50, 5});
        owner.bindVariable(2, Variable::text(title));
        owner.bindVariable(3, Variable::text(author));
        owner.bindVariable(4, Variable::number(row));
        owner.bindConstant(5, "Press a key");
        openScreen(definition, owner);
    }
    // Changes only the variable. The screen and the display copy follow when displayFields is
    // called.
    void setText(std::span<std::uint8_t> bytes, std::string_view text) { Variable::text(bytes).assign(text); }
};

// Groups and plain texts are elements but not fields, so field 5 is element 7. Each field with a
// picture gets a display copy at once, blank and as wide as the field.
TEST_F(FormFixture, FieldsAreNumberedInElementOrder) {
    EXPECT_EQ(fieldCount(), 5);
    EXPECT_EQ(top().currentField, 1);
    EXPECT_EQ(top().fields[3].element, 4);
    EXPECT_EQ(top().fields[4].element, 7);
    ASSERT_EQ(top().fields[0].display.size(), 1u);
    EXPECT_EQ(top().fields[0].display[0], std::string(50, ' '));
}

// The width is the smaller of picture and variable, so the second field is 30 wide and not 50. A
// field without a picture has no size. The list moves with its index: row 10 and index 3 give row
// 12. Field number -1 asks for the last area, and a number asked for with no screen open falls
// back to the same area.
TEST_F(FormFixture, FieldGeometry) {
    EXPECT_EQ(fieldRow(1), 2);
    EXPECT_EQ(fieldCol(1), 10);
    EXPECT_EQ(fieldRows(1), 1);
    EXPECT_EQ(fieldCols(1), 50);
    EXPECT_EQ(fieldCols(2), 30);  // the variable is shorter than the picture
    EXPECT_EQ(fieldRows(3), 0);   // no picture
    EXPECT_EQ(fieldCols(3), 0);
    EXPECT_EQ(fieldRows(5), 1);   // the list's bar height
    EXPECT_EQ(fieldCols(5), 22);
    row = 3;
    EXPECT_EQ(fieldRow(5), 12);
    EXPECT_EQ(fieldRow(definition.header), 1);
    EXPECT_EQ(fieldCols(definition.header), 80);
    EXPECT_EQ(fieldRows(definition.header), 25);
    displayState().lastArea = {7, 8, 2, 9};
    EXPECT_EQ(fieldRow(-1), 7);
    EXPECT_EQ(fieldCols(-1), 9);
    closeScreen();
    EXPECT_EQ(fieldRow(1), 7);
    EXPECT_EQ(fieldCount(), 0);
}

// The colour covers exactly the width of the field: columns 10 to 59 for the 50 characters of the
// title and 10 to 39 for the 30 of the author.
TEST_F(FormFixture, OpeningRecoloursFieldsWithAPicture) {
    EXPECT_EQ(cell(2, 10).attribute, 0x1E);
    EXPECT_EQ(cell(2, 59).attribute, 0x1E);
    EXPECT_EQ(cell(2, 60).attribute, 0x17);
    EXPECT_EQ(cell(3, 39).attribute, 0x1F);
    EXPECT_EQ(cell(3, 40).attribute, 0x17);
}

// Numbers near 0xC000 are offsets from the field completed last, here 2: 0xBFFF is one before it,
// giving 1, and 0xC001 one after, giving 3. Zero also means the completed field, and small numbers
// such as 4 are taken as they are.
TEST_F(FormFixture, RelativeFieldNumbers) {
    top().completedField = 2;
    EXPECT_EQ(effectiveField(0), 2);
    EXPECT_EQ(effectiveField(0xC000), 2);
    EXPECT_EQ(effectiveField(0xBFFF), 1);
    EXPECT_EQ(effectiveField(0xC001), 3);
    EXPECT_EQ(effectiveField(4), 4);
    EXPECT_EQ(fieldRow(0xC001), 4);
}

// A field's text is in three places: the variable, the display copy and the screen. displayFields
// goes from the variable to the other two, updateFields from the copy to the variable and only for
// the fields named, and eraseFields blanks all three.
TEST_F(FormFixture, DisplayUpdateAndEraseFields) {
    setText(title, "Amazing Grace");
    setText(author, "John Newton");
    displayFields();
    EXPECT_EQ(readCells(2, 10, 14), "Amazing Grace ");
    EXPECT_EQ(readCells(3, 10, 11), "John Newton");
    EXPECT_EQ(top().fields[0].display[0].substr(0, 13), "Amazing Grace");
    EXPECT_EQ(readField(1).substr(0, 13), "Amazing Grace");
    EXPECT_EQ(readField(1).size(), 50u);

    // The editor changes the display copy; updateFields copies it back.
    top().fields[1].display[0] = std::string("Isaac Watts") + std::string(19, ' ');
    updateFields(2);
    EXPECT_EQ(std::string(author.begin(), author.begin() + 11), "Isaac Watts");
    EXPECT_EQ(std::string(title.begin(), title.begin() + 7), "Amazing");

    eraseFields(1, 2);
    EXPECT_EQ(readCells(2, 10, 50), std::string(50, ' '));
    EXPECT_EQ(cell(2, 10).attribute, 0x1E);
    EXPECT_EQ(std::string(title.begin(), title.end()), std::string(50, ' '));
    EXPECT_EQ(top().fields[0].display[0], std::string(50, ' '));
}

// The text is padded to the 30 characters of the field, so nothing of a longer earlier value can
// stay behind it.
TEST_F(FormFixture, AssigningAFieldWritesItsCurrentInstance) {
    assignField(2, "Charles Wesley");
    EXPECT_EQ(readCells(3, 10, 15), "Charles Wesley ");
    EXPECT_EQ(readField(2), "Charles Wesley" + std::string(16, ' '));
}

// A row of -1 keeps the row in use. A zero byte skips its cell, which shows as a blank the first
// time and as the Q the second. The length of 6 pads "abc" with blanks. A start beyond the edge is
// moved to row 25 and column 80, where only the first letter has room.
TEST_F(ScreenModelTest, ShowTextKeepsColoursUnlessOverridden) {
    recolour(4, 1, 1, 80, 0x2E);
    showText(4, 3, "abc", 6);
    EXPECT_EQ(readCells(4, 1, 10), "  abc     ");
    EXPECT_EQ(cell(4, 3).attribute, 0x2E);
    EXPECT_EQ(displayState().lastArea, (ScreenArea{4, 3, 1, 6}));
    showText(-1, 20, std::string_view("x\0z", 3));
    EXPECT_EQ(readCells(4, 20, 3), "x z");
    writeCells(4, 21, 1, "Q", 0x2E, writeTransparent);
    showText(4, 20, std::string_view("y\0z", 3));
    EXPECT_EQ(readCells(4, 20, 3), "yQz");
    setColourOverride(0, 7);
    showText(4, 40, "ov");
    EXPECT_EQ(cell(4, 40), (Cell{'o', 0x70}));
    showText(30, 90, "clamped");
    EXPECT_EQ(readCells(25, 80, 1), "c");
}

// A width of 0 means up to the right edge: from column 7 that is 80 - 7 + 1 = 74 columns. The last
// area records this worked-out width and not the 0.
TEST_F(ScreenModelTest, BlankAreaKeepsColoursUnlessOverridden) {
    showText(2, 1, "hello world");
    recolour(2, 1, 1, 11, 0x1E);
    blankArea(2, 1, 1, 5);
    EXPECT_EQ(readCells(2, 1, 11), "      world");
    EXPECT_EQ(cell(2, 1).attribute, 0x1E);
    EXPECT_EQ(displayState().lastArea, (ScreenArea{2, 1, 1, 5}));
    setColourOverride(15, 1);
    blankArea(2, 7, 1, 0);
    EXPECT_EQ(cell(2, 7), (Cell{' ', 0x1F}));
    EXPECT_EQ(cell(2, 80), (Cell{' ', 0x1F}));
    EXPECT_EQ(displayState().lastArea, (ScreenArea{2, 7, 1, 74}));
}

TEST_F(ScreenModelTest, ScrollAreaMovesOnlyCharacters) {
    for (int r = 1; r <= 5; ++r) showText(r, 1, "line " + std::to_string(r));
    recolour(1, 1, 1, 10, 0x4E);
    scrollArea(1, 1, 5, 10, 2);
    EXPECT_EQ(readCells(1, 1, 6), "line 3");
    EXPECT_EQ(cell(1, 1).attribute, 0x4E);  // attributes stay in place
    EXPECT_EQ(readCells(3, 1, 6), "line 5");
    EXPECT_EQ(readCells(4, 1, 6), "      ");
    scrollArea(1, 1, 5, 10, -1);
    EXPECT_EQ(readCells(1, 1, 6), "      ");
    EXPECT_EQ(readCells(2, 1, 6), "line 3");
    scrollArea(1, 1, 5, 10, 0);  // 0 means 1
    EXPECT_EQ(readCells(1, 1, 6), "line 3");
    scrollArea(1, 1, 5, 10, 99);  // beyond 25 means 1
    EXPECT_EQ(readCells(1, 1, 6), "line 4");
    EXPECT_EQ(displayState().lastArea, (ScreenArea{1, 1, 5, 10}));
}

// Positions beyond the screen are moved to its edge, row 25 or column 80, but -1 as the column
// hides the cursor.
TEST_F(ScreenModelTest, SetCursorShowsAnUnderlineOrHides) {
    setCursor(5, 10);
    EXPECT_EQ(videoState().frame.cursorRow(), 5);
    EXPECT_EQ(videoState().frame.cursorCol(), 10);
    EXPECT_TRUE(videoState().frame.cursorVisible());
    EXPECT_EQ(cursorShape(), 0x0607);
    setCursor(5, -1);
    EXPECT_FALSE(videoState().frame.cursorVisible());
    setCursor(40, 100);
    EXPECT_EQ(videoState().frame.cursorRow(), 25);
    EXPECT_EQ(videoState().frame.cursorCol(), 80);
}

// The menu field takes the two items that follow it, and the plain text after them is not counted.
// The bound variable decides which item is current: "QUIT" matches the second, which has position
// 1 because items are counted from 0.
TEST_F(ScreenModelTest, MenuItemsAreCollectedForTheirMenu) {
    std::array<std::uint8_t, 8> choice{};
    Variable::text(choice).assign("QUIT");
    owner.bindVariable(1, Variable::text(choice));
    static constexpr std::array<Element, 4> elements{
        MenuField{.colour = 0x17, .row = 1, .col = 1, .useRef = 1, .itemCount = 2},
        MenuItem{.flags = flagConstantText | flagReverseHighlight, .colour = 0x1E, .row = 5, .col = 10, .length = 8, .text = "Hymnal 1"},
        MenuItem{.flags = flagConstantText | flagReverseHighlight, .colour = 0x1E, .row = 6, .col = 10, .length = 8, .text = "QUIT    "},
        TextElement{.flags = flagConstantText, .colour = 0x17, .row = 8, .col = 1, .length = 4, .text = "note"},
    };
    static constexpr ScreenDefinition menu{ScreenHeader{.colour = 0x17}, elements};
    // A static variable can be used in the hook without a capture. It is set to 0 separately
    // because its initial value applies only once in a process.
    static int collected = 0;
    collected = 0;
    displayState().hooks.menuItemsCollected = [](OpenScreen&, FieldNode& node) { collected = static_cast<int>(node.items.size()); };
    openScreen(menu, owner);
    // The hook is part of the shared display state, so it is taken out as soon as the screen is
    // open.
    displayState().hooks.menuItemsCollected = nullptr;
    EXPECT_EQ(collected, 2);
    ASSERT_EQ(top().fields.size(), 1u);
    const FieldNode& node = top().fields[0];
    ASSERT_EQ(node.items.size(), 2u);
    EXPECT_EQ(node.items[1].row, 6);
    EXPECT_EQ(node.items[1].col, 10);
    EXPECT_EQ(node.items[1].length, 8);
    EXPECT_EQ(readCells(5, 10, 8), "Hymnal 1");
    // The reverse highlight swaps the halves of 0x1E to 0xE1, and the mask removes blink and
    // bright, leaving 0x61.
    EXPECT_EQ(top().highlightColour[2], 0xE1 & 0x77);
    displayFields();
    EXPECT_EQ(top().fields[0].currentItem, 1);
}

// Steps are used strictly in order, and keyWaiting is true only when the very next step is a key.
// A break becomes pending when waitKey reaches it, not when it is queued. An idle step ends a wait
// that has a limit. A wait beyond the last step throws, so a test with too few keys fails and does
// not hang.
TEST_F(ScreenModelTest, TheHeadlessPresenterScriptsKeysAndShowsFrames) {
    platform::HeadlessPresenter headless{'a', 0x101};
    headless.addBreak();
    headless.addIdle();
    headless.addKey(0x100);
    setPresenter(&headless);
    showText(1, 1, "shown");
    present();
    EXPECT_EQ(headless.presentCount(), 1);
    EXPECT_EQ(headless.rowText(1).substr(0, 5), "shown");
    EXPECT_TRUE(headless.keyWaiting());
    EXPECT_EQ(headless.waitKey(-1), platform::KeyCode{'a'});
    EXPECT_EQ(headless.waitKey(-1), platform::KeyCode{0x101});
    EXPECT_FALSE(headless.keyWaiting());
    EXPECT_FALSE(platform::breakPending());
    EXPECT_EQ(headless.waitKey(-1), std::nullopt);
    EXPECT_TRUE(platform::breakPending());
    EXPECT_EQ(headless.waitKey(100), std::nullopt);  // idle
    EXPECT_EQ(headless.waitKey(-1), platform::KeyCode{0x100});
    EXPECT_THROW(headless.waitKey(-1), platform::KeyScriptExhausted);
    headless.addIdle();
    headless.addKey('z');
    EXPECT_EQ(headless.waitKey(-1), platform::KeyCode{'z'});  // a wait without limit passes over idle
}

}  // namespace
}  // namespace cantidex::screen
