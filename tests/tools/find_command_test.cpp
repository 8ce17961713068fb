// cantidex-tool find: the hymns of the seven hymnals that meet every
// condition, as text, CSV and JSON, and its exit codes.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "find_index_support.h"
#include "platform/dos_files.h"

namespace cantidex::tool {
namespace {

// Column n (from 0) of a line of tab-separated columns.
std::string columnOf(const std::string& line, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) start = line.find('\t', start) + 1;
    return line.substr(start, line.find('\t', start) - start);
}

TEST_F(FindIndexTest, FindGivesEachHymnOnALineInTitleOrderThenHymnal) {
    importSample(1);
    importSample(3, 101);
    const ToolRun grace = tool({"find", "grace"});
    ASSERT_EQ(grace.exitCode, 0) << grace.err;
    EXPECT_EQ(grace.out,
              "1\t5\tAmazing Grace\n"
              "3\t105\tAmazing Grace\n"
              "1\t7\tCome, Thou Fount of Every Blessing\tVERSEB: tune my heart to sing thy grace;\n"
              "3\t107\tCome, Thou Fount of Every Blessing\tVERSEB: tune my heart to sing thy grace;\n");

    // Every condition must hold; the fields they met are named.
    const ToolRun christmas = tool({"find", "--scripture", "LUK 2", "--season", "christmas", "--hymnal", "1"});
    ASSERT_EQ(christmas.exitCode, 0) << christmas.err;
    EXPECT_EQ(christmas.out,
              "1\t48\tAngels We Have Heard on High\tCHURCHYR: Christmas; BIBLE: LUK 2:13\n"
              "1\t50\tGood Christian Friends, Rejoice\tCHURCHYR: Christmas; BIBLE: LUK 2:10\n"
              "1\t22\tHark! the Herald Angels Sing\tCHURCHYR: Christmas; BIBLE: LUK 2:14\n"
              "1\t20\tO Come, All Ye Faithful\tCHURCHYR: Christmas; BIBLE: LUK 2:15\n"
              "1\t21\tSilent Night, Holy Night\tCHURCHYR: Christmas; BIBLE: LUK 2:7\n");

    const ToolRun watts = tool({"find", "--author", "watts", "--meter", "LM", "--hymnal", "3"});
    EXPECT_EQ(watts.out,
              "3\t117\tJesus Shall Reign\tAUTHOR: Isaac Watts; METER: L.M.\n"
              "3\t118\tWhen I Survey the Wondrous Cross\tAUTHOR: Isaac Watts; METER: L.M.\n");
}

TEST_F(FindIndexTest, FindMatchesWithoutCaseAndAccentsAndReadsMetersAndScriptureAsTheyMean) {
    importSample(1);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> titles;
    } cases[] = {
        {{"cruger"}, {"Ah, Holy Jesus", "Now Thank We All Our God"}},
        {{"CRÜGER"}, {"Ah, Holy Jesus", "Now Thank We All Our God"}},
        {{"--composer", "Gläser"}, {"O for a Thousand Tongues to Sing"}},
        {{"--composer", "glaser"}, {"O for a Thousand Tongues to Sing"}},
        {{"--meter", "87.87 D"}, {"Come, Thou Fount of Every Blessing", "Joyful, Joyful, We Adore Thee",
                                   "Love Divine, All Loves Excelling", "Savior, Like a Shepherd Lead Us",
                                   "What a Friend We Have in Jesus"}},
        {{"--meter", "8.7.8.7.8.7.8.7", "--tune", "hyfrydol"}, {"Love Divine, All Loves Excelling"}},
        {{"--meter", "8.6.8.6", "--scripture", "Psalm 23"}, {"The Lord's My Shepherd, I'll Not Want"}},
        {{"--scripture", "PSA 23:1"}, {"The King of Love My Shepherd Is", "The Lord's My Shepherd, I'll Not Want"}},
        {{"--scripture", "PHI 2:10"}, {"All Hail the Power of Jesus' Name"}},
        {{"--scripture", "PHI 2:12"}, {}},
        {{"--meter", "irregular", "--subject", "nativity"}, {"O Come, All Ye Faithful", "Silent Night, Holy Night"}},
        {{"--meter", "irregular with refrain"}, {"O Come, All Ye Faithful"}},
        {{"--title", "holy night"}, {"Silent Night, Holy Night"}},
        {{"--title", "night holy"}, {"Silent Night, Holy Night"}},   // the words, in any order
        {{"holy", "night"}, {"Silent Night, Holy Night"}},
        {{"--season", "holy", "--title", "o"}, {"O Sacred Head, Now Wounded"}},
        {{"evening"}, {"Abide with Me"}},
        {{"even"}, {"Abide with Me"}},   // the beginning of a word
        {{"ening"}, {}},                 // not the middle of one
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"find"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, c.titles.empty() ? 1 : 0) << c.arguments[0] << run.err;
        std::vector<std::string> titles;
        for (const auto& line : linesOf(run.out)) titles.push_back(columnOf(line, 2));
        EXPECT_EQ(titles, c.titles) << c.arguments[0] << " " << (c.arguments.size() > 1 ? c.arguments[1] : "");
    }
}

