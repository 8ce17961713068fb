#include "app/procedures.h"

#include <gtest/gtest.h>

#include "procedure_test.h"
#include <unistd.h>

#include <cerrno>

#include "app/hymnal_files.h"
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
        EXPECT_EQ(hymnalFile(n).file.openState, files::openStateOpen) << n;
        EXPECT_EQ(readWholeFile("HYMNS" + std::to_string(n) + ".DAT").size(), 461u);
    }
    EXPECT_TRUE(screen::areaIsBlank(1, 1, 25, 80));
}

TEST_F(OpenFilesTest, AMissingKeyFileIsRebuilt) {
    G_OPENFILES();
    resetHymnalFiles();
    unlink("HYMNS3.K01");
    G_OPENFILES();
    EXPECT_EQ(hymnalFile(3).file.openState, files::openStateOpen);
    EXPECT_TRUE(hymnalFile(3).file.keys[0].open);
    EXPECT_EQ(readWholeFile("HYMNS3.K01").size(), 1024u);
}

TEST_F(OpenFilesTest, AHymnalThatCannotBeOpenedStopsTheProgramAgainAndAgain) {
    G_OPENFILES();
    resetHymnalFiles();
    planFault({.call = FileCall::open, .posixErrno = EACCES, .pathContains = "HYMNS2.DAT"});
    terminal.addKeys({keyEnter, keyEsc});  // go on: the same window again; then quit
    try {
        G_OPENFILES();
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    ASSERT_GE(terminal.frames.size(), 2u);
    for (const Frame& shown : terminal.frames) {
        const std::string message = "'HYMNS2: FILE OPENED READ-ONLY'";
        EXPECT_EQ(rowOf(shown, 13).substr(static_cast<std::size_t>(screen::centredColumn(18, 46, message.size()) - 1),
                                          message.size()),
                  message);
        // The opening message of the hymnal on row 25, centred.
        EXPECT_EQ(rowOf(shown, 25).substr(30, 20), "OPENING FILE: HYMNS2");
    }
    EXPECT_EQ(hymnalFile(1).file.openState, files::openStateOpen);
    EXPECT_EQ(hymnalFile(3).file.openState, 0);
}

TEST_F(OpenFilesTest, WithTheStopWindowOffTheOtherHymnalsStillOpen) {
    G_OPENFILES();
    resetHymnalFiles();
    screen::runTimeOptions().value('C') = "Y";
    planFault({.call = FileCall::open, .posixErrno = EACCES, .pathContains = "HYMNS2.DAT"});
    G_OPENFILES();
    EXPECT_EQ(hymnalFile(3).file.openState, files::openStateOpen);
    EXPECT_EQ(hymnalFile(2).file.openState, files::openStateOpen | files::openStateReadOnly);
}

}  // namespace
}  // namespace cantidex::app
