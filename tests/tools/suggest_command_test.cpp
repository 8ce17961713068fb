// cantidex-tool suggest through the real tool: hymns ranked for a day by
// its readings, season and occasion, those sung lately after the others;
// the readings found in a lectionary file; the formats; wrong uses.

#include <filesystem>

#include "tool_run.h"
#include "tools/csv.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::writeWholeFile;

// 2027-03-07 is the Fourth Sunday in Lent. Each hymn of the first hymnal
// shares one thing with a day whose reading is JOH 3:16: a verse, a chapter
// of it, the season, the book only, nothing. "Sung Lately" shares a verse
// but was sung the week before, from the second hymnal under another title
// (the same first line to the same tune: one hymn).
const char* const firstHymnal =
    "TITLE,HYMNBOOK,BIBLE,CHURCHYR,SUBJECT,TUNE,METER,VERSEA\r\n"
    "Book Only,4,JOH 10:11,,,TUNE D,LM,line d\r\n"
    "Chapter Shared,2,JOH 3:1-8,,,TUNE B,SM,line b\r\n"
    "Nothing Shared,5,GEN 1,Christmas,Creation,TUNE E,CM,line e\r\n"
    "Season Alone,3,,Lenten,,TUNE C,CM,line c\r\n"
    "Sung Lately,6,JOH 3:16,,,TUNE F,87.87,For God so loved\r\n"
    "Verse Shared,1,JOH 3:16-17,,,TUNE A,CM,line a\r\n"
    "Baptized in Water,7,,,Baptism; Holy Communion,TUNE G,LM,line g\r\n";
const char* const secondHymnal =
    "TITLE,HYMNBOOK,TUNE,VERSEA\r\n"
    "God So Loved the World,60,TUNE F,For God so loved\r\n";

class SuggestCommandTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        writeWholeFile("first.csv", firstHymnal);
        writeWholeFile("second.csv", secondHymnal);
        ASSERT_EQ(tool({"import", "1", "first.csv"}).exitCode, 0);
        ASSERT_EQ(tool({"import", "2", "second.csv"}).exitCode, 0);
        ASSERT_EQ(tool({"service", "add", "2027-02-28", "2:60"}).exitCode, 0);
        // Sung ten weeks before: not lately, but its day is LAST_SUNG.
        ASSERT_EQ(tool({"service", "add", "2026-12-27", "1:3"}).exitCode, 0);
    }

    ToolRun tool(const std::vector<std::string>& arguments) {
        return runToolOnFolder(arguments, 120);
    }

    std::string ok(const std::vector<std::string>& arguments) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    // The titles of the text lines, in their order.
    std::vector<std::string> titles(const std::string& out) {
        std::vector<std::string> found;
        for (const auto& line : linesOf(out)) {
            const auto title = line.find('\t', line.find('\t') + 1) + 1;
            found.push_back(line.substr(title, line.find('\t', title) - title));
        }
        return found;
    }
};