TEST_F(FindIndexTest, FindGivesEveryFieldAsCsvAndJson) {
    importSample(2);
    const ToolRun csv = tool({"find", "--tune", "mendelssohn", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const CsvParse rows = parseCsv(csv.out);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0].fields, (std::vector<std::string>{"HYMNAL", "RECORD", "TITLE", "AUTHOR", "COMPOSER", "HYMNBOOK", "SUBJECT",
                                                             "CHURCHYR", "FORMAT", "BIBLE", "STYLE", "METER", "TUNE", "VERSEA", "VERSEB",
                                                             "LAST_SUNG"}));
    EXPECT_EQ(rows.rows[1].fields, (std::vector<std::string>{"2", "22", "Hark! the Herald Angels Sing", "Charles Wesley",
                                                             "Felix Mendelssohn", "22", "Nativity", "Christmas", "Carol", "LUK 2:14", "Traditional",
                                                             "7.7.7.7 D with refrain", "MENDELSSOHN", "Hark! the herald angels sing,",
                                                             "\"Glory to the newborn King;", ""}));
    const ToolRun json = tool({"find", "--tune", "mendelssohn", "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out,
              "[\n  {\"HYMNAL\": 2, \"RECORD\": 22, \"TITLE\": \"Hark! the Herald Angels Sing\", \"AUTHOR\": \"Charles Wesley\", "
              "\"COMPOSER\": \"Felix Mendelssohn\", \"HYMNBOOK\": \"22\", \"SUBJECT\": \"Nativity\", \"CHURCHYR\": \"Christmas\", "
              "\"FORMAT\": \"Carol\", \"BIBLE\": \"LUK 2:14\", \"STYLE\": \"Traditional\", \"METER\": \"7.7.7.7 D with refrain\", "
              "\"TUNE\": \"MENDELSSOHN\", \"VERSEA\": \"Hark! the herald angels sing,\", "
              "\"VERSEB\": \"\\\"Glory to the newborn King;\", \"LAST_SUNG\": \"\"}\n]\n");
    // None found: the empty list, exit 1.
    const ToolRun none = tool({"find", "nowhere", "--format", "json"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "[]\n");
    EXPECT_EQ(tool({"find", "nowhere", "--format", "csv"}).out.substr(0, 14), "HYMNAL,RECORD,");
}

TEST_F(FindIndexTest, FindExitsWithOneForNoneAndTwoForAWrongUse) {
    importSample(1);
    const ToolRun none = tool({"find", "zebra"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "cantidex-tool: no hymns found\n");
    EXPECT_EQ(tool({"find"}).exitCode, 0);  // no condition: every hymn
    EXPECT_EQ(linesOf(tool({"find"}).out).size(), 59u);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--meter", "123"}, "\"123\" is not a meter such as CM, 8.7.8.7 D, 87 87 D or irregular"},
        {{"--meter", "p. 12 CM"}, "\"p. 12 CM\" is not a meter such as CM, 8.7.8.7 D, 87 87 D or irregular"},
        {{"--scripture", "XYZ 3"}, "\"XYZ 3\" is not a scripture reference such as JOH 3:16, Jn 3:16 or Ps 23"},
        {{"--scripture", "JOH 3:16; nonsense"}, "\"JOH 3:16; nonsense\" is not a scripture reference such as JOH 3:16, Jn 3:16 or Ps 23"},
        {{"--scripture", "PSA 151"}, "\"PSA 151\" is not a scripture reference such as JOH 3:16, Jn 3:16 or Ps 23"},
        {{"--hymnal", "8"}, "the hymnal number must be 1 to 7, not \"8\""},
        {{"--format", "xml"}, "find --format is text, csv or json, not \"xml\""},
        {{"--title"}, "find --title needs a value"},
        {{"--title", " "}, "--title needs a word to look for"},
        {{"--colour", "red"}, "find does not take \"--colour\""},
        {{"\xFF"}, "a word is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"find"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cantidex-tool: " + c.message);
        // A meter or a reference that cannot be read is that one line, not
        // followed by the whole usage.
        const bool value = c.arguments[0] == "--meter" || c.arguments[0] == "--scripture";
        if (value) {
            EXPECT_EQ(run.err, "cantidex-tool: " + c.message + "\n");
        }
    }
}

TEST_F(FindIndexTest, FindReadsMetersReferencesAndSeasonsAsHymnalsAndMusiciansWriteThem) {
    importTestData(2, "hymnal2.csv");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> numbers;  // the HYMNBOOK references found, in title order
    } cases[] = {
        {{"--meter", "888 with alleluias"}, {"77", "69"}},
        {{"--meter", "8.8.8 with Alleluia"}, {"77", "69"}},
        {{"--meter", "888"}, {"77", "69"}},
        {{"--meter", "87 87 D", "--title", "love"}, {"108"}},
        {{"--meter", "87.87D", "--title", "love"}, {"108"}},
        {{"--meter", "8.7.8.7.D", "--title", "love"}, {"108"}},
        {{"--meter", "Common Metre Double"}, {"21", "134", "176", "20"}},
        {{"--meter", "D.C.M."}, {"21", "134", "176", "20"}},
        {{"--meter", "Long Metre and refrain"}, {"1"}},
        {{"--scripture", "Ps 23"}, {"134", "131", "132", "133"}},
        {{"--scripture", "Psalm 23:1"}, {"134", "131", "132", "133"}},
        {{"--scripture", "Phil 2:5-11"}, {"164", "165"}},
        {{"--scripture", "1 Cor 15:54"}, {"69"}},
        {{"--scripture", "I Cor. 15:55"}, {"69", "70"}},
        {{"--scripture", "Jn 6:35"}, {"136"}},
        {{"--scripture", "Joh 6,35"}, {"136"}},        // chapter 6, verse 35: not all of John 6 and 35
        {{"--scripture", "Joh 20,19; 20,1"}, {"77", "76", "72"}},
        {{"--scripture", "cf. JOH 6:51"}, {"140"}},
        {{"--season", "Eastertide", "--scripture", "1CO 15"}, {"73", "69", "70"}},
        {{"--season", "paschaltide", "--scripture", "1CO 15"}, {"73", "69", "70"}},
        {{"--season", "Whitsuntide", "--title", "holy"}, {"87", "91"}},
        {{"--season", "Lenten", "--title", "forty"}, {"47", "48"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"find", "--format", "csv"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, c.numbers.empty() ? 1 : 0) << c.arguments[1] << run.err;
        std::vector<std::string> numbers;
        const CsvParse rows = parseCsv(run.out);
        for (std::size_t r = 1; r < rows.rows.size(); ++r) numbers.push_back(rows.rows[r].fields.at(5));
        EXPECT_EQ(numbers, c.numbers) << c.arguments[0] << " " << c.arguments[1];
    }
}

TEST_F(FindIndexTest, FindLooksForTheWordsAsTheyAreAndNamesAHymnalItCannotRead) {
    importSample(1);
    // Patterns of other searches mean nothing here.
    EXPECT_EQ(tool({"find", "%"}).exitCode, 1);
    EXPECT_EQ(tool({"find", "a*"}).exitCode, 1);
    EXPECT_EQ(tool({"find", "'"}).exitCode, 0);  // an apostrophe, as written: "God's Power"
    // A hymnal that a running Cantidex has open for changes is read beside
    // it, as it stands between two changes.
    const ToolRun alone = tool({"find", "grace"});
    const ToolRun indexAlone = tool({"index", "1", "--by", "title"});
    DeclaredFile held(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(files::OPEN(held.file), 0);
    const ToolRun run = tool({"find", "grace"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, alone.out);
    const ToolRun index = tool({"index", "1", "--by", "title"});
    EXPECT_EQ(index.exitCode, 0) << index.err;
    EXPECT_EQ(index.out, indexAlone.out);
    files::CLOSE(held.file);
}

// A hymnal that a writer has just made, before it has written anything, is
// not there yet for a reader beside it: no hymns, and no report of a
// damaged file.
TEST_F(FindIndexTest, AHymnalBeingMadeBesideAReaderHoldsNoHymnsYet) {
    importSample(2);
    const auto making = platform::dosCreate(folder.file("HYMNS1.DAT"));
    ASSERT_TRUE(making);
    const ToolRun listed = tool({"list", "1"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "");
    const ToolRun exported = tool({"export", "1"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(linesOf(exported.out).size(), 1u) << exported.out;
    const ToolRun found = tool({"find", "grace"});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(linesOf(found.out).size(), 2u) << found.out;  // from hymnal 2 only
    platform::dosClose(*making);
}

// A file that cannot be opened for writing while this lives: its mode made
// read-only, and for root, whom modes do not stop, a read-only bind mount of
// the file over itself.
class UnwritableFile {
public:
    explicit UnwritableFile(const std::string& path) : path_(path) {
        chmod(path.c_str(), 0444);
        if (geteuid() != 0) return;
        if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            ADD_FAILURE() << "bind mount of " << path << " refused: " << std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ADD_FAILURE() << "read-only remount of " << path << " refused: " << std::strerror(errno);
    }
    ~UnwritableFile() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        chmod(path_.c_str(), 0644);
    }
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

private:
    std::string path_;
    bool mounted_ = false;
};

TEST_F(FindIndexTest, AKeyFileThatCannotBeWrittenStopsNoReadingCommand) {
    importSample(1);
    const std::vector<std::vector<std::string>> readings = {
        {"find", "grace"}, {"index", "1", "--by", "title"}, {"list", "1"}, {"export", "1"}, {"get", "1", "5"}, {"verify", "1"}};
    std::vector<std::string> before;
    for (const auto& command : readings) before.push_back(tool(command).out);
    const UnwritableFile key(folder.file("HYMNS1.K01"));
    const int probe = open(folder.file("HYMNS1.K01").c_str(), O_RDWR);
    ASSERT_LT(probe, 0) << "the key file can still be written";
    for (std::size_t c = 0; c < readings.size(); ++c) {
        const ToolRun run = tool(readings[c]);
        EXPECT_EQ(run.exitCode, 0) << readings[c][0] << ": " << run.err;
        EXPECT_EQ(run.err, "") << readings[c][0];
        EXPECT_EQ(run.out, before[c]) << readings[c][0];
    }
}

}  // namespace
}  // namespace cantidex::tool
