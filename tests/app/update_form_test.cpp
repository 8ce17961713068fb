// The hymn update form on the headless presenter, over real hymnal files:
// what it shows, the blank title it refuses, and the add, change and delete
// it writes or leaves unwritten.

#include <gtest/gtest.h>

#include "procedure_test.h"

#include <cerrno>
#include <string>
#include <vector>

#include "hymnal/hymnal_files.h"
#include "app/procedures.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "platform/fault_plan.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time.h"
#include "screen/run_time_options.h"
#include "screen/run_time_windows.h"
#include "screen/screens.h"
#include "screen/video.h"
#include "support/recording_terminal.h"
#include "support/working_folder.h"

namespace cantidex::app {
namespace {

using namespace platform;
using cantidex::testing::RecordingTerminal;

// Where the form's window lies when the browse's list area was the last
// area used: row 3, column 5.
constexpr int windowTop = 3;
constexpr int windowLeft = 5;

class UpdateFormTest : public ProcedureTest<> {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        G_OPENFILES();
        terminal.frames.clear();  // the opening messages; the tests look at the form's frames
        screen::blankArea(2, 5, 15, 52);  // the browse's list area
    }

    static hymnal::HymnalFile& hymnal(int n = 1) { return hymnal::hymnalFile(n); }
    static files::FileControlBlock& file(int n = 1) { return hymnal(n).file; }

