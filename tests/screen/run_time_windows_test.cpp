#include "screen/run_time_windows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "hymnal/hymnals.h"
#include "files/open_close.h"
#include "platform/break_flag.h"
#include "platform/clock.h"
#include "platform/fault_plan.h"
#include "platform/headless_presenter.h"
#include "platform/key_codes.h"
#include "platform/program_exit.h"
#include "platform/termination.h"
#include "screen/dump_file.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time.h"
#include "screen/run_time_options.h"
#include "support/declared_file.h"
#include "support/recording_terminal.h"
#include "support/working_folder.h"

namespace cantidex::screen {
namespace {

using namespace platform;
using cantidex::testing::readWholeFile;

using cantidex::testing::RecordingTerminal;

class RunTimeWindowsTest : public cantidex::testing::WorkingFolderTest {
protected:
    RecordingTerminal terminal;
    int bells = 0;

    void SetUp() override {
        WorkingFolderTest::SetUp();
        resetKeyboard();
        resetRunTimeWindows();
        runTimeOptions() = {};
        setPresenter(&terminal);
        auto& device = keyboardDevice();
        device.keys = &terminal;
        device.ringBell = [this] { ++bells; };
        device.pause = [](int) {};
        setFixedClock(DosDateTime{2026, 12, 22, 9, 30, 0, 0});
        startRunTime();
        // A screen to come back to: a line of text on row 13.
        writeCells(13, 1, 80, "THE PROGRAM'S OWN SCREEN", 0x1E, writeColour | writeSpaceFill);
    }

    void TearDown() override {
        removeTerminationHandlers();
        clearTerminationRequest();
        resetKeyboard();
        resetRunTimeWindows();
        runTimeOptions() = {};
        WorkingFolderTest::TearDown();
    }

