#include "app/procedures.h"

#include <gtest/gtest.h>

#include "procedure_test.h"
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "hymnal/hymnal_files.h"
#include "files/change_journal.h"
#include "files/journal_format.h"
#include "files/open_close.h"
#include "platform/fault_plan.h"
#include "platform/headless_presenter.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time.h"
#include "screen/run_time_options.h"
#include "screen/run_time_windows.h"
#include "screen/video.h"
#include "support/recording_terminal.h"
#include "support/working_folder.h"

namespace cantidex::app {
namespace {

using namespace platform;
using cantidex::testing::readWholeFile;

using cantidex::testing::RecordingTerminal;

class OpenFilesTest : public ProcedureTest<> {
protected:

    static std::string rowOf(const Frame& frame, int row) { return RecordingTerminal::textOf(frame, row, 1, 80); }
};

TEST_F(OpenFilesTest, AFirstStartCreatesEveryHymnalAndLeavesThemOpen) {
    terminal.addKey(keyEsc);  // leaves the opening screen: the program ends
    mainProcedure();
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(hymnal::hymnalFile(n).file.openState, files::openStateOpen) << n;
        EXPECT_EQ(readWholeFile("HYMNS" + std::to_string(n) + ".DAT").size(), 461u);
    }
    EXPECT_TRUE(screen::areaIsBlank(1, 1, 25, 80));
}

TEST_F(OpenFilesTest, AMissingKeyFileIsRebuilt) {
    G_OPENFILES();
    hymnal::resetHymnalFiles();
    unlink("HYMNS3.K01");
    G_OPENFILES();
    EXPECT_EQ(hymnal::hymnalFile(3).file.openState, files::openStateOpen);
    EXPECT_TRUE(hymnal::hymnalFile(3).file.keys[0].open);
    EXPECT_EQ(readWholeFile("HYMNS3.K01").size(), 1024u);
}

TEST_F(OpenFilesTest, AHymnalThatCannotBeOpenedStopsTheProgramAgainAndAgain) {
    G_OPENFILES();
    hymnal::resetHymnalFiles();
    planFault({.call = FileCall::open, .posixErrno = EACCES, .pathContains = "HYMNS2.DAT"});
    terminal.addKeys({keyEnter, keyEsc});  // go on: the same window again; then quit
    try {
        G_OPENFILES();
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 1);  // a refused start, not a normal end
        EXPECT_EQ(end.report, "HYMNS2: FILE OPENED READ-ONLY");
    }
    // The frames of the stop window's two waits (the others show the
    // opening messages on their way).
    std::vector<Frame> stops;
    for (const Frame& shown : terminal.frames)
        if (rowOf(shown, 11).find("Program Stop") != std::string::npos) stops.push_back(shown);
    ASSERT_EQ(stops.size(), 2u);
    for (const Frame& shown : stops) {
        const std::string message = "'HYMNS2: FILE OPENED READ-ONLY'";
        EXPECT_EQ(rowOf(shown, 13).substr(static_cast<std::size_t>(screen::centredColumn(18, 46, message.size()) - 1),
                                          message.size()),
                  message);
        // The opening message of the hymnal on row 25, centred.
        EXPECT_EQ(rowOf(shown, 25).substr(30, 20), "OPENING FILE: HYMNS2");
    }
    EXPECT_EQ(hymnal::hymnalFile(1).file.openState, files::openStateOpen);
    EXPECT_EQ(hymnal::hymnalFile(3).file.openState, 0);
}

// A hymnal the folder will not take: CREATE's refusal stops the program
// with the hymnal's name and the error, again and again, as a failed OPEN.
TEST_F(OpenFilesTest, AHymnalThatCannotBeCreatedStopsTheProgramAgainAndAgain) {
    planFault({.call = FileCall::create, .posixErrno = EACCES, .pathContains = "HYMNS4.DAT"});
    terminal.addKeys({keyEnter, keyEsc});
    try {
        G_OPENFILES();
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 1);  // a refused start, not a normal end
    }
    int stops = 0;
    for (const Frame& shown : terminal.frames) {
        if (rowOf(shown, 11).find("Program Stop") == std::string::npos) continue;
        ++stops;
        EXPECT_NE(rowOf(shown, 13).find("'HYMNS4: ACCESS DENIED'"), std::string::npos);
        EXPECT_EQ(rowOf(shown, 25).substr(30, 20), "OPENING FILE: HYMNS4");
    }
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(hymnal::hymnalFile(3).file.openState, files::openStateOpen);
    EXPECT_EQ(hymnal::hymnalFile(4).file.openState, 0);
    EXPECT_EQ(hymnal::hymnalFile(5).file.openState, 0);
}

