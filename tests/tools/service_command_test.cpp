// The service log through the real tool: service add, list, show, delete,
// import and export, sung, find's conditions on the log, and verify and
// repair of SERVICES.DAT.

#include <filesystem>

#include "planning/service_log.h"
#include "platform/dos_files.h"
#include "tool_run.h"
#include "tools/csv.h"
#include "tools/tool_support.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

// Two small hymnals. "Amazing Grace" is hymn 378 of the first and, as
// "Amazing Grace! How Sweet the Sound", hymn 92 of the second: one first
// line to one tune, one hymn. "O God, Our Help" and "Our God, Our Help" are
// two, though sung to one tune: their first lines differ.
const char* const firstHymnal =
    "TITLE,HYMNBOOK,TUNE,VERSEA\r\n"
    "Amazing Grace,378,NEW BRITAIN,Amazing grace! how sweet the sound\r\n"
    "Abide with Me,662,EVENTIDE,Abide with me; fast falls the eventide\r\n"
    "\"O God, Our Help in Ages Past\",680,ST. ANNE,O God our help in ages past\r\n"
    "\"Holy, Holy, Holy\",362,NICAEA,Holy holy holy Lord God Almighty\r\n";
const char* const secondHymnal =
    "TITLE,HYMNBOOK,TUNE,VERSEA\r\n"
    "Amazing Grace! How Sweet the Sound,92,NEW BRITAIN,\"Amazing grace! How sweet the sound,\"\r\n"
    "\"Our God, Our Help in Ages Past\",117,ST. ANNE,\"Our God, our help in ages past\"\r\n"
    "Crown Him with Many Crowns,234,DIADEMATA,Crown him with many crowns\r\n";

class ServiceCommandTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        writeWholeFile("first.csv", firstHymnal);
        writeWholeFile("second.csv", secondHymnal);
        ASSERT_EQ(tool({"import", "1", "first.csv"}).exitCode, 0);
        ASSERT_EQ(tool({"import", "2", "second.csv"}).exitCode, 0);
    }

    ToolRun tool(const std::vector<std::string>& arguments) {
        return runToolOnFolder(arguments, 120);
    }

    // Runs a command that must succeed, and gives its output.
    std::string ok(const std::vector<std::string>& arguments) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments.at(0) << " " << (arguments.size() > 1 ? arguments[1] : "") << ": " << run.err;
        return run.out;
    }

    std::string logBytes() { return platform::dosExists(folder.file("SERVICES.DAT")) ? readWholeFile("SERVICES.DAT") : "(none)"; }
};