    // The characters the last presented frame shows on a row, from a column.
    std::string shown(int row, int column, int count) {
        return terminal.rowText(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
    }
    const Cell& shownCell(int row, int column) { return terminal.lastFrame().at(row, column); }
    static std::string textOf(const Frame& frame, int row, int column, int count) {
        return RecordingTerminal::textOf(frame, row, column, count);
    }
};

TEST_F(RunTimeWindowsTest, StopShowsTheTextBetweenApostrophesAndEnterGoesOn) {
    const Frame before = videoState().frame;
    terminal.addKey(keyEnter);
    STOP("Sixteen chars ok");
    EXPECT_EQ(shown(13, 32, 18), "'Sixteen chars ok'");
    // The title names the program's version, centred in the window's 50 columns.
    const std::string title = std::string("Program Stop  Version ") + CANTIDEX_PROJECT_VERSION;
    const int titleColumn = 16 + (50 - static_cast<int>(title.size()) + 1) / 2;
    EXPECT_EQ(shown(11, titleColumn, static_cast<int>(title.size())), title);
    EXPECT_EQ(shown(11, titleColumn - 1, 1), " ");
    EXPECT_EQ(shown(15, 19, 44), "Press Esc to quit program, Enter to continue");
    // The frame, its colour and the shadow.
    EXPECT_EQ(shownCell(10, 16).character, 0xC9);
    EXPECT_EQ(shownCell(10, 16).attribute, stopColour);
    EXPECT_EQ(shownCell(16, 65).character, 0xBC);
    EXPECT_EQ(shownCell(12, 20).attribute, stopColour);
    EXPECT_EQ(shownCell(11, 66).character, 0xB0);
    EXPECT_EQ(shownCell(11, 66).attribute, shadowAttribute);
    EXPECT_EQ(shownCell(17, 17).character, 0xB0);
    EXPECT_EQ(shownCell(17, 66).character, 0xB0);
    EXPECT_EQ(shownCell(10, 66).character, before.at(10, 66).character);  // no shadow beside the top row
    // Afterwards the screen is as it was.
    EXPECT_EQ(videoState().frame.cells, before.cells);
    EXPECT_EQ(videoState().frame.cursorShape, before.cursorShape);
}

TEST_F(RunTimeWindowsTest, MessagesAreTrimmedCutAndCentred) {
    struct Case {
        std::optional<std::string> text;
        int column;
        std::string shownText;
    } cases[] = {
        {std::nullopt, 34, "NO REASON GIVEN"},
        {std::string(60, 'M'), 18, "'" + std::string(45, 'M')},
    };
    for (const auto& c : cases) {
        terminal.addKey(keyEnter);
        if (c.text)
            STOP(*c.text);
        else
            STOP();
        EXPECT_EQ(shown(13, c.column, static_cast<int>(c.shownText.size())), c.shownText);
        EXPECT_EQ(shown(13, c.column - 1, 1), " ");
    }
    terminal.addKey(keyCtrlEnter);
    stopWindow("   padded \t\r\n");
    EXPECT_EQ(shown(13, 37, 8), " padded ");
}

TEST_F(RunTimeWindowsTest, EscCtrlEscAndCtrlQEndTheProgramOtherKeysBeep) {
    for (const KeyCode quit : std::initializer_list<KeyCode>{keyEsc, keyCtrlEsc, ctrlKey('Q')}) {
        terminal.addKeys({'x', keyF1, quit});
        try {
            STOP("going");
            FAIL() << "the stop window returned";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 0);
        }
        EXPECT_EQ(readCells(13, 1, 24), "THE PROGRAM'S OWN SCREEN");
    }
    EXPECT_EQ(bells, 6);
}

TEST_F(RunTimeWindowsTest, WithOptionCTheStopWindowIsNotShown) {
    runTimeOptions().value('C') = "Y";
    const Frame before = videoState().frame;
    STOP("not shown");
    EXPECT_EQ(terminal.presentCount(), 0);
    EXPECT_EQ(videoState().frame.cells, before.cells);
}

TEST_F(RunTimeWindowsTest, CtrlBreakWhileWaitingForAKeyOpensTheStopWindowAndEnterGoesBack) {
    keyboardState().lastKey = 'q';
    const Frame before = videoState().frame;
    terminal.addBreak();
    terminal.addKey(keyEnter);  // in the stop window
    terminal.addKey('a');       // the key the program was waiting for
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(videoState().frame.cells, before.cells);
    EXPECT_FALSE(breakPending());
}

TEST_F(RunTimeWindowsTest, CtrlBreakInTheStopWindowEndsTheProgram) {
    terminal.addBreak();
    terminal.addBreak();
    try {
        readKey();
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
}

TEST_F(RunTimeWindowsTest, AFatalErrorShowsTheReportAppendsToTheDumpFileAndEndsWith255) {
    cantidex::testing::DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(files::CREATE(hymns.file), 0);
    // Two runs, each ending on a fatal error.
    for (const char* subject : {"FIRST.DAT", "SECOND.DAT"}) {
        resetRunTimeWindows();
        try {
            files::raiseFatal(subject, 36);
            FAIL() << "raiseFatal returned";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 255);
        }
    }
    const std::string dump = readWholeFile(std::string(dumpFileName));
    const std::string closing = "-------------------\r\n";
    const auto first = dump.find(closing);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(dump.find(closing, first + 1) + closing.size(), dump.size());
    EXPECT_NE(dump.find("\r\nFIRST.DAT\r\nERROR CODE:36 INVALID DATA FILE\r\n"), std::string::npos);
    EXPECT_NE(dump.find("Open Files:\r\n  1:"), std::string::npos);

    // The lines wait to be read: the exit clean-up shows them again.
    EXPECT_TRUE(haltTextPending());
    bool restored = false;
    keyboardState().blankDelayTicks = 0;
    terminal.addIdle();  // the key comes after the typed-ahead ones are thrown away
    terminal.addKey('k');
    exitCleanUp([&restored] { restored = true; });
    ASSERT_GE(terminal.frames.size(), 2u);
    const Frame& waiting = terminal.frames[terminal.frames.size() - 2];
    EXPECT_EQ(textOf(waiting, 9, 36, 12), "Program Halt");
    EXPECT_EQ(textOf(waiting, 13, 12, 8), "VORANTE ");
    EXPECT_EQ(textOf(waiting, 14, 12, 10), "SECOND.DAT");
    EXPECT_EQ(textOf(waiting, 15, 12, 31), "ERROR CODE:36 INVALID DATA FILE");
    EXPECT_EQ(textOf(waiting, 16, 12, 13), "DOS ERROR :0 ");
    EXPECT_EQ(textOf(waiting, 18, 29, 25), "Press any key to continue");
    EXPECT_FALSE(haltTextPending());
    EXPECT_TRUE(restored);
    EXPECT_EQ(terminal.stepsLeft(), 0u);
    // Files closed, the halt window gone, the cursor on row 25, column 1.
    EXPECT_EQ(hymns.file.openState, 0);
    EXPECT_EQ(readCells(13, 1, 24), "THE PROGRAM'S OWN SCREEN");
    EXPECT_EQ(videoState().frame.cursorPosition, (24 << 8) | 0);
}

// The halt window is on the terminal while the report goes to the dump file
// and the files are closed, not only when the clean-up waits for a key.
TEST_F(RunTimeWindowsTest, TheHaltWindowIsShownBeforeTheDumpFileIsWritten) {
    struct DumpWatch : RecordingTerminal {
        std::vector<bool> dumpThere;
        void present(const Frame& frame) override {
            RecordingTerminal::present(frame);
            dumpThere.push_back(!readWholeFile(std::string(dumpFileName)).empty());
        }
    } watch;
    setPresenter(&watch);
    keyboardDevice().keys = &watch;
    EXPECT_THROW(files::raiseFatal("FIRST.DAT", 36), ProgramExit);
    ASSERT_FALSE(watch.frames.empty());
    EXPECT_EQ(textOf(watch.frames.back(), 9, 36, 12), "Program Halt");
    EXPECT_EQ(textOf(watch.frames.back(), 15, 12, 31), "ERROR CODE:36 INVALID DATA FILE");
    EXPECT_FALSE(watch.dumpThere.back());
    EXPECT_NE(readWholeFile(std::string(dumpFileName)).find("INVALID DATA FILE"), std::string::npos);
    setPresenter(&terminal);
    keyboardDevice().keys = &terminal;
}

TEST_F(RunTimeWindowsTest, ALongReportIsPagedEveryEighthLineUnlessOptionS) {
    const std::string longSubject(59 * 5, 'P');  // five full lines, so eight in all
    keyboardState().blankDelayTicks = 0;
    terminal.addKey('t');   // typed ahead: thrown away
    terminal.addIdle();
    terminal.addKey('n');   // read the first page
    EXPECT_THROW(files::raiseFatal(longSubject, 36), ProgramExit);
    EXPECT_EQ(terminal.stepsLeft(), 0u);

    resetRunTimeWindows();
    runTimeOptions().value('S') = "N";
    EXPECT_THROW(files::raiseFatal(longSubject, 36), ProgramExit);
    EXPECT_TRUE(haltTextPending());
}

TEST_F(RunTimeWindowsTest, DiskErrorPromptRetriesUntilTheWriteSucceeds) {
    const auto handle = dosCreate("DISK.DAT");
    ASSERT_TRUE(handle);
    const Frame before = videoState().frame;
    planFault({.call = FileCall::write, .posixErrno = EIO});
    terminal.addKeys({'x', 'r'});
    const std::string text = "SAVED";
    EXPECT_TRUE(dosWriteAt(*handle, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    dosClose(*handle);
    EXPECT_EQ(readWholeFile("DISK.DAT"), "SAVED");
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(videoState().frame.cells, before.cells);
}

TEST_F(RunTimeWindowsTest, DiskErrorPromptShowsTheErrorAndAbortEndsTheProgram) {
    CriticalError error;
    error.errorNumber = criticalWriteProtected;
    error.writing = true;
    terminal.addKey('A');
    try {
        criticalErrorPrompt(error);
        FAIL() << "abort returned";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 255);
    }
    EXPECT_EQ(shown(10, 14, 29), "Error on disk C: during write");
    EXPECT_EQ(shown(11, 14, 29), "Write to write-protected disk");
    EXPECT_EQ(shown(12, 14, 7), "Action:");
    EXPECT_EQ(shown(13, 30, 28), "(A)bort  - End This Program!");
    EXPECT_EQ(shown(14, 30, 5), std::string(5, ' '));  // no Ignore for a disk
    EXPECT_EQ(shownCell(13, 31).attribute, stopColour | 0x80);
}

TEST_F(RunTimeWindowsTest, TerminationSignalEndsTheProgramAtTheNextWaitWith128PlusItsNumber) {
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        std::raise(signalNumber);
        EXPECT_TRUE(terminationRequested());
        terminal.addIdle();
        try {
            readKey();
            FAIL() << "the program went on";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 128 + signalNumber);
        }
        clearTerminationRequest();
    }
}

TEST(MemoryCheck, TooLittleMemoryEndsTheProgramWithTheMessage) {
    checkMemory();  // what the program needs is there
    ::testing::internal::CaptureStdout();
    try {
        checkMemory(std::size_t{1} << 62);
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 255);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\r\nNot enough memory to run\r\n");
}

TEST(CommandLineStart, TooManyArgumentsEndTheProgramWithTheMessage) {
    std::vector<const char*> argv{"cantidex"};
    for (int i = 0; i < 19; ++i) argv.push_back("x");
    ::testing::internal::CaptureStdout();
    try {
        readCommandLine(static_cast<int>(argv.size()), argv.data());
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 255);
        EXPECT_EQ(end.report, "Too many arguments on the command line!");  // for standard error
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    argv.pop_back();
    readCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(runTimeOptions().value('X'), "x");
    runTimeOptions() = {};
}

}  // namespace
}  // namespace cantidex::screen