TEST_F(SuggestCommandTest, AVerseOutranksAChapterTheSeasonAndTheBookAndAHymnSungLatelyComesLastWithItsDay) {
    EXPECT_EQ(ok({"suggest", "2027-03-07", "--readings", "Jn 3:16"}),
              "1\t1\tVerse Shared\tTUNE A\tCM\tJOH 3:16-17 verse\n"
              "1\t2\tChapter Shared\tTUNE B\tSM\tJOH 3:1-8 chapter\n"
              "1\t3\tSeason Alone\tTUNE C\tCM\tLent season\n"
              "1\t4\tBook Only\tTUNE D\tLM\tJOH 10:11 book\n"
              "1\t6\tSung Lately\tTUNE F\t87.87\tJOH 3:16 verse; sung 2027-02-28\n");
    // With no recent weeks, the hymn sung last week ranks by its verse.
    EXPECT_EQ(titles(ok({"suggest", "2027-03-07", "--readings", "JOH 3:16", "--weeks", "0"})),
              (std::vector<std::string>{"Sung Lately", "Verse Shared", "Chapter Shared", "Season Alone", "Book Only"}));
    // A week later it is still within eight weeks, and within one; two
    // weeks later it is not within one.
    EXPECT_EQ(titles(ok({"suggest", "2027-03-07", "--readings", "JOH 3:16", "--weeks", "1"})).back(), "Sung Lately");
    EXPECT_EQ(titles(ok({"suggest", "2027-03-14", "--readings", "JOH 3:16", "--weeks", "1"})).front(), "Sung Lately");
    // Each reading counts: a verse of one and the book of the other
    // outrank a chapter of one and the book of the other.
    EXPECT_EQ(titles(ok({"suggest", "2027-03-07", "--readings", "JOH 3:5; JOH 10:11", "--weeks", "0"})),
              (std::vector<std::string>{"Book Only", "Chapter Shared", "Sung Lately", "Verse Shared", "Season Alone"}));
    // Without readings, the season alone ranks; outside Lent nothing fits.
    EXPECT_EQ(ok({"suggest", "2027-03-07"}), "1\t3\tSeason Alone\tTUNE C\tCM\tLent season\n");
    const ToolRun none = tool({"suggest", "2027-08-01"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "cantidex-tool: no hymns suggested\n");
}

TEST_F(SuggestCommandTest, TheOccasionIsTheCalendarsNameOrTheLoggedServicesAndItsWordsMeetTheSubject) {
    // The Baptism of Christ, by the calendar.
    EXPECT_EQ(ok({"suggest", "2027-01-10"}), "1\t7\tBaptized in Water\tTUNE G\tLM\toccasion: baptism\n");
    // A logged service names its own occasion: communion.
    ASSERT_EQ(tool({"service", "add", "2027-08-01", "--occasion", "Holy Communion", "1:5"}).exitCode, 0);
    EXPECT_EQ(ok({"suggest", "2027-08-01"}), "1\t7\tBaptized in Water\tTUNE G\tLM\toccasion: holy, communion\n");
}

TEST_F(SuggestCommandTest, ALectionaryGivesTheReadingsOfTheDayByItsDateOrByItsName) {
    // The dated row of 2026 is that day's only; the row without a date is
    // found by the day's name, letter case and punctuation set aside.
    writeWholeFile("lectionary.csv",
                   "DATE,OCCASION,READINGS,COLOUR\r\n"
                   "2026-03-15,Fourth Sunday in Lent,GEN 1,violet\r\n"
                   ",\"fourth sunday in LENT!\",John 10:11,violet\r\n"
                   "2027-03-07,,\"John 3:1-8; Ps 23\",rose\r\n");
    EXPECT_EQ(titles(ok({"suggest", "2027-03-07", "--lectionary", "lectionary.csv", "--weeks", "0"})),
              (std::vector<std::string>{"Chapter Shared", "Sung Lately", "Verse Shared", "Season Alone", "Book Only"}));
    EXPECT_EQ(linesOf(ok({"suggest", "2028-03-26", "--lectionary", "lectionary.csv", "--hymnal", "1"})).front(),
              "1\t4\tBook Only\tTUNE D\tLM\tJOH 10:11 verse");
    // A day the lectionary lacks is said, and ranked by its season.
    const ToolRun missing = tool({"suggest", "2027-03-14", "--lectionary", "lectionary.csv"});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(missing.out, "1\t3\tSeason Alone\tTUNE C\tCM\tLent season\n");
    EXPECT_NE(missing.err.find("lectionary.csv has no readings for 2027-03-14 (Fifth Sunday in Lent)"), std::string::npos) << missing.err;
    // A reference it cannot read is warned of; the others count.
    writeWholeFile("partly.csv", "OCCASION,READINGS\r\nFourth Sunday in Lent,\"Jn 3:16; Hezekiah 4:1\"\r\n");
    const ToolRun partly = tool({"suggest", "2027-03-07", "--lectionary", "partly.csv", "--weeks", "0"});
    EXPECT_EQ(partly.exitCode, 0) << partly.err;
    EXPECT_EQ(titles(partly.out).front(), "Sung Lately");
    EXPECT_NE(partly.err.find("partly.csv: line 2: warning: READINGS \"Hezekiah 4:1\" cannot be read"), std::string::npos) << partly.err;
}

TEST_F(SuggestCommandTest, ALectionaryThatCannotBeUsedIsNamedWithItsLinesAndNothingIsSuggested) {
    const struct {
        std::string csv, problem;
    } bad[] = {
        {"DATE,OCCASION\r\n2027-03-07,Lent\r\n", "line 1: no READINGS column"},
        {"SUNDAY,READINGS\r\nLent 4,JOH 3\r\n", "line 1: no DATE or OCCASION column"},
        {"DATE,READINGS,DATE\r\n", "line 1: a column is named twice"},
        {"DATE,READINGS\r\n2027-03-07,JOH 3\r\n7 March 2027,JOH 3\r\n", "line 3: DATE \"7 March 2027\" is not a day (YYYY-MM-DD)"},
        {"DATE,READINGS\r\n2027-03-07\r\n", "line 2: 1 field, the header names 2"},
        {"DATE,READINGS\r\n2027-03-07,\"JOH 3\r\n", "line 2: a quoted field is not closed"},
        {"", "line 1: no header row"},
    };
    for (const auto& c : bad) {
        writeWholeFile("bad.csv", c.csv);
        const ToolRun run = tool({"suggest", "2027-03-07", "--lectionary", "bad.csv"});
        EXPECT_EQ(run.exitCode, 1) << c.problem;
        EXPECT_EQ(run.out, "") << c.problem;
        EXPECT_NE(run.err.find("bad.csv: " + c.problem + "\n"), std::string::npos) << run.err;
    }
    const ToolRun absent = tool({"suggest", "2027-03-07", "--lectionary", "absent.csv"});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.err, "cantidex-tool: absent.csv: No such file or directory\n");
}

