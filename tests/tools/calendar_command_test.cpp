// cantidex-tool calendar: the church year of a year or of one day through
// the real tool, and its wrong uses.

#include <sys/stat.h>

#include <filesystem>

#include "planning/church_calendar.h"
#include "tool_run.h"

namespace cantidex::tool {
namespace {

using CalendarCommandTest = ToolTest;

TEST_F(CalendarCommandTest, AYearGivesItsSundaysAndFeastsOneLineEachInDateOrder) {
    const ToolRun run = runTool({"calendar", "2027"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = linesOf(run.out);
    // 52 Sundays, and the Epiphany, Ash Wednesday, Maundy Thursday, Good
    // Friday, Ascension Day, All Saints' Day and Christmas Day on weekdays.
    ASSERT_EQ(lines.size(), 59u);
    EXPECT_EQ(lines.front(), "2027-01-03\tSecond Sunday after Christmas\tChristmas");
    EXPECT_EQ(lines[16], "2027-03-28\tEaster Day\tEaster");
    EXPECT_EQ(lines.back(), "2027-12-26\tFirst Sunday after Christmas\tChristmas");
    std::string expected;
    for (const auto& day : planning::churchYearDays(2027))
        expected += planning::isoDate(day.date) + "\t" + day.name + "\t" + std::string(planning::seasonName(day.season)) + "\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(CalendarCommandTest, ADateGivesThatDaysLine) {
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"calendar", "--date", "2027-03-31"}, "2027-03-31\tWednesday after Easter Day\tEaster"},
        {{"calendar", "--date=2027-05-06"}, "2027-05-06\tAscension Day\tAscension"},
        {{"calendar", "--date", "2027-12-24"}, "2027-12-24\tFriday after the Fourth Sunday of Advent\tAdvent"},
        {{"calendar", "--date", "2027-12-25"}, "2027-12-25\tChristmas Day\tChristmas"},
        {{"calendar", "--date", "9999-12-31"}, "9999-12-31\tFriday after the First Sunday after Christmas\tChristmas"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.line) + "\n");
    }
}

TEST_F(CalendarCommandTest, AYearOrDateOutsideTheCalendarIsRefusedInOneLine) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"calendar", "1582"}, "calendar takes a year from 1583 to 9999, not \"1582\""},
        {{"calendar", "10000"}, "calendar takes a year from 1583 to 9999, not \"10000\""},
        {{"calendar", "-2027"}, "calendar takes a year from 1583 to 9999, not \"-2027\""},
        {{"calendar", "twenty"}, "calendar takes a year from 1583 to 9999, not \"twenty\""},
        {{"calendar", "2027x"}, "calendar takes a year from 1583 to 9999, not \"2027x\""},
        {{"calendar", "--date", "2027-02-29"},
         "calendar --date takes a date YYYY-MM-DD from 1583-01-01 to 9999-12-31, not \"2027-02-29\""},
        {{"calendar", "--date", "1582-12-31"},
         "calendar --date takes a date YYYY-MM-DD from 1583-01-01 to 9999-12-31, not \"1582-12-31\""},
        {{"calendar", "--date", "3/28/2027"},
         "calendar --date takes a date YYYY-MM-DD from 1583-01-01 to 9999-12-31, not \"3/28/2027\""},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err, "cantidex-tool: " + std::string(c.message) + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CalendarCommandTest, AWrongUseIsNamedWithTheUsageAndMakesNoFolder) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"calendar"}, "calendar needs a year or --date DATE"},
        {{"calendar", "2027", "2028"}, "calendar takes one year"},
        {{"calendar", "2027", "--date", "2027-01-01"}, "calendar takes a year or --date, not both"},
        {{"calendar", "--date", "2027-01-01", "--date", "2027-01-02"}, "calendar takes one --date"},
        {{"calendar", "--date"}, "calendar --date needs a value"},
        {{"calendar", "--year", "2027"}, "calendar does not take \"--year\""},
        {{"calendar", "1500", "1600"}, "calendar takes a year from 1583 to 9999, not \"1500\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--dir", "hymnals"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cantidex-tool: " + std::string(c.message));
        EXPECT_FALSE(std::filesystem::exists("hymnals")) << c.message;
    }
    // The usage follows a wrong use of the words, and names the command.
    const ToolRun run = runTool({"calendar"});
    EXPECT_NE(run.err.find("calendar YEAR | --date DATE"), std::string::npos) << run.err;
}

TEST_F(CalendarCommandTest, TheCalendarOpensAndMakesNoFile) {
    ASSERT_EQ(mkdir("hymnals", 0755), 0);
    const ToolRun run = runTool({"--dir", "hymnals", "calendar", "2024"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("2024-03-31\tEaster Day\tEaster\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty("hymnals"));
}

}  // namespace
}  // namespace cantidex::tool
