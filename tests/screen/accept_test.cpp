#include "screen/accept.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/headless_presenter.h"
#include "platform/program_exit.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time.h"
#include "screen/screens.h"
#include "support/clean_state.h"

namespace cantidex::screen {
namespace {

using namespace platform;

class AcceptTest : public cantidex::testing::CleanStateTest {
protected:
    HeadlessPresenter terminal;
    DescriptorArea owner;
    int beeps = 0;

    void SetUp() override {
        CleanStateTest::SetUp();
        setPresenter(&terminal);
        keyboardDevice().ringBell = [this] { ++beeps; };
        keyboardDevice().pause = [](int) {};
    }
    OpenScreen& top() { return *currentScreen(); }
    const Frame& seen() const { return terminal.lastFrame(); }
    // The characters of a row as the user last saw it, columns from..to.
    std::string seenText(int row, int from, int to) const {
        std::string text;
        for (int col = from; col <= to; ++col) text.push_back(static_cast<char>(seen().at(row, col).character));
        return text;
    }
    static std::string text(std::span<std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }
    static std::string padded(std::string_view s, std::size_t width) {
        std::string out(s);
        out.resize(width, ' ');
        return out;
    }
};

TEST_F(AcceptTest, WithoutAnOpenScreenTheProgramStopsWithError58) {
    EXPECT_THROW(accept(), ProgramExit);
}

// ENTRY (no picture), PAUSE, ENTRY (no picture).
struct PauseScreen : AcceptTest {
    static constexpr std::array<Element, 3> elements{
        EntryField{.row = 1, .col = 1},
        PauseField{.colour = 0x4F, .row = 20, .col = 10, .promptRef = 1},
        EntryField{.row = 1, .col = 1},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17}, elements};
    void SetUp() override {
        AcceptTest::SetUp();
        owner.bindConstant(1, "Press Enter To Continue");
        openScreen(definition, owner);
    }
};

TEST_F(PauseScreen, APromptWaitsBetweenFieldsThatCompleteAtOnce) {
    EXPECT_EQ(accept(), 1);  // no key needed
    terminal.addKey('x');
    EXPECT_EQ(accept(), 2);
    EXPECT_EQ(seenText(20, 10, 32), "Press Enter To Continue");  // shown while it waited
    EXPECT_EQ(seen().at(20, 10).attribute, 0x4F);
    EXPECT_EQ(videoState().frame.at(20, 10), (Cell{' ', 0x17}));  // and gone afterwards
    EXPECT_EQ(accept(), 3);
}

TEST_F(PauseScreen, EscAtThePromptGoesBackToTheFieldBefore) {
    EXPECT_EQ(accept(), 1);
    terminal.addKey(keyEsc);
    EXPECT_EQ(accept(), 1);  // field 1 completes again at once
    EXPECT_EQ(lastKey(), keyEsc);
    EXPECT_EQ(beeps, 0);
    terminal.addKey(keyUp);
    EXPECT_EQ(accept(), 1);
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 2);
}

TEST_F(PauseScreen, AKeyWhileTheDisplayIsBlankedOnlyBringsItBack) {
    EXPECT_EQ(accept(), 1);
    terminal.addIdle();   // ten minutes without a key
    terminal.addKey('a');  // wakes the display
    terminal.addKey(keyEsc);
    EXPECT_EQ(accept(), 1);  // the Esc was taken, not the 'a'
    EXPECT_EQ(lastKey(), keyEsc);
    EXPECT_TRUE(videoState().frame.displayEnabled);
}

TEST_F(PauseScreen, TheBlankedDisplayIsPresentedAsBlanked) {
    EXPECT_EQ(accept(), 1);
    terminal.addIdle();
    terminal.addKey('a');
    terminal.addKey('b');
    bool sawDark = false;
    keyboardDevice().setBlanked = [&](bool dark) {
        if (dark) sawDark = !terminal.lastFrame().displayEnabled;
    };
    EXPECT_EQ(accept(), 2);
    EXPECT_TRUE(sawDark);
    EXPECT_EQ(lastKey(), 'b');
}