// With the stop window off (option C) the stop returns at once: a hymnal
// that can be neither opened nor created then ends the program with 255,
// and no later hymnal is opened.
TEST_F(OpenFilesTest, WithTheStopWindowOffAHymnalThatFailsEndsTheProgramWith255) {
    struct Case {
        const char* what;
        FileCall call;
        std::string report;
    };
    const std::vector<Case> cases{
        {"open refused", FileCall::open, "HYMNS2: FILE OPENED READ-ONLY"},
        {"create refused", FileCall::create, "HYMNS2: ACCESS DENIED"},
    };
    screen::runTimeOptions().value('C') = "Y";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        G_OPENFILES();
        hymnal::resetHymnalFiles();
        if (c.call == FileCall::create) {
            ASSERT_EQ(::unlink("HYMNS2.DAT"), 0);
        }
        planFault({.call = c.call, .posixErrno = EACCES, .pathContains = "HYMNS2.DAT"});
        terminal.frames.clear();
        try {
            G_OPENFILES();
            ADD_FAILURE() << "the program went on";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 255);
            EXPECT_EQ(end.report, c.report);
        }
        clearFaultPlan();
        EXPECT_EQ(hymnal::hymnalFile(1).file.openState, files::openStateOpen);
        EXPECT_EQ(hymnal::hymnalFile(3).file.openState, 0);
        for (const Frame& shown : terminal.frames) EXPECT_EQ(rowOf(shown, 11).find("Program Stop"), std::string::npos);
        hymnal::resetHymnalFiles();
    }
}

// A link at a hymnal's data file is neither followed nor replaced: the
// stop names the file, and what the link leads to is never made.
TEST_F(OpenFilesTest, AHymnalWhoseDataFileIsALinkStopsTheProgramNamingTheFile) {
    screen::runTimeOptions().value('C') = "Y";
    ASSERT_EQ(::symlink("ELSEWHERE.DAT", "HYMNS2.DAT"), 0);
    try {
        G_OPENFILES();
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 255);
        EXPECT_EQ(end.report, "HYMNS2: HYMNS2.DAT IS NOT A REGULAR FILE");
    }
    EXPECT_NE(::access("ELSEWHERE.DAT", F_OK), 0);
    EXPECT_EQ(hymnal::hymnalFile(2).file.openState, 0);
}