    static void addHymns(const std::vector<std::string>& titles) {
        for (const std::string& title : titles) {
            hymnal().record.clear();
            hymnal().record.setText(hymnal::HymnField::TITLE, title);
            hymnal().record.setText(hymnal::HymnField::AUTHOR, "Author of " + title);
            ASSERT_EQ(files::ADD(file()), 0);
        }
    }
    // The record of a title loaded as the browse hands it to the form.
    static void select(const std::string& title) {
        hymnal().record.clear();
        hymnal().record.setText(hymnal::HymnField::TITLE, title);
        ASSERT_EQ(files::GET(file(), files::keyOf(file())), 0);
    }
    static std::string trimmed(std::string text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

    // Title and author of every hymn on file, in title order, as a fresh
    // start of the program reads them.
    static std::vector<std::string> hymnsOnFile() {
        hymnal::resetHymnalFiles();
        files::OPEN(file());
        std::vector<std::string> seen;
        files::SET(files::keyOf(file()));
        while (files::NEXT(file()) == 0)
            seen.push_back(trimmed(hymnal().record.text(hymnal::HymnField::TITLE)) + " / " +
                           trimmed(hymnal().record.text(hymnal::HymnField::AUTHOR)));
        EXPECT_EQ(files::RECORDS(files::keyOf(file())), seen.size());
        return seen;
    }

    void runForm(std::int16_t request, int n = 1) {
        RequestCode = request;
        updateForms[static_cast<std::size_t>(n - 1)]();
    }

    // Text of a frame at window-relative (row, column).
    static std::string textIn(const Frame& frame, int row, int col, int count) {
        return RecordingTerminal::textOf(frame, windowTop + row - 1, windowLeft + col - 1, count);
    }
    static std::uint8_t colourIn(const Frame& frame, int row, int col) {
        return frame.at(windowTop + row - 1, windowLeft + col - 1).attribute;
    }
};

TEST_F(UpdateFormTest, TheFormShowsTheHymnUnderItsHeading) {
    addHymns({"Abide With Me"});
    select("Abide With Me");
    hymnal().record.setText(hymnal::HymnField::VERSEB, "the darkness deepens");
    terminal.addKey(keyCtrlEsc);
    runForm(2);
    ASSERT_FALSE(terminal.frames.empty());
    const Frame& shown = terminal.frames.front();  // waiting in the title field
    EXPECT_EQ(textIn(shown, 1, 1, 3), "\xC9\xCD\xCD");
    EXPECT_EQ(textIn(shown, 1, 69, 3), "\xCD\xCD\xBB");
    EXPECT_EQ(textIn(shown, 4, 1, 2) + textIn(shown, 19, 70, 2), "\xC7\xC4\xC4\xB6");
    EXPECT_EQ(textIn(shown, 12, 1, 1) + textIn(shown, 12, 71, 1), "\xBA\xBA");
    EXPECT_EQ(textIn(shown, 21, 1, 2) + textIn(shown, 21, 70, 2), "\xC8\xCD\xCD\xBC");
    EXPECT_EQ(textIn(shown, 2, 28, 17), "View/Update Hymns");
    EXPECT_EQ(textIn(shown, 3, 22, 30), "    Record will be Changed    ");
    EXPECT_EQ(textIn(shown, 6, 12, 58), "TITLE: Abide With Me" + std::string(38, ' '));
    EXPECT_EQ(textIn(shown, 11, 6, 12), "CHURCH YEAR:");
    EXPECT_EQ(textIn(shown, 15, 5, 13), "PAGE & METER:");
    EXPECT_EQ(textIn(shown, 16, 13, 5) + textIn(shown, 17, 12, 6), "TUNE:VERSE:");
    EXPECT_EQ(textIn(shown, 18, 19, 20), "the darkness deepens");
    EXPECT_EQ(textIn(shown, 20, 19, 35), "F1 - Help        F3 - Abbreviations");
    EXPECT_EQ(colourIn(shown, 6, 19), 0x74);  // the title being edited, hymnal 1's highlight
    EXPECT_EQ(colourIn(shown, 7, 19), 0x4F);
    EXPECT_EQ(colourIn(shown, 10, 50), 0x4F);
    EXPECT_EQ(shown.at(1, 1).character, ' ');  // the window and nothing else
    EXPECT_EQ(RequestCode, 2);
    EXPECT_EQ(screen::readCells(windowTop, windowLeft, 1), " ");  // closed again
}

TEST_F(UpdateFormTest, EachRequestHasItsMessageAndTheOtherHymnalsHighlightInGrey) {
    struct Case {
        std::int16_t request;
        const char* message;
    };
    for (const Case& c : {Case{1, "     Record will be Added     "}, Case{3, "     Press Enter to Delete    "}}) {
        terminal.frames.clear();
        hymnal(2).record.clear();
        terminal.addKey(keyCtrlEsc);
        runForm(c.request, 2);
        ASSERT_FALSE(terminal.frames.empty());
        const Frame& shown = terminal.frames.front();
        EXPECT_EQ(textIn(shown, 3, 22, 30), c.message);
        EXPECT_EQ(std::string(RequestMessage.begin(), RequestMessage.end()), c.message);
        if (c.request == 1) {
            EXPECT_EQ(colourIn(shown, 6, 19), 0x70);
        }
        EXPECT_EQ(RequestCode, c.request);
    }
}

TEST_F(UpdateFormTest, EachFormWritesItsOwnHymnal) {
    for (int n = 1; n <= 7; ++n) {
        hymnal(n).record.clear();
        terminal.addText("Hymn of hymnal " + std::to_string(n));
        terminal.addKey(keyCtrlEnter);
        runForm(1, n);
        EXPECT_EQ(RequestCode, 0) << n;
    }
    for (int n = 1; n <= 7; ++n) {
        ASSERT_EQ(files::RECORDS(files::keyOf(file(n))), 1u) << n;
        ASSERT_EQ(files::GET(file(n), 1), 0) << n;
        EXPECT_EQ(trimmed(hymnal(n).record.text(hymnal::HymnField::TITLE)), "Hymn of hymnal " + std::to_string(n));
    }
}

TEST_F(UpdateFormTest, ABlankTitleIsRefusedWithABeep) {
    // Enter in the blank title, then Ctrl-Enter: both refused; the cursor
    // stays in the title, which takes the text typed next.
    terminal.addKeys({keyEnter, keyCtrlEnter});
    terminal.addText("Be Thou My Vision");
    terminal.addKey(keyCtrlEnter);
    runForm(1);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(RequestCode, 0);
    EXPECT_EQ(hymnsOnFile(), std::vector<std::string>{"Be Thou My Vision / "});
}

TEST_F(UpdateFormTest, AnAddIsWrittenFromTheLastFieldOrAtOnceWithCtrlEnter) {
    // Through every field: the record is written when the last is completed.
    terminal.addText("O God Our Help");
    terminal.addKey(keyEnter);
    terminal.addText("Isaac Watts");
    for (int field = 2; field <= 13; ++field) terminal.addKey(keyEnter);
    runForm(1);
    EXPECT_EQ(RequestCode, 0);
    EXPECT_EQ(terminal.stepsLeft(), 0u);
    // Ctrl-Enter in the second field writes at once, with what is on screen.
    hymnal().record.clear();
    terminal.addText("Amazing Grace");
    terminal.addKey(keyDown);
    terminal.addText("John Newton");
    terminal.addKey(keyCtrlEnter);
    runForm(1);
    EXPECT_EQ(RequestCode, 0);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(hymnsOnFile(), (std::vector<std::string>{"Amazing Grace / John Newton", "O God Our Help / Isaac Watts"}));
}

TEST_F(UpdateFormTest, TheTuneAndTheVerseLinesLoseTheirLeadingBlanks) {
    terminal.addText("Come Down O Love Divine");
    terminal.addKey(keyEnter);
    terminal.addText("  Bianco da Siena");
    for (int field = 3; field <= 11; ++field) terminal.addKey(keyEnter);  // to the tune
    for (const char* line : {"  Down Ampney", "  Come down, O love divine,", "  seek thou this soul of mine"}) {
        terminal.addText(line);
        terminal.addKey(keyEnter);
    }
    runForm(1);
    ASSERT_EQ(RequestCode, 0);
    hymnal::resetHymnalFiles();
    files::OPEN(file());
    ASSERT_EQ(files::GET(file(), 1), 0);
    const hymnal::HymnRecord& stored = hymnal().record;
    EXPECT_EQ(trimmed(stored.text(hymnal::HymnField::AUTHOR)), "  Bianco da Siena");
    EXPECT_EQ(trimmed(stored.text(hymnal::HymnField::TUNE)), "Down Ampney");
    EXPECT_EQ(trimmed(stored.text(hymnal::HymnField::VERSEA)), "Come down, O love divine,");
    EXPECT_EQ(trimmed(stored.text(hymnal::HymnField::VERSEB)), "seek thou this soul of mine");
}

TEST_F(UpdateFormTest, LeavingWithoutWritingKeepsTheRequestAndTheFile) {
    struct Case {
        const char* name;
        std::int16_t request;
        std::vector<KeyCode> keys;
    };
    const std::vector<Case> cases{
        {"Esc from the title of an add", 1, {'X', keyEsc, keyEsc}},
        {"Ctrl-Esc in a change", 2, {keyDown, 'X', keyCtrlEsc}},
        {"a cleared title, refused, then Ctrl-Esc", 2, {keyCtrlEnd, keyEnter, keyCtrlEsc}},
        {"Esc from the confirmation of a delete", 3, {keyEsc}},
        {"Ctrl-Esc at the confirmation of a delete", 3, {keyCtrlEsc}},
    };
    addHymns({"Holy, Holy, Holy"});
    for (const Case& c : cases) {
        hymnal::resetHymnalFiles();
        files::OPEN(file());
        select("Holy, Holy, Holy");
        if (c.request == 1) hymnal().record.clear();
        terminal.addKeys(c.keys);
        runForm(c.request);
        EXPECT_EQ(RequestCode, c.request) << c.name;
        EXPECT_EQ(terminal.stepsLeft(), 0u) << c.name;
        EXPECT_EQ(hymnsOnFile(), std::vector<std::string>{"Holy, Holy, Holy / Author of Holy, Holy, Holy"}) << c.name;
    }
}

TEST_F(UpdateFormTest, AChangeOfTitleMovesTheHymnInTheKey) {
    addHymns({"All People That On Earth", "Be Still My Soul", "Crown Him"});
    select("Be Still My Soul");
    terminal.addKey(keyCtrlEnd);  // clear the title from the cursor on
    terminal.addText("Zion Stands");
    terminal.addKey(keyEnter);
    terminal.addKey(keyCtrlEnd);
    terminal.addText("J. Newton");
    terminal.addKey(keyCtrlEnter);
    runForm(2);
    EXPECT_EQ(RequestCode, 0);
    EXPECT_EQ(hymnsOnFile(), (std::vector<std::string>{"All People That On Earth / Author of All People That On Earth",
                                                       "Crown Him / Author of Crown Him", "Zion Stands / J. Newton"}));
    EXPECT_EQ(file().header.recordSlots, 3u);
}

TEST_F(UpdateFormTest, ADeleteWaitsForEnterAtTheConfirmation) {
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;
        int beeps;
    };
    // Up goes back to the first stop field, which returns to the
    // confirmation; other keys beep there.
    const std::vector<Case> cases{
        {"Enter", {keyEnter}, 0},
        {"Ctrl-Enter", {keyCtrlEnter}, 0},
        {"other keys beep first", {'y', keyDown, static_cast<KeyCode>(0x20), keyUp, keyEnter}, 3},
    };
    for (const Case& c : cases) {
        hymnal::resetHymnalFiles();
        std::remove("HYMNS1.DAT");
        std::remove("HYMNS1.K01");
        beeps = 0;
        files::CREATE(file());
        addHymns({"Ein Feste Burg", "Now Thank We All"});
        select("Ein Feste Burg");
        terminal.addKeys(c.keys);
        runForm(3);
        EXPECT_EQ(RequestCode, 0) << c.name;
        EXPECT_EQ(beeps, c.beeps) << c.name;
        EXPECT_EQ(terminal.stepsLeft(), 0u) << c.name;
        EXPECT_EQ(hymnsOnFile(), std::vector<std::string>{"Now Thank We All / Author of Now Thank We All"}) << c.name;
    }
}

// The confirmation of a delete has the cursor at its place, row 18 and
// column 69 of the window, whenever it waits: at first, after each help
// screen and after Up.
TEST_F(UpdateFormTest, TheDeleteConfirmationShowsTheCursor) {
    addHymns({"Ein Feste Burg"});
    select("Ein Feste Burg");
    terminal.addKeys({keyF1, keyEnter, keyF3, keyEnter, keyUp, keyEsc});
    runForm(3);
    EXPECT_EQ(RequestCode, 3);
    ASSERT_EQ(terminal.frames.size(), 6u);  // four waits at the confirmation, one in each help
    for (const std::size_t wait : {0u, 2u, 4u, 5u}) {
        SCOPED_TRACE(wait);
        const Frame& shown = terminal.frames[wait];
        EXPECT_EQ(textIn(shown, 3, 22, 30), "     Press Enter to Delete    ");
        EXPECT_TRUE(shown.cursorVisible());
        EXPECT_EQ(shown.cursorRow(), windowTop + 17);
        EXPECT_EQ(shown.cursorCol(), windowLeft + 68);
    }
    for (const std::size_t help : {1u, 3u}) EXPECT_FALSE(terminal.frames[help].cursorVisible()) << help;
}

TEST_F(UpdateFormTest, TheHelpKeysComeBackToTheFieldTheyWerePressedIn) {
    addHymns({"Jerusalem the Golden"});
    select("Jerusalem the Golden");
    terminal.addKeys({keyF1, keyEnter, keyF3, keyEnter, keyEnter});  // each help screen is left with Enter
    runForm(3);
    EXPECT_EQ(RequestCode, 0);
    EXPECT_EQ(hymnsOnFile(), std::vector<std::string>{});
    hymnal().record.clear();
    terminal.addText("Come Down O Love");
    terminal.addKeys({keyEnter, keyF3, keyEnter});
    terminal.addText("Bianco");
    terminal.addKeys({keyF1, keyEnter, keyCtrlEnter});
    runForm(1);
    EXPECT_EQ(RequestCode, 0);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(hymnsOnFile(), std::vector<std::string>{"Come Down O Love / Bianco"});
}

TEST_F(UpdateFormTest, AWriteTheFileRefusesIsShownAndReportedAsNotWritten) {
    addHymns({"Lift High The Cross"});
    hymnal::resetHymnalFiles();
    files::OPEN(file());  // no current record: the change cannot be put
    hymnal().record.setText(hymnal::HymnField::TITLE, "Lift High The Cross");
    terminal.addKeys({keyCtrlEnd});
    terminal.addText("Lift Up Your Heads");
    terminal.addKeys({keyCtrlEnter, keyEnter});  // go on from the stop window
    runForm(2);
    bool stopShown = false;
    for (const Frame& frame : terminal.frames)
        stopShown = stopShown || RecordingTerminal::textOf(frame, 13, 1, 80).find("'RECORD NOT AVAILABLE'") != std::string::npos;
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(RequestCode, 2);
    EXPECT_EQ(trimmed(hymnal().record.text(hymnal::HymnField::TITLE)), "Lift Up Your Heads");  // what was typed is kept
    EXPECT_EQ(hymnsOnFile(), std::vector<std::string>{"Lift High The Cross / Author of Lift High The Cross"});
}

// A write the disk refuses is fatal: the halt window shows the report, the
// dump file keeps it, and the program ends; the hymnal on disk is as it was.
TEST_F(UpdateFormTest, AFullDiskEndsTheProgramWithTheHymnalIntact) {
    struct Case {
        const char* name;
        std::int16_t request;
        std::vector<KeyCode> keys;
        std::size_t writtenBeforeFailing;
    };
    const std::vector<Case> cases{
        {"add, the new record half written", 1, {'N', 'e', 'w', keyCtrlEnter}, 100},
        {"change", 2, {keyCtrlEnd, 'N', 'e', 'w', keyDown, keyCtrlEnd, 'X', keyCtrlEnter}, 0},
        {"delete", 3, {keyEnter}, 0},
    };
    const std::vector<std::string> before{"Rock Of Ages / Author of Rock Of Ages",
                                          "Sun Of My Soul / Author of Sun Of My Soul"};
    addHymns({"Rock Of Ages", "Sun Of My Soul"});
    for (const Case& c : cases) {
        hymnal::resetHymnalFiles();
        files::OPEN(file());
        select("Rock Of Ages");
        if (c.request == 1) hymnal().record.clear();
        planFault({.call = FileCall::write, .posixErrno = ENOSPC, .pathContains = "HYMNS1.DAT",
                   .transferBefore = c.writtenBeforeFailing});
        terminal.addKeys(c.keys);
        try {
            runForm(c.request);
            ADD_FAILURE() << c.name << ": the program went on";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 255) << c.name;
            EXPECT_NE(end.report.find("ERROR CODE:5 ACCESS DENIED"), std::string::npos) << c.name;
        }
        clearFaultPlan();
        EXPECT_TRUE(screen::haltTextPending()) << c.name;  // the exit clean-up shows it again and waits
        screen::resetRunTimeWindows();
        screen::resetDisplayState();
        EXPECT_EQ(RequestCode, c.request) << c.name;
        EXPECT_EQ(hymnsOnFile(), before) << c.name;
    }
    EXPECT_NE(cantidex::testing::readWholeFile("VORANTE.DMP").find("ACCESS DENIED"), std::string::npos);
    EXPECT_EQ(files::ADD(file()), 0);  // the file still takes records
}

}  // namespace
}  // namespace cantidex::app