// Two record fields, a title of 50 characters and a composer of 20.
struct FormScreen : AcceptTest {
    std::array<std::uint8_t, 50> title{};
    std::array<std::uint8_t, 20> composer{};
    static constexpr std::array<Element, 2> elements{
        EntryField{.colour = 0x1E, .row = 3, .col = 10, .highlight = 0x4F, .pictureRef = 1, .useRef = 2},
        EntryField{.colour = 0x1E, .row = 5, .col = 10, .highlight = 0x4F, .pictureRef = 1, .useRef = 3},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17}, elements};

    void SetUp() override {
        AcceptTest::SetUp();
        Variable::text(title).assign("Amazing Grace");
        Variable::text(composer).assign("Unknown");
        owner.bindPicture(1, Picture{50, 5});
        owner.bindVariable(2, Variable::text(title));
        owner.bindVariable(3, Variable::text(composer));
        openScreen(definition, owner);
        displayFields();
    }
};

TEST_F(FormScreen, TypingOvertypesAndEnterStoresTheField) {
    terminal.addText("Abide");
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(text(title), padded("Abideng Grace", 50));
    EXPECT_EQ(top().fields[0].display[0], padded("Abideng Grace", 50));
    // While editing the field showed in its highlight colour with the cursor
    // after the typed text; afterwards in its own colour again.
    EXPECT_EQ(seen().at(3, 10), (Cell{'A', 0x4F}));
    EXPECT_EQ(seen().cursorRow(), 3);
    EXPECT_EQ(seen().cursorCol(), 15);
    EXPECT_TRUE(seen().cursorVisible());
    EXPECT_EQ(videoState().frame.at(3, 10), (Cell{'A', 0x1E}));
    EXPECT_FALSE(videoState().frame.cursorVisible());
}

TEST_F(FormScreen, EscUndoesTheTypingThenGoesBack) {
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    terminal.addText("Zz");
    terminal.addKeys({keyEsc});           // undoes the typing, stays in field 2
    terminal.addKeys({keyEsc});           // back to field 1
    terminal.addText("B");
    terminal.addKey(keyEnter);            // field 1 again
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(text(composer), padded("Unknown", 20));
    EXPECT_EQ(videoState().frame.at(5, 10).character, 'U');
    EXPECT_EQ(text(title), padded("Bmazing Grace", 50));
    EXPECT_EQ(beeps, 0);
}

// A character typed that code page 437 cannot hold (the terminal sent a €
// or a ψ) is not entered: the bell sounds, as for a full field, and the
// typing goes on around it.
TEST_F(FormScreen, ACharacterTheCodePageCannotHoldSoundsTheBellAndIsNotEntered) {
    terminal.addText("B");
    terminal.addKeys({keyUnencodable});
    terminal.addText("C");
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(text(title), padded("BCazing Grace", 50));
    EXPECT_EQ(beeps, 1);
}

TEST_F(FormScreen, EscInTheFirstFieldBeepsAndStays) {
    terminal.addKeys({keyEsc, keyEnter});
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(beeps, 1);
}

TEST_F(FormScreen, UpDiscardsTheTypingAndGoesBackAtOnce) {
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    terminal.addText("Zz");
    terminal.addKeys({keyUp, keyEnter});
    EXPECT_EQ(accept(), 1);  // back in field 1, completed there
    EXPECT_EQ(text(composer), padded("Unknown", 20));
    EXPECT_EQ(top().fields[1].display[0], padded("Unknown", 20));
}

TEST_F(FormScreen, AnAlertKeyCompletesTheFieldWithoutChangingTheVariable) {
    setAlertKeys(keyCtrlEnter);
    terminal.addText("New");
    terminal.addKey(keyCtrlEnter);
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(lastKey(), keyCtrlEnter);
    EXPECT_EQ(top().fields[0].display[0], padded("Newzing Grace", 50));
    EXPECT_EQ(text(title), padded("Amazing Grace", 50));
    updateFields();  // what the application then does to take the screen's values
    EXPECT_EQ(text(title), padded("Newzing Grace", 50));
}

TEST_F(FormScreen, SelectFieldZeroIsTheFirstAndBeyondTheLastIsTheLast) {
    selectField(0);
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    selectField(99);
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 2);
    EXPECT_EQ(completedField(), 2);
    // After the last field the next accept starts at the last field again.
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 2);
}

struct FieldFlags : AcceptTest {
    std::array<std::uint8_t, 50> full{};
    std::array<std::uint8_t, 3> code{};
    std::array<std::uint8_t, 10> name{};
    static constexpr std::array<Element, 4> elements{
        EntryField{.flags = flagInsert | flagNumLock, .row = 2, .col = 1, .pictureRef = 1, .useRef = 2},
        EntryField{.flags = flagAutoComplete | flagUpperCase, .row = 3, .col = 1, .pictureRef = 1, .useRef = 3},
        EntryField{.flags = flagRequired | flagLeftJustify, .row = 4, .col = 1, .highlight = 0x4F, .pictureRef = 1, .useRef = 4},
        EntryField{.row = 5, .col = 1},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x07}, elements};
    void SetUp() override {
        AcceptTest::SetUp();
        full.fill('h');
        code.fill(' ');
        name.fill(' ');
        owner.bindPicture(1, Picture{50, 5});
        owner.bindVariable(2, Variable::text(full));
        owner.bindVariable(3, Variable::text(code));
        owner.bindVariable(4, Variable::text(name));
        openScreen(definition, owner);
    }
};