TEST_F(SuggestCommandTest, CsvAndJsonGiveEveryFieldWithLastSungScoreAndWhyBestFirst) {
    const CsvParse csv = parseCsv(ok({"suggest", "2027-03-07", "--readings", "JOH 3:16", "--format", "csv"}));
    ASSERT_FALSE(csv.problem) << *csv.problem;
    ASSERT_EQ(csv.rows.size(), 6u);
    EXPECT_EQ(csv.rows[0].fields,
              (std::vector<std::string>{"HYMNAL", "RECORD", "TITLE", "AUTHOR", "COMPOSER", "HYMNBOOK", "SUBJECT", "CHURCHYR", "FORMAT",
                                        "BIBLE", "STYLE", "METER", "TUNE", "VERSEA", "VERSEB", "LAST_SUNG", "SCORE", "WHY"}));
    const auto row = [&](std::size_t r) {
        const auto& f = csv.rows[r].fields;
        return std::vector<std::string>{f[2], f[15], f[16], f[17]};
    };
    EXPECT_EQ(row(1), (std::vector<std::string>{"Verse Shared", "", "10", "JOH 3:16-17 verse"}));
    EXPECT_EQ(row(3), (std::vector<std::string>{"Season Alone", "2026-12-27", "4", "Lent season"}));
    EXPECT_EQ(row(5), (std::vector<std::string>{"Sung Lately", "2027-02-28", "10", "JOH 3:16 verse; sung 2027-02-28"}));
    EXPECT_EQ(ok({"suggest", "2027-03-07", "--format", "json"}),
              "[\n  {\"HYMNAL\": 1, \"RECORD\": 4, \"TITLE\": \"Season Alone\", \"AUTHOR\": \"\", \"COMPOSER\": \"\", \"HYMNBOOK\": \"3\", "
              "\"SUBJECT\": \"\", \"CHURCHYR\": \"Lenten\", \"FORMAT\": \"\", \"BIBLE\": \"\", \"STYLE\": \"\", \"METER\": \"CM\", "
              "\"TUNE\": \"TUNE C\", \"VERSEA\": \"line c\", \"VERSEB\": \"\", \"LAST_SUNG\": \"2026-12-27\", \"SCORE\": 4, "
              "\"WHY\": \"Lent season\"}\n]\n");
    // The second hymnal alone has nothing for the day.
    EXPECT_EQ(tool({"suggest", "2027-03-07", "--readings", "JOH 3:16", "--hymnal", "2"}).exitCode, 1);
}

TEST_F(SuggestCommandTest, WrongUsesAreRefusedBeforeTheFolderIsMade) {
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"suggest"}, "suggest needs a date YYYY-MM-DD"},
        {{"suggest", "2027-02-30"}, "the date \"2027-02-30\" is not a day such as 2027-01-03"},
        {{"suggest", "2027-03-07", "2027-03-14"}, "suggest takes one date"},
        {{"suggest", "2027-03-07", "--readings", "Hezekiah 4"}, "--readings \"Hezekiah 4\" is not a list of scripture references"},
        {{"suggest", "2027-03-07", "--readings", "JOH 3", "--readings", "PSA 23"}, "suggest takes one --readings"},
        {{"suggest", "2027-03-07", "--readings", "JOH 3", "--lectionary", "l.csv"}, "suggest takes --readings or --lectionary, not both"},
        {{"suggest", "2027-03-07", "--weeks", "-1"}, "--weeks takes a number of weeks from 0 to 1000, not \"-1\""},
        {{"suggest", "2027-03-07", "--weeks", "eight"}, "--weeks takes a number of weeks from 0 to 1000, not \"eight\""},
        {{"suggest", "2027-03-07", "--weeks", "1001"}, "--weeks takes a number of weeks from 0 to 1000"},
        {{"suggest", "2027-03-07", "--format", "xml"}, "suggest --format is text, csv or json, not \"xml\""},
        {{"suggest", "2027-03-07", "--hymnal", "8"}, "the hymnal number must be 1 to 7"},
        {{"suggest", "2027-03-07", "--season", "lent"}, "suggest does not take \"--season\""},
        {{"suggest", "2027-03-07", "--lectionary"}, "suggest --lectionary needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"--dir", folder.file("never")};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ToolRun run = runTool(words);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_FALSE(std::filesystem::exists(folder.file("never"))) << c.message;
    }
    // A right use on a folder that is not there reads nothing and makes nothing.
    EXPECT_EQ(runTool({"--dir", folder.file("never"), "suggest", "2027-03-07"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("never")));
}

}  // namespace
}  // namespace cantidex::tool
