// The opening screen, the About screen, the main menu and the help screens,
// driven with keys on the headless presenter.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/procedures.h"
#include "hymnal/scripture.h"
#include "platform/cp437.h"
#include "platform/name_case.h"
#include "platform/headless_presenter.h"
#include "platform/key_codes.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/screens.h"
#include "screen/video.h"
#include "support/clean_state.h"
#include "support/recording_terminal.h"
#include "support/scratch_folder.h"
#include "version.h"

namespace cantidex::app {
namespace {

using namespace platform;
using cantidex::testing::RecordingTerminal;

// A cell the user must see: its row and column on the display, the text
// that starts there and the colour of its first character.
struct Spot {
    int row;
    int col;
    std::string text;
    std::uint8_t attribute;
};

class ProgramScreensTest : public cantidex::testing::CleanStateTest {
protected:
    RecordingTerminal terminal;
    int beeps = 0;

    void SetUp() override {
        CleanStateTest::SetUp();
        screen::setPresenter(&terminal);
        screen::keyboardDevice().ringBell = [this] { ++beeps; };
        screen::keyboardDevice().pause = [](int) {};
        freshStart();
    }
    // As the program leaves the display before the opening screen: all
    // blank, the whole screen the last area used (windows are placed by it).
    static void freshStart() { screen::blankArea(1, 1, 25, 80); }