TEST_F(FieldFlags, InsertIntoAFullFieldBeepsAndTheFieldsModeIsItsOwn) {
    terminal.addKeys({'x', keyEnter});
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(text(full), std::string(50, 'h'));
    EXPECT_EQ(keyboardState().insertMode, 0);  // the program-wide mode is back
    EXPECT_EQ(keyboardState().numLockDepth, 0);  // Num Lock pushed and popped
    EXPECT_EQ(seen().cursorShape, 0x0407);       // the insert cursor while editing
}

TEST_F(FieldFlags, AutoAdvanceCompletesOnTheLastCharacterInUpperCase) {
    selectField(2);
    terminal.addText("ab1");
    EXPECT_EQ(accept(), 2);
    EXPECT_EQ(text(code), "AB1");
}

TEST_F(FieldFlags, ABlankRequiredFieldFlashesAndWaitsForAKey) {
    selectField(3);
    terminal.addKey(keyEnter);          // refused
    terminal.addText("  Lo");           // the key that ends the flash is typed
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 3);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(text(name), padded("Lo", 10));  // left-justified
    EXPECT_EQ(top().fields[2].display[0], padded("Lo", 10));
}

TEST_F(FieldFlags, TheFlashIsSolidBlinkingBlocks) {
    selectField(3);
    terminal.addKey(keyEnter);
    // Stop the run at the flash: the script ends while it waits.
    EXPECT_THROW(accept(), KeyScriptExhausted);
    EXPECT_EQ(videoState().frame.at(4, 1), (Cell{0xDB, 0xCF}));
    EXPECT_EQ(videoState().frame.at(4, 10).character, 0xDB);
    EXPECT_EQ(videoState().frame.at(4, 11).character, ' ');
}

TEST_F(FieldFlags, ABlankRequiredFieldCanStillBeLeftBackwards) {
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    terminal.addText("abc");
    EXPECT_EQ(accept(), 2);
    terminal.addKeys({keyUp, keyEnter});  // from field 3 back to field 2
    EXPECT_EQ(accept(), 2);
}

TEST_F(FieldFlags, SelectingAFieldFarAwayForgetsTheFieldsInBetween) {
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 2);
    terminal.addText("x");
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 3);
    selectField(1);
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    selectField(3);  // two fields away from field 1: field 2 is no longer visited
    terminal.addKeys({keyUp, keyEnter});
    EXPECT_EQ(accept(), 1);  // Up from field 3 passes over field 2
}

// A stop field, then a list of 15 rows showing 9 titles.
struct ListScreen : AcceptTest {
    std::int32_t row = 1;
    static constexpr std::array<Element, 4> elements{
        EntryField{.row = 1, .col = 1},
        RepeatGroup{.down = 15, .across = 1, .rowStep = 1, .indexRef = 1, .users = 2},
        TextElement{.colour = 0x1E, .row = 5, .col = 3, .repeat = 2, .length = 40},
        ListField{.colour = 0x1E, .row = 5, .col = 2, .repeat = 2, .highlight = 0x4F, .useRef = 1, .barHeight = 1, .barWidth = 42},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17}, elements};
    void SetUp() override {
        AcceptTest::SetUp();
        owner.bindVariable(1, Variable::number(row));
        openScreen(definition, owner);
        for (int i = 1; i <= 9; ++i) showText(4 + i, 3, "Hymn " + std::to_string(i));
        EXPECT_EQ(accept(), 1);  // the stop field
    }
    int acceptWith(std::initializer_list<KeyCode> keys) {
        terminal.addKeys(keys);
        return accept();
    }
};

TEST_F(ListScreen, TheBarIsShownOnTheRowAndRemovedAfterwards) {
    row = 3;
    EXPECT_EQ(acceptWith({keyEnter}), 2);
    EXPECT_EQ(seen().at(7, 2).attribute, 0x4F);
    EXPECT_EQ(seen().at(7, 43).attribute, 0x4F);
    EXPECT_EQ(seen().at(7, 3).character, 'H');
    EXPECT_EQ(seen().at(6, 2).attribute, 0x17);
    EXPECT_EQ(videoState().frame.at(7, 2).attribute, 0x17);
    EXPECT_EQ(videoState().frame.at(7, 3).attribute, 0x1E);
}

