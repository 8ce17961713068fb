// board: the hymn board and the bulletin of a day's service, through the
// real tool, as text and as the page a person prints (headless Chromium to
// PDF, read back with pdftotext).

#include <filesystem>

#include "board_output.h"
#include "planning/service_log.h"
#include "printing_programs.h"
#include "tool_run.h"
#include "tool_support.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

const char* const firstHymnal =
    "TITLE,HYMNBOOK,TUNE\r\n"
    "Abide with Me,119,EVENTIDE\r\n"
    "Amazing Grace,378,NEW BRITAIN\r\n"
    "\"Holy, Holy, Holy\",362,NICAEA\r\n"
    "O God of Every Nation,607,LLANGLOFFAN\r\n";
const char* const secondHymnal =
    "TITLE,HYMNBOOK,TUNE\r\n"
    "Crown Him with Many Crowns,45a,DIADEMATA\r\n";

class BoardCommandTest : public ToolTest {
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

    std::string ok(const std::vector<std::string>& arguments) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments.at(0) << ": " << run.err;
        return run.out;
    }
};

// The numbers in block letters seven rows high, two columns apart.
TEST(BoardOutputTest, ANumberIsDrawnInBlockLettersSevenRowsHigh) {
    EXPECT_EQ(blockRows("119"), (std::vector<std::string>{
                                    "  #      #     ###",
                                    " ##     ##    #   #",
                                    "  #      #    #   #",
                                    "  #      #     ####",
                                    "  #      #        #",
                                    "  #      #       #",
                                    " ###    ###    ##",
                                }));
    // Letters as capitals; a character the board has no block for, as '?'.
    EXPECT_EQ(blockRows("45a"), blockRows("45A"));
    EXPECT_EQ(blockRows("4\x82"), blockRows("4?"));
    EXPECT_NE(blockRows("4\x82"), blockRows("4"));
    // Every digit, letter and mark its own.
    const std::string drawn = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-./?";
    for (std::size_t a = 0; a < drawn.size(); ++a)
        for (std::size_t b = a + 1; b < drawn.size(); ++b)
            EXPECT_NE(blockRows(std::string(1, drawn[a])), blockRows(std::string(1, drawn[b]))) << drawn[a] << drawn[b];
}

TEST_F(BoardCommandTest, TheBoardShowsTheDaysHymnsInOrderThenTheBulletinUnderTheDateAndOccasion) {
    ok({"service", "add", "2027-01-03", "1:119@Entrance", "1:378@Gradual", "1:362"});
    const std::string out = ok({"board", "2027-01-03"});
    std::string expected = "Second Sunday after Christmas\nSunday, 3 January 2027\n";
    for (const char* number : {"119", "378", "362"}) {
        expected += "\n";
        for (const auto& row : blockRows(number)) expected += row + "\n";
    }
    expected +=
        "\n"
        "Entrance   Hymn 119   Abide with Me      EVENTIDE\n"
        "Gradual    Hymn 378   Amazing Grace      NEW BRITAIN\n"
        "           Hymn 362   Holy, Holy, Holy   NICAEA\n";
    EXPECT_EQ(out, expected);
}

// The tune is the hymnal's while it holds the hymn; a service of several
// hymnals names each hymn's; a hymn logged without a number is posted by
// its title; a service without places has no column for them.
TEST_F(BoardCommandTest, TunesComeFromTheHymnalsThatStillHoldTheHymnAndSeveralHymnalsAreNamed) {
    ok({"service", "add", "2027-01-10", "--occasion", "Baptism", "1:607", "2:45a", "1:119"});
    writeWholeFile("more.csv", "DATE,HYMNAL,TITLE\r\n2027-01-10,1,Were You There\r\n");
    ok({"service", "import", "more.csv"});
    // Abide with Me renumbered since: no longer the hymn the log names.
    ASSERT_EQ(tool({"update", "1", "1", "HYMNBOOK=120"}).exitCode, 0);
    const std::string out = ok({"board", "2027-01-10"});
    const std::string hymnal1(hymnal::hymnals[0].title), hymnal2(hymnal::hymnals[1].title);
    const auto at = out.find("\n\nHymn 607");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + 2),
              "Hymn 607   O God of Every Nation        LLANGLOFFAN   " + hymnal1 + "\n" +
              "Hymn 45a   Crown Him with Many Crowns   DIADEMATA     " + hymnal2 + "\n" +
              "Hymn 119   Abide with Me                              " + hymnal1 + "\n" +
              "Hymn       Were You There                             " + hymnal1 + "\n")
        << out;
    EXPECT_TRUE(out.starts_with("Baptism\nSunday, 10 January 2027\n\n")) << out;
    EXPECT_NE(out.find("\n\nWere You There\n\n"), std::string::npos) << out;  // on the board by its title
}

