#include "files/errors.h"

#include <gtest/gtest.h>

#include "files/open_files.h"
#include "platform/clock.h"
#include "platform/dos_errors.h"
#include "platform/program_exit.h"
#include "support/clean_state.h"

namespace cantidex::files {
namespace {

class ErrorsTest : public cantidex::testing::CleanStateTest {
protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        platform::setFixedClock(platform::DosDateTime{2026, 3, 7, 15, 4, 0, 0});
    }

    // Runs a fatal raise and returns the report the hook received.
    template <typename Raise>
    FatalReport reportOf(Raise raise) {
        FatalReport seen;
        setFatalHook([&seen](const FatalReport& report) { seen = report; });
        EXPECT_THROW(raise(), platform::ProgramExit);
        return seen;
    }
};

TEST_F(ErrorsTest, MessageTableHasEveryCode) {
    EXPECT_EQ(messageText(0), "");
    EXPECT_EQ(messageText(1), "INVALID FUNCTION NUMBER");
    EXPECT_EQ(messageText(2), "FILE NOT FOUND");
    EXPECT_EQ(messageText(18), "NO MORE FILES");
    EXPECT_EQ(messageText(27), "DATA FILE DOES NOT MATCH PROGRAM");
    EXPECT_EQ(messageText(28), "");
    EXPECT_EQ(messageText(36), "INVALID DATA FILE");
    EXPECT_EQ(messageText(44), "INVALID VORANTE PROGRAM");
    EXPECT_EQ(messageText(52), " HAS COMPILE ERRORS");
    EXPECT_EQ(messageText(64), "SHARING VIOLATION");
    EXPECT_EQ(messageText(67), "FILE OPENED READ-ONLY");
    EXPECT_EQ(messageText(68), "");
    for (std::uint16_t code = 1; code <= 67; ++code) {
        if (code == 28) continue;
        EXPECT_FALSE(messageText(code).empty()) << code;
    }
}

TEST_F(ErrorsTest, ErrorGivesTheTextOfTheCodeOrUnknown) {
    struct Case {
        std::uint16_t code;
        std::string text;
    } cases[] = {{0, ""}, {2, "FILE NOT FOUND"}, {67, "FILE OPENED READ-ONLY"}, {68, "UNKNOWN ERROR"}, {1013, "UNKNOWN ERROR"}};
    for (const auto& c : cases) {
        errorState().errorCode = c.code;
        EXPECT_EQ(ERRORCODE(), c.code);
        EXPECT_EQ(ERROR(), c.text);
    }
}

// The name an open refused as not a regular file is told by ERROR, and by
// nothing after a failure of another cause.
TEST_F(ErrorsTest, AnAccessDeniedToANameThatIsNotARegularFileNamesIt) {
    struct Case {
        std::uint16_t extended;
        std::string refused;
        std::uint16_t code;
        std::string text;
    } cases[] = {
        {platform::extNotRegularFile, "/HYMNALS/HYMNS1.JNL", 5, "HYMNS1.JNL IS NOT A REGULAR FILE"},
        {platform::extSharingViolation, "", 5, "ACCESS DENIED"},
        {platform::extHandleDiskFull, "", 5, "ACCESS DENIED"},
        {platform::extNotRegularFile, "/HYMNALS/HYMNS1.DAT", 67, "FILE OPENED READ-ONLY"},
    };
    for (const auto& c : cases) {
        platform::setDosError(5, c.extended);
        platform::dosErrorState().notRegularFile = c.refused;
        EXPECT_EQ(setFailureCode(c.code), c.code);
        EXPECT_EQ(ERRORCODE(), c.code);
        EXPECT_EQ(ERROR(), c.text);
    }
}

TEST_F(ErrorsTest, FatalReportHasFourLinesForAFixedClock) {
    platform::setDosError(2, 2);
    const FatalReport report = buildFatalReport("C:\\CANTIDEX\\HYMNS1.DAT", 36);
    // The program's own version, the one of CMake's project().
    const std::string heading = std::string("VORANTE Version ") + CANTIDEX_PROJECT_VERSION + "  3/07/126  3:04 PM";
    EXPECT_EQ(report.lines[0], heading);
    EXPECT_EQ(report.lines[1], "C:\\CANTIDEX\\HYMNS1.DAT");
    EXPECT_EQ(report.lines[2], "ERROR CODE:36 INVALID DATA FILE");
    EXPECT_EQ(report.lines[3], "DOS ERROR :2 FILE NOT FOUND");
    EXPECT_EQ(report.text(),
              heading + "\r\nC:\\CANTIDEX\\HYMNS1.DAT\r\n"
              "ERROR CODE:36 INVALID DATA FILE\r\nDOS ERROR :2 FILE NOT FOUND\r\n");
}

TEST_F(ErrorsTest, ClockLineUsesATwelveHourClock) {
    struct Case {
        std::uint8_t hour, minute;
        std::string shown;
    } cases[] = {{0, 5, " 0:05 AM"}, {11, 59, "11:59 AM"}, {12, 0, "12:00 PM"}, {13, 1, " 1:01 PM"}, {23, 30, "11:30 PM"}};
    for (const auto& c : cases) {
        platform::setFixedClock(platform::DosDateTime{1999, 12, 31, c.hour, c.minute, 0, 0});
        EXPECT_EQ(buildFatalReport("", 36).lines[0], std::string("VORANTE Version ") + CANTIDEX_PROJECT_VERSION + " 12/31/99 " + c.shown);
    }
}

TEST_F(ErrorsTest, DosLineNamesTheCauseOfAnAccessDeniedThenZeroThenTheDosError) {
    struct Case {
        std::uint16_t dosError, extended, code;
        std::string line3, line4;
    } cases[] = {
        {5, 32, 5, "ERROR CODE:5 ACCESS DENIED", "DOS ERROR :32 SHARING VIOLATION"},
        {5, 39, 5, "ERROR CODE:5 ACCESS DENIED", "DOS ERROR :39 DISK FULL"},
        {5, 39, 42, "ERROR CODE:42 INVALID KEY DECLARATION", "DOS ERROR :39 DISK FULL"},
        {5, 256, 5, "ERROR CODE:5 ACCESS DENIED", "DOS ERROR :5 NOT A REGULAR FILE"},
        {5, 5, 5, "ERROR CODE:5 ACCESS DENIED", "DOS ERROR :0 "},
        {0, 0, 36, "ERROR CODE:36 INVALID DATA FILE", "DOS ERROR :0 "},
        {6, 6, 38, "ERROR CODE:38 INVALID KEY FILE", "DOS ERROR :6 INVALID HANDLE"},
        {83, 31, 36, "ERROR CODE:36 INVALID DATA FILE", "DOS ERROR :83 UNKNOWN DOS ERROR"},
        {0, 0, 1013, "ERROR CODE:1013 ** INTERNAL ERROR **", "DOS ERROR :0 "},
        {0, 0, 68, "ERROR CODE:68 ** INTERNAL ERROR **", "DOS ERROR :0 "},
    };
    for (const auto& c : cases) {
        platform::setDosError(c.dosError, c.extended);
        const FatalReport report = buildFatalReport("X", c.code);
        EXPECT_EQ(report.lines[2], c.line3);
        EXPECT_EQ(report.lines[3], c.line4);
    }
}

TEST_F(ErrorsTest, RaiseFatalHandsTheReportToTheHookAndEndsWith255) {
    platform::resetDosErrorState();
    const FatalReport seen = reportOf([] { raiseFatal(subject::addKey, 38); });
    EXPECT_EQ(seen.lines[1], "ERROR IN ADDKEY ");
    EXPECT_EQ(seen.code, 38);

    setFatalHook(nullptr);  // the default hook
    try {
        raiseFatal("ERROR IN OPEN", 66);
        FAIL() << "raiseFatal returned";
    } catch (const platform::ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 255);
        EXPECT_NE(end.report.find("ERROR IN OPEN\r\nERROR CODE:66 INVALID FILE EXTENSION\r\n"), std::string::npos);
    }
}

TEST_F(ErrorsTest, DosFailureNamesTheFileWithTheExtendedError) {
    ASSERT_TRUE(registerOpenFile(42, "/HYMNALS/HYMNS1.DAT", nullptr, OpenFileKind::data));
    platform::setDosError(5, 32);
    const FatalReport report = reportOf([] { raiseDosFailure(42); });
    EXPECT_EQ(report.lines[1], "/HYMNALS/HYMNS1.DAT :32");
    EXPECT_EQ(report.lines[2], "ERROR CODE:5 ACCESS DENIED");
    EXPECT_EQ(report.lines[3], "DOS ERROR :32 SHARING VIOLATION");

    platform::setDosError(5, 39);
    const FatalReport full = reportOf([] { raiseDosFailure(42); });
    EXPECT_EQ(full.lines[1], "/HYMNALS/HYMNS1.DAT :39");
    EXPECT_EQ(full.lines[3], "DOS ERROR :39 DISK FULL");
}

}  // namespace
}  // namespace cantidex::files