TEST_F(ListScreen, DownOverBlankRowsCompletesAtTheBottomEdgeWithoutAChoice) {
    row = 9;
    EXPECT_EQ(acceptWith({keyDown}), 2);
    EXPECT_EQ(row, 15);
    EXPECT_EQ(menuChoice(), 0);
    EXPECT_EQ(lastKey(), keyDown);
}

TEST_F(ListScreen, UpOnTheFirstRowCompletesShiftTabGoesBack) {
    row = 1;
    EXPECT_EQ(acceptWith({keyUp}), 2);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(menuChoice(), 0);
    EXPECT_EQ(acceptWith({keyShiftTab}), 1);  // back to the stop field, which completes
}

TEST_F(ListScreen, SelectingKeysChooseTheRow) {
    for (const KeyCode key : {KeyCode{keyEnter}, KeyCode{keyDel}, KeyCode{keyIns}, KeyCode{'b'}}) {
        row = 4;
        EXPECT_EQ(acceptWith({key}), 2);
        EXPECT_EQ(row, 4);
        EXPECT_EQ(menuChoice(), 4);
        EXPECT_EQ(lastKey(), key);
        selectField(2);
    }
}

TEST_F(ListScreen, MovingThenChoosing) {
    row = 4;
    EXPECT_EQ(acceptWith({keyDown, keyDown, keyUp, keyRight, keyLeft, keyLeft, keyEnter}), 2);
    EXPECT_EQ(menuChoice(), 4);  // 5, 6, 5, 6 (Right as Tab), 5, 4 (Left as Shift-Tab)
    EXPECT_EQ(acceptWith({keyHome, keyEnter}), 2);
    EXPECT_EQ(menuChoice(), 1);
    EXPECT_EQ(acceptWith({keyEnd, keyEnter}), 2);
    EXPECT_EQ(menuChoice(), 9);
    EXPECT_EQ(acceptWith({keyF4, keyEnter}), 2);  // F4 means nothing here
    EXPECT_EQ(beeps, 1);
}

TEST_F(ListScreen, RightOnTheLastRowCompletesLeftOnTheFirstGoesBack) {
    row = 9;
    EXPECT_EQ(acceptWith({keyRight}), 2);
    EXPECT_EQ(row, 15);
    row = 1;
    EXPECT_EQ(acceptWith({keyLeft}), 1);
}

TEST_F(ListScreen, AnAlertKeySelectsWithoutAChoice) {
    setAlertKeys(keyCtrlEnter);
    row = 6;
    EXPECT_EQ(acceptWith({keyCtrlEnter}), 2);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(menuChoice(), 0);
    EXPECT_EQ(lastKey(), keyCtrlEnter);
}

TEST_F(ListScreen, AnEmptyListIsPassedOver) {
    blankArea(5, 2, 15, 42);
    EXPECT_EQ(accept(), 2);  // no key was scripted: none was read
    EXPECT_FALSE(top().fields[1].visited);
}

// The main menu: a stop field, then eight items in one column that wrap.
struct MainMenu : AcceptTest {
    std::array<std::uint8_t, 30> choice{};
    static constexpr std::array<Element, 10> elements{
        EntryField{.row = 1, .col = 1},
        MenuField{.flags = flagWrap, .row = 1, .col = 1, .useRef = 1, .itemCount = 8},
        MenuItem{.colour = 0x1E, .row = 6, .col = 25, .highlight = 0x4F, .length = 30, .text = "1982 Episcopal Hymnal"},
        MenuItem{.colour = 0x1E, .row = 8, .col = 25, .highlight = 0x4F, .length = 30, .text = "Hymns For The Family Of God"},
        MenuItem{.colour = 0x1E, .row = 10, .col = 25, .highlight = 0x4F, .length = 30, .text = "Lutheran Book Of Worship"},
        MenuItem{.colour = 0x1E, .row = 12, .col = 25, .highlight = 0x4F, .length = 30, .text = "Presbyterian Hymnbook"},
        MenuItem{.colour = 0x1E, .row = 14, .col = 25, .highlight = 0x4F, .length = 30, .text = "United Methodist Book Of Hymns"},
        MenuItem{.colour = 0x1E, .row = 16, .col = 25, .highlight = 0x4F, .length = 30, .text = "United Methodist Hymnal"},
        MenuItem{.colour = 0x1E, .row = 18, .col = 25, .highlight = 0x4F, .length = 30, .text = "Your Own Cantidex"},
        MenuItem{.colour = 0x1E, .row = 20, .col = 25, .highlight = 0x4F, .length = 30, .text = "QUIT"},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x17}, elements};
    void SetUp() override {
        AcceptTest::SetUp();
        choice.fill(' ');
        owner.bindVariable(1, Variable::text(choice));
        openScreen(definition, owner);
        EXPECT_EQ(accept(), 1);
    }
    // The row the bar was on when the user last looked.
    int barRow() const {
        for (int r = 6; r <= 20; r += 2)
            if (seen().at(r, 25).attribute == 0x4F) return r;
        return 0;
    }
    int acceptWith(std::initializer_list<KeyCode> keys) {
        terminal.addKeys(keys);
        return accept();
    }
};