TEST_F(ServiceCommandTest, AddedHymnsAreListedShownAndDeletedInTheOrderTheyWereSung) {
    EXPECT_EQ(ok({"service", "add", "2027-01-03", "--occasion", "Epiphany", "1:378@Entrance", "1:\"holy, holy, holy\"@Gradual"}),
              "added 2 hymns to 2027-01-03\n");
    // A later add to the same day goes on after its hymns, with its occasion.
    EXPECT_EQ(ok({"service", "add", "2027-01-03", "2:234@Recessional"}), "added 1 hymn to 2027-01-03\n");
    // An earlier day, added afterwards, is listed first: the key is by date.
    EXPECT_EQ(ok({"service", "add", "2026-12-25", "--occasion", "Christmas Day", "1:662"}), "added 1 hymn to 2026-12-25\n");
    EXPECT_EQ(ok({"service", "list"}),
              "2026-12-25\t1\tChristmas Day\t\t1\t662\tAbide with Me\n"
              "2027-01-03\t1\tEpiphany\tEntrance\t1\t378\tAmazing Grace\n"
              "2027-01-03\t2\tEpiphany\tGradual\t1\t362\tHoly, Holy, Holy\n"
              "2027-01-03\t3\tEpiphany\tRecessional\t2\t234\tCrown Him with Many Crowns\n");
    EXPECT_EQ(ok({"service", "show", "2027-01-03"}),
              "2027-01-03\tEpiphany\n"
              "1\tEntrance\t1\t378\tAmazing Grace\n"
              "2\tGradual\t1\t362\tHoly, Holy, Holy\n"
              "3\tRecessional\t2\t234\tCrown Him with Many Crowns\n");
    EXPECT_EQ(ok({"service", "list", "--from", "2027-01-01", "--to", "2027-01-03", "--format", "csv"}),
              "DATE,ORDER,OCCASION,PLACE,HYMNAL,HYMNBOOK,TITLE\r\n"
              "2027-01-03,1,Epiphany,Entrance,1,378,Amazing Grace\r\n"
              "2027-01-03,2,Epiphany,Gradual,1,362,\"Holy, Holy, Holy\"\r\n"
              "2027-01-03,3,Epiphany,Recessional,2,234,Crown Him with Many Crowns\r\n");
    EXPECT_EQ(ok({"service", "list", "--to", "2026-12-31", "--format", "json"}),
              "[\n  {\"DATE\": \"2026-12-25\", \"ORDER\": 1, \"OCCASION\": \"Christmas Day\", \"PLACE\": \"\", \"HYMNAL\": 1, "
              "\"HYMNBOOK\": \"662\", \"TITLE\": \"Abide with Me\"}\n]\n");

    // The second hymn out: the third becomes the second.
    EXPECT_EQ(ok({"service", "delete", "2027-01-03", "2"}), "deleted hymn 2 of 2027-01-03\n");
    EXPECT_EQ(ok({"service", "show", "2027-01-03"}),
              "2027-01-03\tEpiphany\n1\tEntrance\t1\t378\tAmazing Grace\n2\tRecessional\t2\t234\tCrown Him with Many Crowns\n");
    const ToolRun noSuchHymn = tool({"service", "delete", "2027-01-03", "3"});
    EXPECT_EQ(noSuchHymn.exitCode, 1);
    EXPECT_EQ(noSuchHymn.err, "cantidex-tool: the service of 2027-01-03 has no hymn 3\n");

    EXPECT_EQ(ok({"service", "delete", "2027-01-03"}), "deleted the service of 2027-01-03: 2 hymns\n");
    const ToolRun gone = tool({"service", "show", "2027-01-03"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "cantidex-tool: no service on 2027-01-03\n");
    EXPECT_EQ(ok({"service", "list", "--format", "csv"}),
              "DATE,ORDER,OCCASION,PLACE,HYMNAL,HYMNBOOK,TITLE\r\n2026-12-25,1,Christmas Day,,1,662,Abide with Me\r\n");
    EXPECT_EQ(ok({"verify", "services"}), "0 problems\n");
}

TEST_F(ServiceCommandTest, AHymnThatNoHymnalHoldsRefusesTheWholeAddAndNothingIsWritten) {
    const struct {
        std::string hymn, named;
    } cases[] = {
        {"1:999", "1:999"},                          // no such number
        {"1:\"Crown Him with Many Crowns\"", "1:\"Crown Him with Many Crowns\""},  // another hymnal's title
        {"2:\"378\"", "2:\"378\""},                  // quoted: a title only, never a number
        {"3:1@Entrance", "3:1@Entrance"},            // a hymnal with no file
    };
    for (const bool logFirst : {false, true}) {
        if (logFirst) ok({"service", "add", "2027-01-03", "1:662"});
        const std::string before = logBytes();
        for (const auto& c : cases) {
            const ToolRun run = tool({"service", "add", "2027-01-03", "1:378", c.hymn});
            EXPECT_EQ(run.exitCode, 2) << c.hymn;
            EXPECT_EQ(run.err, "cantidex-tool: no hymnal holds " + c.named + "\ncantidex-tool: nothing added\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(logBytes(), before) << c.hymn;
        }
        EXPECT_FALSE(platform::dosExists(folder.file("HYMNS3.DAT")));
    }
    EXPECT_EQ(ok({"service", "list"}), "2027-01-03\t1\tSecond Sunday after Christmas\t\t1\t662\tAbide with Me\n");
}

// Without --occasion a day takes its name in the church calendar, unless
// it has an occasion in the log already; a name longer than OCCASION takes
// its ordinal as a numeral.
TEST_F(ServiceCommandTest, AnAddWithoutAnOccasionTakesTheDaysNameInTheCalendar) {
    ok({"service", "add", "2027-01-03", "1:378@Entrance"});
    EXPECT_EQ(ok({"service", "show", "2027-01-03"}), "2027-01-03\tSecond Sunday after Christmas\n1\tEntrance\t1\t378\tAmazing Grace\n");
    // One given names the whole service; a later add without one keeps it.
    ok({"service", "add", "2027-01-03", "--occasion", "Lessons and Carols", "1:662"});
    ok({"service", "add", "2027-01-03", "1:680"});
    EXPECT_EQ(ok({"service", "list", "--format", "csv"}),
              "DATE,ORDER,OCCASION,PLACE,HYMNAL,HYMNBOOK,TITLE\r\n"
              "2027-01-03,1,Lessons and Carols,Entrance,1,378,Amazing Grace\r\n"
              "2027-01-03,2,Lessons and Carols,,1,662,Abide with Me\r\n"
              "2027-01-03,3,Lessons and Carols,,1,680,\"O God, Our Help in Ages Past\"\r\n");
    // A day logged without an occasion (imported so) takes the calendar's
    // name for all its hymns at the next add.
    writeWholeFile("blank.csv", "DATE,HYMNAL,TITLE,HYMNBOOK\r\n2027-03-28,1,Abide with Me,662\r\n");
    ok({"service", "import", "blank.csv"});
    EXPECT_EQ(ok({"service", "show", "2027-03-28"}), "2027-03-28\n1\t\t1\t662\tAbide with Me\n");
    ok({"service", "add", "2027-03-28", "1:362"});
    EXPECT_EQ(ok({"service", "show", "2027-03-28"}),
              "2027-03-28\tEaster Day\n1\t\t1\t662\tAbide with Me\n2\t\t1\t362\tHoly, Holy, Holy\n");
    // A weekday, named after the Sunday before it, in the 50 characters of OCCASION.
    ok({"service", "add", "2027-10-11", "1:378"});
    EXPECT_EQ(ok({"service", "show", "2027-10-11"}).substr(0, 56), "2027-10-11\tMonday after the 21st Sunday after Pentecost\n");
    EXPECT_EQ(ok({"verify", "services"}), "0 problems\n");
}

TEST_F(ServiceCommandTest, WrongWordsAreRefusedBeforeAnythingIsOpened) {
    const struct {
        std::vector<std::string> words;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"service"}, 2, "service takes add, list, show, delete, import or export"},
        {{"service", "add", "2027-02-30", "1:1"}, 2, "the date \"2027-02-30\" is not a day such as 2027-01-03"},
        {{"service", "add", "2027-02-03"}, 2, "service add takes a date and at least one hymn"},
        {{"service", "add", "2027-02-03", "8:1"}, 2, "the hymnal number must be 1 to 7, not \"8\""},
        {{"service", "add", "2027-02-03", "1:\"open"}, 2, "is not N:NUMBER or N:\"TITLE\""},
        {{"service", "add", "2027-02-03", "1:5@"}, 2, "is not N:NUMBER or N:\"TITLE\""},
        {{"service", "add", "2027-02-03", "1:5@" + std::string(31, 'p')}, 2, "PLACE has 31 characters, more than 30"},
        {{"service", "list", "--format", "xml"}, 2, "service list --format is text, csv or json"},
        {{"service", "delete", "2027-01-03", "0"}, 2, "a hymn's number in its service is 1 to 999, not \"0\""},
        {{"sung", "--hymnal", "9"}, 2, "the hymnal number must be 1 to 7"},
        {{"find", "--not-sung-since", "yesterday"}, 2, "--not-sung-since \"yesterday\" is not a day such as 2027-01-03"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"--dir", folder.file("never")};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const ToolRun run = runTool(words);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("never"))) << c.message;
    }
    // Reading a log that is not there: an empty log, and nothing made.
    EXPECT_EQ(ok({"service", "list"}), "");
    EXPECT_EQ(ok({"service", "export"}), "DATE,ORDER,OCCASION,PLACE,HYMNAL,HYMNBOOK,TITLE\r\n");
    EXPECT_EQ(runTool({"--dir", folder.file("never"), "service", "list"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("never")));
    EXPECT_FALSE(platform::dosExists(folder.file("SERVICES.DAT")));
}