    // Runs a procedure on the keys until it waits for one more, and gives
    // what the user sees then.
    const Frame& shownAfter(void (*procedure)(), std::initializer_list<KeyCode> keys) {
        terminal.addKeys(keys);
        EXPECT_THROW(procedure(), KeyScriptExhausted) << "the procedure returned";
        return terminal.lastFrame();
    }
    static std::string textAt(const Frame& frame, int row, int col, std::size_t count) {
        return RecordingTerminal::textOf(frame, row, col, static_cast<int>(count));
    }
    static void expectSpots(const Frame& frame, const std::vector<Spot>& spots) {
        for (const Spot& spot : spots) {
            EXPECT_EQ(textAt(frame, spot.row, spot.col, spot.text.size()), spot.text) << spot.row << "," << spot.col;
            EXPECT_EQ(frame.at(spot.row, spot.col).attribute, spot.attribute) << spot.row << "," << spot.col;
        }
    }
    bool anyFrameShows(const std::string& text) const {
        for (const Frame& frame : terminal.frames)
            for (int row = 1; row <= 25; ++row)
                if (RecordingTerminal::textOf(frame, row, 1, 80).find(text) != std::string::npos) return true;
        return false;
    }
    static bool displayIsBlank() { return screen::areaIsBlank(1, 1, 25, 80); }
};

// ---------------------------------------------------------------------------
// The opening screen: 17 x 50, on row 2, centred, light grey on blue.

const std::vector<Spot> openingSpots{
    {2, 16, "\xC9\xCD\xCD", 0x1E},
    {2, 65, "\xBB", 0x1E},
    {3, 16, "\xBA", 0x1E},
    {3, 37, "CANTIDEX", 0x17},
    {4, 16, "\xCC\xCD", 0x1E},
    {10, 65, "\xB9", 0x1E},
    {16, 18, "F4- About us", 0x74},
    {16, 39, "Press Enter To Continue", 0x71},
    {17, 39, "Press Esc To Exit", 0x71},
    {17, 17, " ", 0x17},  // a blank of the frame row: the base colour
    {18, 16, "\xC8\xCD", 0x1E},
    {18, 65, "\xBC", 0x1E},
};

TEST_F(ProgramScreensTest, TheOpeningScreenWaitsAtItsPrompt) {
    const Frame& shown = shownAfter(OPENING, {});
    expectSpots(shown, openingSpots);
    EXPECT_FALSE(shown.cursorVisible());
    EXPECT_EQ(beeps, 0);
}

TEST_F(ProgramScreensTest, KeysAtTheOpeningPrompt) {
    struct Case {
        const char* what;
        std::vector<KeyCode> keys;
        int beeps;
    };
    const std::vector<Case> cases{
        {"Esc ends", {keyEsc}, 0},
        {"Ctrl-Esc ends", {keyCtrlEsc}, 0},
        {"Up goes back to the first field, then the prompt waits", {keyUp, keyEsc}, 0},
        {"another key beeps, then the prompt waits", {'x', keyF1, keyEsc}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beeps = 0;
        freshStart();
        terminal.frames.clear();
        terminal.addKeys(c.keys);
        OPENING();
        EXPECT_EQ(terminal.stepsLeft(), 0u);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_FALSE(anyFrameShows("CANTIDEX MAIN MENU"));
        EXPECT_TRUE(displayIsBlank());  // the opening window is gone
        EXPECT_EQ(RequestCode, 0);
    }
}

TEST_F(ProgramScreensTest, LeavingTheMenuWithoutWritingShowsTheOpeningPromptAgain) {
    struct WayOut {
        const char* what;
        std::vector<KeyCode> keys;
    };
    const std::vector<WayOut> waysOut{
        {"QUIT, the bar wrapped round to it", {keyUp, keyEnter}},
        {"Esc", {keyEsc}},
        {"Ctrl-Esc", {keyCtrlEsc}},
    };
    for (const WayOut& way : waysOut) {
        SCOPED_TRACE(way.what);
        freshStart();
        terminal.frames.clear();
        terminal.addKey(keyEnter);
        terminal.addKeys(way.keys);
        EXPECT_THROW(OPENING(), KeyScriptExhausted);
        EXPECT_TRUE(anyFrameShows("CANTIDEX MAIN MENU"));
        expectSpots(terminal.lastFrame(), openingSpots);  // the menu gone, the prompt waiting
        EXPECT_EQ(textAt(terminal.lastFrame(), 3, 1, 80).find("MAIN MENU"), std::string::npos);
        EXPECT_EQ(RequestCode, 2);
        EXPECT_EQ(beeps, 0);
    }
    freshStart();
    terminal.addKeys({keyEnter, keyCtrlEsc, keyEsc});  // once more to the menu and back, then end
    OPENING();
    EXPECT_EQ(RequestCode, 2);
    EXPECT_TRUE(displayIsBlank());
}

TEST_F(ProgramScreensTest, EnterOrCtrlEnterAtTheOpeningPromptOpensTheMenu) {
    // Enter passes through the last stop field (16, 62), and the menu ends
    // there; Ctrl-Enter completes it unentered, and the menu is placed by
    // the prompt, centred.
    const Frame& afterEnter = shownAfter(OPENING, {keyEnter});
    EXPECT_EQ(textAt(afterEnter, 3, 2, 61).find("CANTIDEX MAIN MENU"), 22u);
    EXPECT_EQ(afterEnter.at(2, 2).character, 0xC9);
    freshStart();
    const Frame& afterCtrlEnter = shownAfter(OPENING, {keyCtrlEnter});
    EXPECT_EQ(textAt(afterCtrlEnter, 3, 10, 61).find("CANTIDEX MAIN MENU"), 22u);
    EXPECT_EQ(afterCtrlEnter.at(2, 10).character, 0xC9);
}

TEST_F(ProgramScreensTest, AfterACancelledDeleteTheOpeningPromptEndsTheProgram) {
    RequestCode = 3;
    terminal.addKey(keyEnter);
    OPENING();
    EXPECT_FALSE(anyFrameShows("CANTIDEX MAIN MENU"));
    EXPECT_EQ(RequestCode, 0);
    EXPECT_EQ(terminal.stepsLeft(), 0u);
}

// Rows 5 to 9 of the display (4 to 8 of the window), centred, in the base
// colour: the program with its version, what it keeps, and the folder the
// hymnals are read from, cut to its end when it is too long.
TEST_F(ProgramScreensTest, TheOpeningScreenSaysWhatTheProgramIsAndWhereItsHymnalsAre) {
    const std::string version = CANTIDEX_PROJECT_VERSION;
    cantidex::testing::ScratchFolder scratch;
    const std::string deep = scratch.file("a-rather-long-folder-name-for-the-hymnals-of-the-parish/Gem\xC3\xBCnd");
    std::filesystem::create_directories(deep);
    struct Case {
        const char* what;
        std::string folder;
        std::string shown;  // in code page 437
    };
    const std::vector<Case> cases{
        {"a folder that fits is shown whole", "/", "/"},
        {"a long one is cut to its end", deep,
         "..." + platform::utf8TextToCp437(deep).substr(platform::utf8TextToCp437(deep).size() - 43)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = platform::currentFolder();
        ASSERT_EQ(::chdir(c.folder.c_str()), 0);
        freshStart();
        const Frame& shown = shownAfter(OPENING, {});
        ASSERT_EQ(::chdir(before.c_str()), 0);
        const std::vector<std::string> lines{"Cantidex " + version, "Indexes of the hymns of seven hymnals,",
                                             "kept in HYMNS1.DAT to HYMNS7.DAT with their", "key files, in the folder",
                                             c.shown};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int row = 5 + static_cast<int>(i);
            const int col = 16 + static_cast<int>((50 - lines[i].size() + 1) / 2);
            expectSpots(shown, {{row, col, lines[i], 0x17}});
            const auto margin = static_cast<std::size_t>(col - 17);
            EXPECT_EQ(textAt(shown, row, 17, margin), std::string(margin, ' ')) << row;
            EXPECT_EQ(textAt(shown, row, col + static_cast<int>(lines[i].size()), 1), " ") << row;
        }
    }
    EXPECT_EQ(cases[1].shown.size(), 46u);
    EXPECT_TRUE(cases[1].shown.ends_with("/Gem\x81nd"));
}

// ---------------------------------------------------------------------------
// The About screen: 15 x 53, black on light grey, over the opening screen.

TEST_F(ProgramScreensTest, TheAboutScreenSaysWhatCantidexIsWhereItsManualIsAndHowHymnsGoInAndOut) {
    const Frame& about = shownAfter(OPENING, {keyF4});
    const std::vector<std::string> lines{
        std::string("Cantidex ") + CANTIDEX_PROJECT_VERSION,
        "An index of the hymns of seven hymnals, each",
        "a data file with a key file in title order;",
        "type the start of a title to find a hymn.",
        "Manual: man cantidex, cantidex-tool --help.",
        "Hymns go in and out as CSV with cantidex-tool,",
        "run in the folder of the hymnals:",
        "  cantidex-tool import 1 hymns.csv",
        "  cantidex-tool export 1 hymns.csv",
    };
    // From row 3, column 5 of the window at row 1, column 14.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = 3 + static_cast<int>(i);
        expectSpots(about, {{row, 18, lines[i], 0x70}});
        const std::size_t rest = 48 - lines[i].size();  // to the window's last column but the frame
        EXPECT_EQ(textAt(about, row, 18 + static_cast<int>(lines[i].size()), rest), std::string(rest, ' ')) << row;
    }
}

// One version for the whole project: the one CMake's project() line gives.
// The stop and halt windows and the dump file name the same version.
TEST_F(ProgramScreensTest, TheVersionShownIsTheProjectVersion) {
    EXPECT_EQ(programVersion, CANTIDEX_PROJECT_VERSION);
    EXPECT_EQ(programNameAndVersion, std::string("Cantidex ") + CANTIDEX_PROJECT_VERSION);
}



TEST_F(ProgramScreensTest, F4ShowsTheAboutScreenAndEscReturnsToThePrompt) {
    const Frame& about = shownAfter(OPENING, {keyF4});
    // Below the prompt there is no room: the window ends above it, centred.
    const int top = 1, left = 14;
    expectSpots(about, {
                           {top, left, "\xC9\xCD\xCD", 0x1E},
                           {top, left + 52, "\xBB", 0x1E},
                           {top + 14, left, "\xC8", 0x1E},
                           {top + 14, left + 52, "\xBC", 0x1E},
                           {top + 12, left + 25, "Press Enter To Return", 0x71},
                       });
    EXPECT_EQ(about.at(top + 2, left + 4).attribute, 0x70);  // the about text's first cell
    freshStart();
    expectSpots(shownAfter(OPENING, {keyF4, keyEsc}), openingSpots);
}

TEST_F(ProgramScreensTest, LeavingTheAboutScreenWithEnterClearsTheRequest) {
    // Esc leaves the request as it was: a cancelled delete still ends.
    RequestCode = 3;
    terminal.addKeys({keyF4, keyEsc, keyEnter});
    OPENING();
    EXPECT_FALSE(anyFrameShows("CANTIDEX MAIN MENU"));
    // Enter clears it: the prompt then leads to the menu.
    freshStart();
    RequestCode = 3;
    const Frame& shown = shownAfter(OPENING, {keyF4, keyEnter, keyEnter});
    EXPECT_NE(textAt(shown, 3, 1, 80).find("CANTIDEX MAIN MENU"), std::string::npos);
    EXPECT_EQ(RequestCode, 2);
}

// ---------------------------------------------------------------------------
// The main menu.

TEST_F(ProgramScreensTest, TheMainMenu) {
    const Frame& menu = shownAfter(MAINMENU, {});
    // 23 x 61 on row 2, centred, bright white on red; the bar on the first item.
    const int top = 2, left = 10;
    auto at = [&](int row, int col, std::string text, std::uint8_t attribute) {
        return Spot{top + row - 1, left + col - 1, std::move(text), attribute};
    };
    expectSpots(menu, {
                          at(1, 1, "\xC9\xCD", 0x4E),
                          at(1, 61, "\xBB", 0x4E),
                          at(2, 23, "CANTIDEX MAIN MENU", 0x4F),
                          at(3, 1, "\xCC\xCD", 0x4E),
                          at(5, 21, "1982 Episcopal Hymnal", 0x70),
                          at(7, 18, "Hymns For The Family Of God", 0x4F),
                          at(9, 20, "Lutheran Book Of Worship", 0x4F),
                          at(11, 21, "Presbyterian Hymnbook", 0x4F),
                          at(13, 17, "United Methodist Book Of Hymns", 0x4F),
                          at(15, 20, "United Methodist Hymnal", 0x4F),
                          at(17, 23, "Your Own Cantidex", 0x4F),
                          at(19, 30, "QUIT", 0x4F),
                          at(20, 1, "\xC7\xC4", 0x4E),
                          at(20, 61, "\xB6", 0x4E),
                          at(21, 1, "\xBA", 0x4E),
                          at(21, 10, "Use \x18\x19 To Select Database, Then Press Enter", 0x4F),
                          at(21, 14, "\x18\x19", 0x4E),
                          at(22, 2, " ", 0x4F),  // a blank of the frame row: the base colour
                          at(23, 1, "\xC8", 0x4E),
                          at(23, 61, "\xBC", 0x4E),
                      });
    EXPECT_FALSE(menu.cursorVisible());
    // The last two items take the reverse of the menu's colour as their bar.
    freshStart();
    const Frame& onOwn = shownAfter(MAINMENU, {keyUp, keyUp});
    EXPECT_EQ(onOwn.at(top + 16, left + 22).attribute, 0x74);
    EXPECT_EQ(onOwn.at(top + 18, left + 29).attribute, 0x4F);
}

TEST_F(ProgramScreensTest, KeysThatLeaveTheMenuAndKeysThatDoNot) {
    struct Case {
        const char* what;
        std::vector<KeyCode> keys;
        bool leaves;
    };
    const std::vector<Case> cases{
        {"QUIT", {keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyEnter}, true},
        {"Esc", {keyDown, keyEsc}, true},
        {"Ctrl-Esc", {keyCtrlEsc}, true},
        {"Ctrl-Enter chooses nothing", {keyDown, keyCtrlEnter}, false},
        {"a letter only moves the bar", {'q'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshStart();
        terminal.addKeys(c.keys);
        if (c.leaves) {
            MAINMENU();
            EXPECT_TRUE(displayIsBlank());
        } else {
            EXPECT_THROW(MAINMENU(), KeyScriptExhausted);
            EXPECT_NE(textAt(terminal.lastFrame(), 3, 1, 80).find("CANTIDEX MAIN MENU"), std::string::npos);
            EXPECT_TRUE(displayIsBlank());
        }
        EXPECT_EQ(terminal.stepsLeft(), 0u);
    }
    EXPECT_EQ(RequestCode, 0);  // the menu never touches it
}

// ---------------------------------------------------------------------------
// The help screens.

struct HelpCase {
    const char* name;
    void (*procedure)();
    std::vector<Spot> spots;
};

const std::vector<HelpCase> helpScreens{
    {"browse help",
     SHOWHELP1,
     {
         // 21 x 43 on row 2, centred, light grey on black.
         {2, 19, "\xDA\xC4", 0x0E},
         {2, 31, "\xC4", 0x0E},
         {2, 32, "[ On-Line Help ]", 0x0E},
         {2, 48, "\xC4", 0x0E},
         {2, 61, "\xBF", 0x0E},
         {4, 22, "Locator", 0x0E},
         {4, 30, "field positions the selector", 0x07},
         {10, 22, "closest to two characters typed, etc.", 0x07},
         // The windows of F2 and F5, the keys in yellow; the row above blank.
         {11, 20, std::string(41, ' '), 0x07},
         {12, 23, "Press", 0x07},
         {12, 29, "F2", 0x0E},
         {12, 31, " In Other Hymnals ", 0x07},
         {12, 50, "F5", 0x0E},
         {12, 52, " Sung" + std::string(4, ' '), 0x07},
         {13, 19, "\xB3", 0x0E},
         {13, 23, "Use \x18\x19 To Select A Record", 0x07},
         {13, 27, "\x18\x19", 0x0E},
         {15, 23, "Press", 0x07},
         {15, 29, "Ins", 0x0E},
         {15, 33, "To Add Record", 0x07},
         {17, 29, "Del", 0x0E},
         {19, 29, "Enter", 0x0E},
         {19, 35, "To View Or Modify Record", 0x07},
         {21, 25, "Press Enter To Return From Help", 0x70},
         {22, 19, "\xC0\xC4", 0x0E},
         {22, 61, "\xD9", 0x0E},
     }},
    {"form help",
     SHOWHELP2,
     {
         // 13 x 49 on row 2, centred.
         {2, 16, "\xDA\xC4", 0x0E},
         {2, 33, "[ On-Line Help ]", 0x0E},
         {2, 49, "\xC4", 0x0E},
         {2, 64, "\xBF", 0x0E},
         {5, 19, "Use", 0x07},
         {5, 23, "\x18\x19", 0x0E},
         {5, 26, "or", 0x07},
         {5, 29, "Enter", 0x0E},
         {5, 35, "to move to desired field", 0x07},
         {7, 19, "At field, type in changes, then press Enter", 0x07},
         {13, 24, " Press Enter to return from Help ", 0x70},
         {14, 16, "\xC0", 0x0E},
     }},
    {"abbreviations",
     SHOWHELP3,
     {
         // The whole screen, light grey on blue.
         {1, 1, "\xC9\xCD", 0x0E},
         {1, 24, "\xCD[ On-Line Help: Abbreviations ]\xCD", 0x0E},
         {1, 80, "\xBB", 0x0E},
         {2, 2, " ", 0x17},  // a blank of the frame row: the base colour
         {4, 3,
          "GEN Genesis       PRO Proverbs         MAT Matthew           1TI I Timothy   \xBA", 0x17},
         {11, 3,
          "RTH Ruth          DAN Daniel           2CO II Corinthians    2PE II Peter    \xBA", 0x17},
         {16, 3,
          "1CH I Chronicles  JON Jonah            1TH I Thessalonians   REV Revelation  \xBA", 0x17},
         {17, 3,
          "2CH II Chronicles MIC Micah            2TH II Thessalonians                  \xBA", 0x17},
         {12, 3, "1SA I Samuel      HOS Hosea            GAL Galatians         1JO I John", 0x17},
         {14, 3, "1KI I Kings       AMO Amos             PHI Philippians       3JO III John", 0x17},
         {19, 3, "NEH Nehemiah      HAB Habakkuk", 0x17},
         {20, 3, "EST Esther        ZEP Zephaniah", 0x17},
         {21, 3, "JOB Job           HAG Haggai", 0x17},
         {22, 3, "PSA Psalms        ZEC Zechariah", 0x17},
         {23, 3, "                  MAL Malachi", 0x17},
         {22, 34, "                                             ", 0x17},  // the frame row's blanks
         {23, 32, "                                               ", 0x17},
         {24, 47, "Press ENTER To Return From Help", 0x30},
         {25, 1, "\xC8\xCD", 0x0E},
         {25, 80, "\xBC", 0x0E},
     }},
};

TEST_F(ProgramScreensTest, EachHelpScreenAsItIsShown) {
    for (const HelpCase& help : helpScreens) {
        SCOPED_TRACE(help.name);
        freshStart();
        const Frame& shown = shownAfter(help.procedure, {});
        expectSpots(shown, help.spots);
        EXPECT_FALSE(shown.cursorVisible());
        EXPECT_TRUE(displayIsBlank());  // and gone when it is left
    }
}

// One rule on every screen: the blanks of a frame row are transparent, so
// the window's base colour and its paints, margins and all, show through.
TEST_F(ProgramScreensTest, FrameRowsLetThePaintsAndTheBaseColourShowThrough) {
    struct Case {
        const char* screen;
        void (*procedure)();
        std::vector<KeyCode> keys;
        std::vector<Spot> spots;
    };
    const std::vector<Case> cases{
        {"opening screen: the grey blocks keep their margins",
         OPENING,
         {},
         {{16, 17, " ", 0x74}, {16, 30, " ", 0x74}, {16, 37, "  ", 0x71}, {16, 62, " ", 0x71},
          {17, 37, "  ", 0x71}, {17, 56, "       ", 0x71}, {12, 17, " ", 0x17}}},
        {"About screen: light grey inside, the prompt's block with its margins",
         OPENING,
         {keyF4},
         {{2, 15, " ", 0x70}, {10, 65, " ", 0x70}, {13, 38, " ", 0x71}, {13, 60, "  ", 0x71}}},
        {"main menu: the light grey paint of row 22",
         MAINMENU,
         {},
         {{23, 25, " ", 0x47}, {23, 64, " ", 0x47}, {23, 24, " ", 0x4F}, {6, 11, " ", 0x4F}}},
        {"browse help: the grey margins of the prompt, the black inside",
         SHOWHELP1,
         {},
         {{21, 24, " ", 0x70}, {21, 56, " ", 0x70}, {3, 20, " ", 0x07}}},
        {"form help: the base colour inside", SHOWHELP2, {}, {{3, 17, " ", 0x07}, {12, 63, " ", 0x07}}},
        {"abbreviations: the base colour inside, the cyan behind the prompt",
         SHOWHELP3,
         {},
         {{12, 79, " ", 0x17}, {24, 46, " ", 0x30}, {24, 78, " ", 0x30}, {24, 45, " ", 0x17}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        freshStart();
        terminal.addKeys(c.keys);
        EXPECT_THROW(c.procedure(), KeyScriptExhausted);
        expectSpots(terminal.lastFrame(), c.spots);
        screen::resetDisplayState();
        screen::resetVideoState();
    }
}

// The sixty-six books, ZEP among them, as find and the scripture index
// read them.
TEST_F(ProgramScreensTest, TheAbbreviationsAreSixtySixEntriesInFourColumns) {
    const Frame& shown = shownAfter(SHOWHELP3, {});
    int entries = 0;
    std::set<std::string> shownBooks;
    for (int row = 4; row <= 23; ++row) {
        for (int col : {3, 21, 42, 64}) {
            if (shown.at(row, col).character == ' ') continue;
            ++entries;
            EXPECT_NE(shown.at(row, col + 2).character, ' ') << row << "," << col;  // three letters,
            EXPECT_EQ(shown.at(row, col + 3).character, ' ') << row << "," << col;  // a blank, the name
            EXPECT_EQ(shown.at(row, col - 1).character, ' ') << row << "," << col;
            std::string abbreviation;
            for (int i = 0; i < 3; ++i) abbreviation += static_cast<char>(shown.at(row, col + i).character);
            shownBooks.insert(abbreviation);
        }
    }
    EXPECT_EQ(entries, 66);
    std::set<std::string> known;
    for (const auto& book : hymnal::bibleBooks) known.insert(std::string(book.abbreviation));
    EXPECT_EQ(shownBooks, known);
}

TEST_F(ProgramScreensTest, KeysOnAHelpScreen) {
    struct Case {
        const char* what;
        std::vector<KeyCode> keys;
        int beeps;
    };
    const std::vector<Case> cases{
        {"Enter leaves", {keyEnter}, 0},
        {"Ctrl-Enter leaves", {keyCtrlEnter}, 0},
        {"Esc leaves", {keyEsc}, 0},
        {"Ctrl-Esc leaves", {keyCtrlEsc}, 0},
        {"Up waits again", {keyUp, keyEnter}, 0},
        {"other keys beep and the help stays", {'a', keyF1, keyDown, keyEnter}, 3},
    };
    for (const HelpCase& help : helpScreens) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(help.name) + ": " + c.what);
            beeps = 0;
            freshStart();
            RequestCode = 2;
            terminal.addKeys(c.keys);
            help.procedure();
            EXPECT_EQ(terminal.stepsLeft(), 0u);
            EXPECT_EQ(beeps, c.beeps);
            EXPECT_TRUE(displayIsBlank());
            EXPECT_EQ(RequestCode, 2);  // only the About screen clears it
        }
    }
}

TEST_F(ProgramScreensTest, TheHelpPutsBackTheScreenItWasCalledOver) {
    screen::showText(10, 30, "the caller's screen");
    terminal.addKey(keyEnter);
    SHOWHELP3();
    EXPECT_EQ(screen::readCells(10, 30, 19), "the caller's screen");
}

}  // namespace
}  // namespace cantidex::app