TEST_F(MainMenu, UpOnTheFirstItemWrapsToQuitAndDownBack) {
    EXPECT_EQ(acceptWith({keyUp, keyEnter}), 2);
    EXPECT_EQ(barRow(), 20);
    EXPECT_EQ(menuChoice(), 8);
    EXPECT_EQ(text(choice), padded("QUIT", 30));
    EXPECT_EQ(acceptWith({keyDown, keyEnter}), 2);  // starts on QUIT, the variable's value
    EXPECT_EQ(menuChoice(), 1);
    EXPECT_EQ(barRow(), 6);
}

TEST_F(MainMenu, ALetterMovesTheBarToTheNextItemWithItWithoutChoosing) {
    terminal.addKey('u');
    EXPECT_THROW(accept(), KeyScriptExhausted);  // still waiting in the menu
    EXPECT_EQ(barRow(), 14);
    EXPECT_EQ(menuChoice(), 0);
    EXPECT_EQ(text(choice), std::string(30, ' '));
}

TEST_F(MainMenu, LetterSearchGoesOnFromTheBarAndBeepsWithoutAMatch) {
    EXPECT_EQ(acceptWith({'u', 'U', keyEnter}), 2);
    EXPECT_EQ(menuChoice(), 6);
    EXPECT_EQ(acceptWith({'z', keyPgUp, keyEnter}), 2);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(menuChoice(), 6);
}

TEST_F(MainMenu, EscReturnsToTheStartingItemAndGoesBack) {
    EXPECT_EQ(acceptWith({keyDown, keyDown, keyEsc}), 1);
    EXPECT_EQ(lastKey(), keyEsc);
    EXPECT_EQ(menuChoice(), 0);
    EXPECT_EQ(top().fields[1].currentItem, 0);
    EXPECT_EQ(acceptWith({keyTab, keyEnter}), 2);
    EXPECT_EQ(menuChoice(), 2);
}

TEST_F(MainMenu, AnAlertKeySelectsLikeEnterButChoosesNothing) {
    setAlertKeys(keyCtrlEnter);
    EXPECT_EQ(acceptWith({keyDown, keyCtrlEnter}), 2);
    EXPECT_EQ(menuChoice(), 0);
    EXPECT_EQ(lastKey(), keyCtrlEnter);
    EXPECT_EQ(text(choice), std::string(30, ' '));
    EXPECT_EQ(top().fields[1].currentItem, 1);
}

TEST_F(MainMenu, BlankItemsArePassedOver) {
    showText(8, 25, std::string(30, ' '));  // item 2 shows nothing
    EXPECT_EQ(acceptWith({keyDown, keyEnter}), 2);
    EXPECT_EQ(menuChoice(), 3);
    EXPECT_EQ(acceptWith({keyUp, keyEnter}), 2);
    EXPECT_EQ(menuChoice(), 1);
}

// A repeat group of fields: three lines of two fields each.
struct RepeatScreen : AcceptTest {
    std::int32_t line = 1;
    std::array<std::uint8_t, 30> words{};  // three elements of 10
    std::array<std::uint8_t, 15> notes{};  // three elements of 5
    static constexpr std::array<Element, 3> elements{
        RepeatGroup{.down = 3, .across = 1, .rowStep = 1, .indexRef = 1, .firstField = 1, .lastField = 2, .users = 2},
        EntryField{.row = 5, .col = 1, .repeat = 1, .pictureRef = 4, .useRef = 2},
        EntryField{.row = 5, .col = 20, .repeat = 1, .pictureRef = 4, .useRef = 3},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x07}, elements};
    void SetUp() override {
        AcceptTest::SetUp();
        words.fill(' ');
        notes.fill(' ');
        owner.bindVariable(1, Variable::number(line));
        owner.bindVariable(2, Variable::textArray(words, 10));
        owner.bindVariable(3, Variable::textArray(notes, 5));
        owner.bindPicture(4, Picture{50, 5});
        openScreen(definition, owner);
    }
};