TEST_F(BoardCommandTest, ADayWithoutAServiceIsOneLineAndWrongUsesAreRefused) {
    ok({"service", "add", "2027-01-03", "1:119"});
    const ToolRun none = tool({"board", "2027-01-04", "--format", "html"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "cantidex-tool: no service on 2027-01-04\n");
    EXPECT_EQ(none.out, "");
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"board"}, "board needs a date"},
        {{"board", "2027-02-30"}, "the date \"2027-02-30\" is not a day such as 2027-01-03"},
        {{"board", "2027-01-03", "2027-01-10"}, "board takes one date"},
        {{"board", "2027-01-03", "--format", "pdf"}, "board --format is text or html, not \"pdf\""},
        {{"board", "2027-01-03", "--output"}, "board"},
        {{"board", "2027-01-03", "--output", "SERVICES.DAT"}, "the board is not written over it"},
        {{"board", "2027-01-03", "--output", "hymns1.dat"}, "the board is not written over it"},
    };
    const std::string log = readWholeFile("SERVICES.DAT");
    const std::string hymnal = readWholeFile("HYMNS1.DAT");
    for (const auto& c : cases) {
        const ToolRun run = tool(c.words);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(readWholeFile("SERVICES.DAT"), log);
    EXPECT_EQ(readWholeFile("HYMNS1.DAT"), hymnal);
    // A wrong use makes no folder of hymnals.
    EXPECT_EQ(runTool({"--dir", folder.file("never"), "board", "2027-13-01"}).exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(folder.file("never")));
}

TEST_F(BoardCommandTest, TheBoardIsWrittenToAFileAndReadBesideAWriterOfTheLog) {
    ok({"service", "add", "2027-01-03", "1:119"});
    const std::string shown = ok({"board", "2027-01-03"});
    ToolHymnal writer(planning::serviceLogDeclaration(), std::string(planning::serviceLogName));
    ASSERT_TRUE(writer.openAsAtStart());
    EXPECT_EQ(ok({"board", "2027-01-03", "--output", folder.file("board.txt")}), "");
    EXPECT_EQ(readWholeFile("board.txt"), shown);
    EXPECT_EQ(ok({"board", "2027-01-03", "--format", "html", "--output", "-"}).substr(0, 15), "<!DOCTYPE html>");
}

// The page a person prints: the board on the first page, the numbers in
// the order sung and nothing else under the heading; the bulletin on the
// second, a line for each hymn in order. Nothing from outside the page.
TEST_F(BoardCommandTest, ThePrintedHtmlBoardHoldsTheNumbersInOrderThenTheBulletin) {
    ok({"service", "add", "2027-01-03", "1:119@Entrance", "1:378@Gradual", "2:45a@Offertory", "1:362@Recessional"});
    ASSERT_EQ(ok({"board", "2027-01-03", "--format", "html", "--output", folder.file("board.html")}), "");
    const std::string html = readWholeFile("board.html");
    for (const char* outside : {"http:", "https:", "src=", "<link", "@import", "url("}) EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    const std::string pdf = folder.file("board.pdf");
    ASSERT_EQ(printToPdf(folder.file("board.html"), pdf, folder.path()), 0)
        << "chromium (Debian's chromium package) could not print the page";
    ASSERT_EQ(runProgram({"pdftotext", "-layout", pdf, "-"}, folder.file("board.txt"), folder.path(), 60), 0)
        << "pdftotext (Debian's poppler-utils package) could not read the PDF";
    // Pages end with a form feed; each line's words one blank apart.
    std::vector<std::vector<std::string>> pages(1);
    for (std::string line : linesOf(readWholeFile(folder.file("board.txt")))) {
        for (auto feed = line.find('\f'); feed != std::string::npos; feed = line.find('\f')) {
            line.erase(feed, 1);
            pages.emplace_back();
        }
        std::string words;
        for (std::size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            const std::size_t gap = line.find_first_not_of(' ', end);
            words += (words.empty() ? "" : " ") + line.substr(at, end - at);
            at = gap == std::string::npos ? line.size() : end;
        }
        if (!words.empty()) pages.back().push_back(words);
    }
    if (pages.back().empty()) pages.pop_back();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"Second Sunday after Christmas", "Sunday, 3 January 2027", "119", "378", "45a", "362"}));
    const std::string hymnal1(hymnal::hymnals[0].title), hymnal2(hymnal::hymnals[1].title);
    ASSERT_GE(pages[1].size(), 6u);
    EXPECT_EQ(std::vector<std::string>(pages[1].begin(), pages[1].begin() + 6),
              (std::vector<std::string>{"Second Sunday after Christmas", "Sunday, 3 January 2027",
                                        "Entrance Hymn 119 Abide with Me EVENTIDE " + hymnal1,
                                        "Gradual Hymn 378 Amazing Grace NEW BRITAIN " + hymnal1,
                                        "Offertory Hymn 45a Crown Him with Many Crowns DIADEMATA " + hymnal2,
                                        "Recessional Hymn 362 Holy, Holy, Holy NICAEA " + hymnal1}));
}

}  // namespace
}  // namespace cantidex::tool