TEST_F(ServiceCommandTest, AnExportedLogImportsAsTheSameLogAndABadFileImportsNothing) {
    ok({"service", "add", "2027-01-03", "--occasion", "The Epiphany, \"of our Lord\"", "1:378@Entrance", "2:92@Gradual"});
    ok({"service", "add", "2027-01-10", "1:680@Offertory"});
    ok({"service", "export", "log.csv"});
    const std::string exported = readWholeFile("log.csv");
    EXPECT_EQ(exported, ok({"service", "list", "--format", "csv"}));

    // Into a folder without hymnals: the log keeps what was sung, as it was.
    const std::string other = folder.file("other");
    std::filesystem::create_directory(other);
    const ToolRun imported = runTool({"--dir", other, "service", "import", folder.file("log.csv")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported 3\n");
    EXPECT_EQ(runTool({"--dir", other, "service", "export"}).out, exported);
    EXPECT_EQ(runTool({"--dir", other, "verify", "services"}).out, "0 problems\n");

    // A blank ORDER goes after the day's last hymn, in the log or the file.
    writeWholeFile("more.csv", "date,hymnal,title,place\r\n2027-01-03,1,Abide with Me,Recessional\r\n2027-01-17,1,Abide with Me,\r\n");
    EXPECT_EQ(ok({"service", "import", "more.csv"}), "imported 2\n");
    EXPECT_EQ(ok({"service", "show", "2027-01-03"}).substr(0, 11), "2027-01-03\t");
    EXPECT_NE(ok({"service", "show", "2027-01-03"}).find("\n3\tRecessional\t1\t\tAbide with Me\n"), std::string::npos);

    const struct {
        std::string csv, problem;
    } bad[] = {
        {"DATE,HYMNAL,TITLE,TUNE\r\n", "line 1: \"TUNE\" is not a column of the service log"},
        {"DATE,TITLE\r\n2027-01-03,A\r\n", "line 1: no HYMNAL column"},
        {"DATE,HYMNAL,TITLE\r\n2027-01-24,1,A\r\n2027-02-30,1,B\r\n", "line 3: DATE \"2027-02-30\" is not a day (YYYY-MM-DD)"},
        {"DATE,HYMNAL,TITLE\r\n2027-01-24,9,A\r\n", "line 2: HYMNAL 9 is not 1 to 7"},
        {"DATE,HYMNAL,TITLE\r\n2027-01-24,one,A\r\n", "line 2: HYMNAL \"one\" is not a number"},
        {"DATE,HYMNAL,TITLE\r\n2027-01-24,1,\r\n", "line 2: TITLE is empty"},
        {"DATE,HYMNAL,TITLE\r\n2027-01-24,1\r\n", "line 2: 2 fields, the header names 3"},
        {"DATE,HYMNAL,TITLE,PLACE\r\n2027-01-24,1,A," + std::string(31, 'p') + "\r\n", "line 2: PLACE has 31 characters, more than 30"},
        {"DATE,ORDER,HYMNAL,TITLE\r\n2027-01-24,1,1,A\r\n2027-01-24,1,1,B\r\n", "line 3: 2027-01-24 hymn 1 is on line 2 too"},
        {"DATE,ORDER,HYMNAL,TITLE\r\n2027-01-24,1,1,A\r\n2027-01-10,1,1,B\r\n", "line 3: 2027-01-10 hymn 1 is in the log already"},
        {"DATE,HYMNAL,TITLE\r\n2027-01-24,1,\"A\r\n", "line 2: a quoted field is not closed"},
    };
    const std::string before = logBytes();
    for (const auto& c : bad) {
        writeWholeFile("bad.csv", c.csv);
        const ToolRun run = tool({"service", "import", "bad.csv"});
        EXPECT_EQ(run.exitCode, 1) << c.problem;
        EXPECT_NE(run.err.find("bad.csv: " + c.problem + "\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing imported"), std::string::npos) << run.err;
        EXPECT_EQ(logBytes(), before) << c.problem;
    }
    // The export is never written over the log's own files.
    for (const char* own : {"SERVICES.DAT", "services.k01", "SERVICES.JNL"}) {
        const ToolRun refused = tool({"service", "export", folder.file(own)});
        EXPECT_EQ(refused.exitCode, 2) << own;
    }
    EXPECT_EQ(logBytes(), before);
}

TEST_F(ServiceCommandTest, SungCountsTheSameHymnInAnotherHymnalUnderAnotherTitle) {
    ok({"service", "add", "2027-01-03", "1:\"Amazing Grace\"", "1:680"});
    ok({"service", "add", "2027-02-14", "2:92", "2:117"});
    ok({"service", "add", "2027-03-07", "1:362"});
    EXPECT_EQ(ok({"sung", "amazing"}),
              "1\t378\tAmazing Grace\t2\t2027-02-14, 2027-01-03\n"
              "2\t92\tAmazing Grace! How Sweet the Sound\t2\t2027-02-14, 2027-01-03\n");
    // Two hymns to one tune with other first lines are two hymns.
    EXPECT_EQ(ok({"sung", "help", "ages"}),
              "1\t680\tO God, Our Help in Ages Past\t1\t2027-01-03\n"
              "2\t117\tOur God, Our Help in Ages Past\t1\t2027-02-14\n");
    EXPECT_EQ(ok({"sung", "--hymnal", "2", "--title", "crown"}), "2\t234\tCrown Him with Many Crowns\t0\n");
    EXPECT_EQ(tool({"sung", "zebra"}).exitCode, 1);

    // Not sung since February: neither hymnal's Amazing Grace, sung then
    // from the second; the hymns never sung are there.
    const auto titles = [&](const std::vector<std::string>& words) {
        std::vector<std::string> all{"find"};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<std::string> found;
        for (const auto& line : linesOf(tool(all).out)) {
            const auto title = line.find('\t', line.find('\t') + 1) + 1;
            found.push_back(line.substr(title, line.find('\t', title) - title));
        }
        return found;
    };
    EXPECT_EQ(titles({"--not-sung-since", "2027-02-01"}),
              (std::vector<std::string>{"Abide with Me", "Crown Him with Many Crowns", "O God, Our Help in Ages Past"}));
    EXPECT_EQ(titles({"--sung-since", "2027-02-14", "--hymnal", "1"}), (std::vector<std::string>{"Amazing Grace", "Holy, Holy, Holy"}));
    EXPECT_EQ(titles({"grace", "--not-sung-since", "2027-02-15"}),
              (std::vector<std::string>{"Amazing Grace", "Amazing Grace! How Sweet the Sound"}));
    const CsvParse csv = parseCsv(ok({"find", "amazing", "--format", "csv"}));
    ASSERT_EQ(csv.rows.size(), 3u);
    EXPECT_EQ(csv.rows[0].fields.back(), "LAST_SUNG");
    EXPECT_EQ(csv.rows[1].fields.back(), "2027-02-14");
    EXPECT_EQ(csv.rows[2].fields.back(), "2027-02-14");
}

TEST_F(ServiceCommandTest, VerifyChecksTheLogBesideTheHymnalsAndRepairPutsItRight) {
    // No log: verify checks the hymnals only, and says nothing of one.
    EXPECT_EQ(tool({"verify", "1", "2"}).out, "0 problems\n");
    EXPECT_EQ(tool({"verify", "services"}).out, "SERVICES: SERVICES.DAT is missing\n1 problem\n");
    ok({"service", "add", "2027-01-03", "1:378", "1:662", "2:92"});
    // The key file taken away: verify with no numbers names it among the
    // hymnals' problems (3 to 7 have no files).
    std::filesystem::remove(folder.file("SERVICES.K01"));
    const ToolRun damaged = tool({"verify"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("SERVICES: SERVICES.K01: "), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("6 problems\n"), std::string::npos) << damaged.out;
    const ToolRun repaired = tool({"repair", "services"});
    ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_EQ(repaired.out, "repaired services: 3 slots, 3 live, 0 deleted; header sound; deleted chain sound; key rebuilt: 3 entries\n");
    EXPECT_EQ(tool({"verify", "services", "1"}).out, "0 problems\n");
    EXPECT_EQ(linesOf(ok({"service", "list"})).size(), 3u);
}

TEST_F(ServiceCommandTest, TheLogIsReadBesideAWriterThatHoldsItAndASecondWriterIsRefused) {
    ok({"service", "add", "2027-01-03", "1:378@Entrance"});
    const std::string listed = ok({"service", "list"});
    // This process holds the log open for changes, as a running tool would.
    ToolHymnal writer(planning::serviceLogDeclaration(), std::string(planning::serviceLogName));
    ASSERT_TRUE(writer.openAsAtStart());
    EXPECT_EQ(ok({"service", "list"}), listed);
    EXPECT_EQ(ok({"service", "show", "2027-01-03"}), "2027-01-03\tSecond Sunday after Christmas\n1\tEntrance\t1\t378\tAmazing Grace\n");
    EXPECT_EQ(ok({"sung", "--title", "amazing", "--hymnal", "1"}), "1\t378\tAmazing Grace\t1\t2027-01-03\n");
    EXPECT_EQ(ok({"verify", "services"}), "0 problems\n");
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"service", "add", "2027-01-03", "1:662"}, {"service", "delete", "2027-01-03"}}) {
        const ToolRun refused = tool(change);
        EXPECT_EQ(refused.exitCode, 1) << change[1];
        EXPECT_EQ(refused.err, "cantidex-tool: SERVICES is in use by another Cantidex\n");
    }
    files::CLOSE(writer.file);
    EXPECT_EQ(ok({"service", "list"}), listed);
}

}  // namespace
}  // namespace cantidex::tool