TEST_F(RepeatScreen, TheGroupRepeatsLineByLineAndBackwardsThroughIt) {
    terminal.addText("a");
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    terminal.addText("b");
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 2);  // end of line 1: back to field 1 on line 2
    terminal.addText("c");
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(videoState().frame.at(6, 1).character, 'c');
    // Up in field 2 of line 2 goes to field 1 of line 2, Up again to field 2 of line 1.
    terminal.addKeys({keyUp, keyUp});
    terminal.addText("B");
    terminal.addKey(keyEnter);
    EXPECT_EQ(accept(), 2);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(std::string(notes.begin(), notes.begin() + 5), "B    ");
    EXPECT_EQ(std::string(words.begin(), words.begin() + 20), padded("a", 10) + padded("c", 10));
}

}  // namespace
}  // namespace cantidex::screen

namespace cantidex::screen {
namespace {

// A menu with a picture shows the item under the bar at its own place.
struct PictureMenu : AcceptTest {
    std::array<std::uint8_t, 10> choice{};
    static constexpr std::array<Element, 3> elements{
        MenuField{.colour = 0x1E, .row = 2, .col = 1, .highlight = 0x4F, .pictureRef = 2, .useRef = 1, .itemCount = 2},
        MenuItem{.colour = 0x17, .row = 5, .col = 1, .highlight = 0x70, .length = 5, .text = "Alpha"},
        MenuItem{.colour = 0x17, .row = 6, .col = 1, .highlight = 0x70, .length = 5, .text = "Beta "},
    };
    static constexpr ScreenDefinition definition{ScreenHeader{.colour = 0x07}, elements};
    void SetUp() override {
        AcceptTest::SetUp();
        choice.fill(' ');
        owner.bindVariable(1, Variable::text(choice));
        owner.bindPicture(2, Picture{10, 5});
        openScreen(definition, owner);
    }
};

TEST_F(PictureMenu, TheItemUnderTheBarShowsInTheFieldWhileActiveAndAfter) {
    terminal.addKeys({keyDown, keyEnter});
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(seenText(2, 1, 10), "Beta      ");
    EXPECT_EQ(seen().at(2, 1).attribute, 0x4F);
    EXPECT_EQ(seen().at(6, 1).attribute, 0x70);  // the bar on the item
    EXPECT_EQ(videoState().frame.at(2, 1), (Cell{'B', 0x1E}));
    EXPECT_EQ(videoState().frame.at(6, 1).attribute, 0x17);
    EXPECT_EQ(text(choice), "Beta      ");
    // Tab past the last item leaves without a choice and shows the variable again.
    terminal.addKeys({keyUp, keyTab, keyTab});
    EXPECT_EQ(accept(), 1);
    EXPECT_EQ(menuChoice(), 0);
    EXPECT_EQ(videoState().frame.at(2, 1).character, 'B');
    EXPECT_EQ(text(choice), "Beta      ");
}

}  // namespace
}  // namespace cantidex::screen

namespace cantidex::screen {
namespace {

// Ctrl-Break while the list waits for a key: the stop window comes up at the
// next moment the key reader is idle, and Enter there returns to the list as
// it was, bar and all.
TEST_F(ListScreen, CtrlBreakOpensTheStopWindowAndEnterReturnsToTheList) {
    startRunTime();
    row = 2;
    terminal.addKey(keyDown);
    terminal.addBreak();
    terminal.addKey(keyEnter);  // in the stop window: go on
    terminal.addKey(keyEnter);  // in the list: choose
    EXPECT_EQ(accept(), 2);
    EXPECT_EQ(menuChoice(), 3);
    EXPECT_EQ(terminal.stepsLeft(), 0u);  // the first Enter went to the stop window
    // The window left nothing behind: the list with the bar on its third row.
    EXPECT_EQ(seenText(13, 16, 65), padded("", 50));
    EXPECT_EQ(seen().at(7, 2).attribute, 0x4F);
    EXPECT_EQ(seenText(7, 3, 8), "Hymn 3");
}

}  // namespace
}  // namespace cantidex::screen