// Ctrl-Break typed while the hymnals open: the stop window at the next
// decision of the opening, though no key is read there; Enter goes on
// opening, Esc ends the program there.
// A journal the opening sets aside is told on row 25 with why, each row
// until a key is pressed (a long reason in as many rows as it takes), and
// the hymnal opens as its data file stands.
TEST_F(OpenFilesTest, AJournalSetAsideIsToldOnRow25WithWhy) {
    G_OPENFILES();
    const files::JournalIdentity own = files::dataFileIdentity(hymnal::hymnalFile(2).file).value();
    files::JournalIdentity otherHymnal = own;
    otherHymnal.dataFileName = "HYMNS3.DAT";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> journal;
        std::vector<std::string> rows;
        bool renameFails = false;
    };
    const std::string setAside = "HYMNS2: ITS JOURNAL WAS SET ASIDE AS HYMNS2.JNL.BAD - PRESS A KEY";
    const std::vector<Case> cases{
        {"another hymnal's", files::encodeLog(7, otherHymnal, {}), {setAside, "HYMNS2.JNL: IT BELONGS TO HYMNS3.DAT - PRESS A KEY"}},
        {"a reason longer than a row", files::encodeUndoJournal(100000, own, {}),
         {setAside, "HYMNS2.JNL: IT WOULD LENGTHEN THE DATA FILE FROM 461 TO 100000 - PRESS A KEY",
          "HYMNS2.JNL: BYTES - PRESS A KEY"}},
        {"one that cannot be renamed", files::encodeLog(7, otherHymnal, {}),
         {"HYMNS2: ITS JOURNAL COULD NOT BE SET ASIDE AND WAS NOT APPLIED - PRESS A KEY",
          "HYMNS2.JNL: IT BELONGS TO HYMNS3.DAT - PRESS A KEY"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hymnal::resetHymnalFiles();
        const std::string journal(c.journal.begin(), c.journal.end());
        cantidex::testing::writeWholeFile("HYMNS2.JNL", journal);
        terminal.frames.clear();
        for (std::size_t k = 0; k < c.rows.size(); ++k) terminal.addKey(keyEnter);
        const int beepsBefore = beeps;
        ::unlink("HYMNS2.JNL.BAD");
        if (c.renameFails) planFault({.call = FileCall::rename, .posixErrno = EACCES, .pathContains = "HYMNS2.JNL"});
        G_OPENFILES();
        // Row 25 as each wait showed it, centred.
        std::vector<std::string> shown;
        for (const Frame& frame : terminal.frames) {
            const std::string row = rowOf(frame, 25);
            const std::size_t first = row.find_first_not_of(' ');
            if (row.find("PRESS A KEY") == std::string::npos) continue;
            const std::string text = row.substr(first, row.find_last_not_of(' ') + 1 - first);
            EXPECT_EQ(first, (80 - text.size() + 1) / 2) << text;
            if (shown.empty() || shown.back() != text) shown.push_back(text);
        }
        EXPECT_EQ(shown, c.rows);
        EXPECT_EQ(beeps - beepsBefore, static_cast<int>(c.rows.size()));
        EXPECT_EQ(readWholeFile(c.renameFails ? "HYMNS2.JNL" : "HYMNS2.JNL.BAD"), journal);
        EXPECT_EQ(hymnal::hymnalFile(2).file.openState, files::openStateOpen);
        EXPECT_TRUE(screen::areaIsBlank(25, 1, 25, 80));
    }
}

TEST_F(OpenFilesTest, ABreakWhileTheHymnalsOpenStopsAtTheNextDecision) {
    struct Case {
        const char* what;
        KeyCode inStopWindow;
        bool allOpen;
    };
    for (const Case& c : {Case{"Enter goes on", keyEnter, true}, Case{"Esc ends", keyEsc, false}}) {
        SCOPED_TRACE(c.what);
        hymnal::resetHymnalFiles();
        terminal.frames.clear();
        terminal.addBreak();
        terminal.addKey(c.inStopWindow);
        try {
            G_OPENFILES();
            EXPECT_TRUE(c.allOpen) << "the program went on";
        } catch (const ProgramExit& end) {
            EXPECT_FALSE(c.allOpen) << "the program ended";
            EXPECT_EQ(end.exitCode, 0);
        }
        EXPECT_EQ(terminal.stepsLeft(), 0u);
        const auto stopped = std::find_if(terminal.frames.begin(), terminal.frames.end(), [](const Frame& shown) {
            return rowOf(shown, 11).find("Program Stop") != std::string::npos;
        });
        ASSERT_NE(stopped, terminal.frames.end());
        EXPECT_NE(rowOf(*stopped, 13).find("Ctrl-Break"), std::string::npos);
        // Its first decision comes before the first hymnal is opened.
        EXPECT_EQ(rowOf(*stopped, 25), std::string(80, ' '));
        EXPECT_EQ(hymnal::hymnalFile(1).file.openState != 0, c.allOpen);
        EXPECT_EQ(hymnal::hymnalFile(7).file.openState != 0, c.allOpen);
    }
}

// A terminal that also notes, with each frame it is shown, whether hymnal
// 2's key file is on disk: a frame shown while it is missing was shown
// before the rebuild had finished.
class KeyFileWatch : public RecordingTerminal {
public:
    std::vector<bool> keyFileThere;
    void present(const Frame& frame) override {
        RecordingTerminal::present(frame);
        keyFileThere.push_back(::access("HYMNS2.K01", F_OK) == 0);
    }
};

class OpeningMessagesTest : public ProcedureTest<KeyFileWatch> {};

TEST_F(OpeningMessagesTest, EachRow25MessageIsOnTheTerminalBeforeItsWorkStarts) {
    G_OPENFILES();
    hymnal::resetHymnalFiles();
    ASSERT_EQ(::unlink("HYMNS2.K01"), 0);
    terminal.frames.clear();
    terminal.keyFileThere.clear();
    G_OPENFILES();
    struct Message {
        std::string text;
        std::uint8_t colour;
    };
    std::vector<Message> expected;
    for (int n = 1; n <= 7; ++n) {
        expected.push_back({"OPENING FILE: HYMNS" + std::to_string(n), 0x07});
        if (n == 2) expected.push_back({"REBUILDING KEY FILES FOR HYMNS2", 0x70});
    }
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < terminal.frames.size(); ++i) {
        const Frame& frame = terminal.frames[i];
        const std::string row = RecordingTerminal::textOf(frame, 25, 1, 80);
        const std::size_t first = row.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::string text = row.substr(first, row.find_last_not_of(' ') - first + 1);
        if (!shown.empty() && shown.back() == text) continue;
        shown.push_back(text);
        const auto message =
            std::find_if(expected.begin(), expected.end(), [&](const Message& m) { return m.text == text; });
        ASSERT_NE(message, expected.end()) << text;
        // Centred, the odd blank before it, in the colours of its kind.
        EXPECT_EQ(first, (80 - text.size() + 1) / 2) << text;
        EXPECT_EQ(frame.at(25, 1).attribute, message->colour) << text;
        EXPECT_EQ(frame.at(25, static_cast<int>(first) + 1).attribute, message->colour) << text;
        if (message->colour == 0x70) {
            EXPECT_FALSE(terminal.keyFileThere[i]) << "shown only after the rebuild";
        }
    }
    std::vector<std::string> expectedTexts;
    for (const Message& m : expected) expectedTexts.push_back(m.text);
    EXPECT_EQ(shown, expectedTexts);
    EXPECT_EQ(hymnal::hymnalFile(2).file.openState, files::openStateOpen);
}

}  // namespace
}  // namespace cantidex::app
