// cantidex-tool index: the printed indexes of one hymnal or all seven, as
// text, CSV and HTML; and what find and index must never do to a hymnal.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "files/change_journal.h"
#include "files/journal_format.h"
#include "files/record_access.h"
#include "hymnal/printed_index.h"
#include "platform/critical_error.h"
#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "find_index_support.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

// Every file of a folder, by name, with its bytes; the tool's caught output
// aside.
std::map<std::string, std::string> filesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "tool.out" && name != "tool.err") files[name] = readWholeFile(entry.path().string());
    }
    return files;
}

// A line of a text index: the entry, dot leaders, the references at the
// right margin.
std::string indexLine(const std::string& entry, const std::string& references) {
    return entry + " " + std::string(79 - entry.size() - references.size() - 2, '.') + " " + references;
}

TEST_F(FindIndexTest, TheTextIndexOfTheSampleIsAsPrinted) {
    importSample(1);
    const ToolRun run = tool({"index", "1", "--by", "all"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = readWholeFile(CANTIDEX_SAMPLE_INDEX);
    const auto got = linesOf(run.out), want = linesOf(expected);
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(run.out, expected);
    // One kind alone is that part of it.
    const ToolRun tunes = tool({"index", "1", "--by", "tune"});
    const auto start = expected.find("Index of Tunes");
    EXPECT_EQ(tunes.out, expected.substr(0, expected.find("Index of Titles")) +
                             expected.substr(start, expected.find("Metrical Index") - start - 1));
}

// The author and composer indexes of a real hymnal of 201 hymns, whose
// credit lines have dates in every form, centuries, translators, arrangers
// and sources with their places: each heading a person with the dates
// once, a source or a tradition, each title marked with its role.
TEST_F(FindIndexTest, TheAuthorAndComposerIndexesOfARealHymnalAreAsPrinted) {
    const std::string data = CANTIDEX_TEST_DATA;
    ASSERT_EQ(tool({"import", "2", data + "/hymnal2.csv"}).exitCode, 0);
    for (const std::string kind : {"author", "composer"}) {
        const ToolRun run = tool({"index", "2", "--by", kind});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string expected = readWholeFile(data + "/hymnal2-" + kind + "s.txt");
        const auto got = linesOf(run.out), want = linesOf(expected);
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) ASSERT_EQ(got[i], want[i]) << kind << " line " << i + 1;
        EXPECT_EQ(run.out, expected) << kind;
    }
}

// A person's dates are printed once, in the heading, in every format; the
// titles carry only their roles.
TEST_F(FindIndexTest, APersonsDatesAreInTheHeadingOnceInEveryFormat) {
    writeWholeFile("credits.csv",
                   "TITLE,AUTHOR,HYMNBOOK\r\n"
                   "Joy,\"Isaac Watts, 1674-1748\",1\r\n"
                   "Cross,Isaac Watts,2\r\n"
                   "Hark,\"Latin, 9th cent.; tr. John M. Neale (1818-1866)\",3\r\n");
    ASSERT_EQ(tool({"import", "2", folder.file("credits.csv")}).exitCode, 0);
    const ToolRun text = tool({"index", "2", "--by", "author"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto lines = linesOf(text.out);
    const std::vector<std::string> expected{"Latin, 9th cent.", indexLine("  Hark", "3"), "",
                                            "Neale, John M. (1818-1866)", indexLine("  Hark  tr.", "3"), "",
                                            "Watts, Isaac (1674-1748)", indexLine("  Cross", "2"), indexLine("  Joy", "1")};
    ASSERT_GE(lines.size(), 6 + expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 6 + static_cast<std::ptrdiff_t>(expected.size())), expected);

    const CsvParse rows = parseCsv(tool({"index", "2", "--by", "author", "--format", "csv"}).out);
    ASSERT_EQ(rows.rows.size(), 5u);
    EXPECT_EQ(rows.rows[2].fields, (std::vector<std::string>{"author", "Neale, John M. (1818-1866)", "Hark", "tr.", "", "2", "3"}));

    const std::string html = tool({"index", "2", "--by", "author", "--format", "html"}).out;
    EXPECT_NE(html.find("<h3>Watts, Isaac <span class=\"dates\">(1674-1748)</span></h3>"), std::string::npos);
    EXPECT_NE(html.find("<h3>Latin, 9th cent.</h3>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"text\">Hark <span class=\"detail\">tr.</span></span>"), std::string::npos);
    EXPECT_NE(html.find(".dates { white-space: nowrap;"), std::string::npos);
    EXPECT_EQ(html.find("dotted"), std::string::npos);  // leaders of text dots, not a dotted border
    EXPECT_NE(html.find("content: \". . . . "), std::string::npos);
    EXPECT_EQ(html.find("1674-1748", html.find("1674-1748") + 1), std::string::npos);  // once
}

// The metrical index and the church year of a real hymnal's list, as the
// tool printed them once and they were read through by eye: every meter
// under one heading whichever way it is written ("87.87 D", "888 with
// alleluias"), every season under one.
TEST_F(FindIndexTest, TheMetersAndTheChurchYearOfARealHymnalAreAsPrinted) {
    importTestData(2, "hymnal2.csv");
    const struct {
        const char* kind;
        const char* golden;
    } indexes[] = {{"meter", "hymnal2-meters.txt"}, {"season", "hymnal2-churchyear.txt"}};
    for (const auto& index : indexes) {
        const ToolRun run = tool({"index", "2", "--by", index.kind});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string expected = readWholeFile(std::string(CANTIDEX_TEST_DATA) + "/" + index.golden);
        const auto got = linesOf(run.out), want = linesOf(expected);
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) ASSERT_EQ(got[i], want[i]) << index.golden << " line " << i + 1;
        EXPECT_EQ(run.out, expected) << index.golden;
    }
}

TEST_F(FindIndexTest, TheIndexOfAllSevenGivesEachTitleOnceWithTheHymnalsThatHoldIt) {
    importSample(1);
    importSample(4, 201);
    writeWholeFile("more.csv", "TITLE,HYMNBOOK\r\n\"O God, Our Help in Ages Past\",9\r\nA Hymn of Its Own,10\r\n");
    ASSERT_EQ(tool({"import", "6", folder.file("more.csv")}).exitCode, 0);
    const ToolRun run = tool({"index", "all", "--by", "title"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "The Seven Hymnals");
    EXPECT_EQ(lines[2], "[1] 1982 Episcopal Hymnal");
    EXPECT_EQ(lines[8], "[7] Your Own Cantidex");
    const auto line = [&](const std::string& title) {
        for (const auto& l : lines)
            if (l.starts_with(title + " .")) return l;
        return std::string("no line for ") + title;
    };
    EXPECT_EQ(line("A Hymn of Its Own"), indexLine("A Hymn of Its Own", "[6] 10"));
    EXPECT_EQ(line("O God, Our Help in Ages Past"), indexLine("O God, Our Help in Ages Past", "[1] 11, [4] 211, [6] 9"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Amazing Grace "); }), 1);
}

// One hymn under two titles: each title's line with the other beneath it;
// two settings of one title told apart by their tunes; in text and HTML.
TEST_F(FindIndexTest, TheConcordanceGivesTheSameHymnUnderItsOtherTitleAndTheTunesOfSettings) {
    importSample(1);
    writeWholeFile("second.csv",
                   "TITLE,HYMNBOOK,TUNE,VERSEA\r\n"
                   "Amazing Grace! How Sweet the Sound,116,New Britain,\"Amazing grace! how sweet the sound,\"\r\n"
                   "O Little Town of Bethlehem,20,FOREST GREEN,\"O little town of Bethlehem,\"\r\n"
                   "O Little Town of Bethlehem,19,ST. LOUIS,\"O little town of Bethlehem,\"\r\n");
    ASSERT_EQ(tool({"import", "2", folder.file("second.csv")}).exitCode, 0);
    const ToolRun run = tool({"index", "all", "--by", "title"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = linesOf(run.out);
    const auto at = [&](const std::string& start) {
        return static_cast<std::size_t>(std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                                            return l.starts_with(start + " .");
                                        }) - lines.begin());
    };
    ASSERT_LT(at("Amazing Grace"), lines.size() - 1);
    EXPECT_EQ(lines[at("Amazing Grace") + 1], indexLine("  Amazing Grace! How Sweet the Sound", "[2] 116"));
    ASSERT_LT(at("Amazing Grace! How Sweet the Sound"), lines.size() - 1);
    EXPECT_EQ(lines[at("Amazing Grace! How Sweet the Sound") + 1], indexLine("  Amazing Grace", "[1] 5"));
    EXPECT_EQ(lines[at("O Little Town of Bethlehem")],
              indexLine("O Little Town of Bethlehem", "[2] 19 ST. LOUIS, 20 FOREST GREEN"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Beneath a title: the same hymn as other hymnals title it."), lines.end());
    const ToolRun html = tool({"index", "all", "--by", "title", "--format", "html"});
    EXPECT_NE(html.out.find("<p class=\"entry beneath\"><span class=\"text\">Amazing Grace! How Sweet the Sound</span>"
                            "<span class=\"leader\"></span><span class=\"ref\">[2] 116</span></p>"),
              std::string::npos);
    EXPECT_NE(html.out.find("[2] 19 ST. LOUIS, 20 FOREST GREEN"), std::string::npos);
}

TEST_F(FindIndexTest, IndexesComeAsCsvRowsOfEveryReference) {
    importSample(1);
    const ToolRun run = tool({"index", "1", "--by", "scripture", "--format", "csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const CsvParse rows = parseCsv(run.out);
    ASSERT_GE(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[0].fields, (std::vector<std::string>{"INDEX", "HEADING", "ENTRY", "DETAIL", "MARKED_TITLE", "HYMNAL", "HYMNBOOK"}));
    EXPECT_EQ(rows.rows[1].fields, (std::vector<std::string>{"scripture", "Genesis", "28:12", "Nearer, My God, to Thee", "", "1", "46"}));
    EXPECT_EQ(rows.rows.back().fields, (std::vector<std::string>{"scripture", "Revelation", "19:12", "Crown Him with Many Crowns", "", "1", "8"}));
}

TEST_F(FindIndexTest, IndexIsAWrongUseWithoutWhatToIndex) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"index"}, "index needs a hymnal number, or all"},
        {{"index", "1"}, "index needs --by and the index to make"},
        {{"index", "8", "--by", "title"}, "the hymnal number must be 1 to 7, not \"8\""},
        {{"index", "1", "2", "--by", "title"}, "index takes one hymnal number, or all"},
        {{"index", "1", "--by", "titles"}, "index --by is title, firstline, tune, meter, scripture, subject, season, author, composer or all, not \"titles\""},
        {{"index", "1", "--by", "title", "--format", "pdf"}, "index --format is text, csv or html, not \"pdf\""},
        {{"index", "1", "--by", "title", "--output"}, "index --output needs a value"},
        {{"index", "1", "--by", "title", "--output="}, "index --output needs a file name"},
    };
    for (const auto& c : cases) {
        const ToolRun run = tool(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cantidex-tool: " + c.message);
    }
    EXPECT_TRUE(filesIn(folder.path()).empty());  // nothing was opened or made
}

TEST_F(FindIndexTest, TheHtmlIndexIsOnePageThatEscapesEverythingItTakesFromTheHymns) {
    writeWholeFile("odd.csv", "TITLE,AUTHOR,HYMNBOOK,TUNE\r\n\"<b>Tom & Jerry's \"\"Song\"\"</b>\",\"<script>alert(1)</script>\",\"<i>7</i>\",Cr\xC3\xBCger\r\n");
    ASSERT_EQ(tool({"import", "2", folder.file("odd.csv")}).exitCode, 0);
    const ToolRun run = tool({"index", "2", "--by", "all", "--format", "html"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& html = run.out;
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
    EXPECT_NE(html.find("<h1>Hymns For The Family Of God</h1>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Tom &amp; Jerry&#39;s &quot;Song&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"ref\">&lt;i&gt;7&lt;/i&gt;</span>"), std::string::npos);
    EXPECT_NE(html.find("Cr\xC3\xBCger"), std::string::npos);  // code page 437 made UTF-8
    for (const char* never : {"<b>", "<script", "<i>", "<link", "src=", "url(", "@import", "http:", "https:"})
        EXPECT_EQ(html.find(never), std::string::npos) << never;
    // A contents list with a link to each of the nine indexes, each its own section.
    for (const auto kind : hymnal::allIndexKinds) {
        const std::string id = "index-" + std::string(hymnal::indexKindName(kind));
        EXPECT_NE(html.find("<a href=\"#" + id + "\">"), std::string::npos) << id;
        EXPECT_NE(html.find("<section class=\"index\" id=\"" + id + "\">"), std::string::npos) << id;
    }
    EXPECT_NE(html.find("@media print"), std::string::npos);
    EXPECT_NE(html.find("columns: 2;"), std::string::npos);
    EXPECT_NE(html.find(".index { break-before: page; }"), std::string::npos);
    EXPECT_TRUE(html.ends_with("</main>\n</body>\n</html>\n"));
}

TEST_F(FindIndexTest, TheIndexIsWrittenToAFileButNeverOverAHymnal) {
    importSample(1);
    const auto before = filesIn(folder.path());
    std::filesystem::create_directory(folder.file("out"));
    ASSERT_EQ(symlink(folder.file("HYMNS1.DAT").c_str(), folder.file("out/link.txt").c_str()), 0);
    ASSERT_EQ(link(folder.file("HYMNS1.K01").c_str(), folder.file("out/hard.txt").c_str()), 0);
    for (const std::string target : {"HYMNS1.DAT", "hymns1.k01", "HYMNS3.DAT", "HYMNS1.JNL", "out/link.txt", "out/hard.txt"}) {
        const ToolRun run = tool({"index", "1", "--by", "title", "--output", folder.file(target)});
        EXPECT_EQ(run.exitCode, 2) << target;  // refused as a wrong use, in one line
        EXPECT_EQ(run.err, "cantidex-tool: " + folder.file(target) + " is a hymnal's file; the index is not written over it\n");
    }
    std::filesystem::remove(folder.file("out/link.txt"));
    std::filesystem::remove(folder.file("out/hard.txt"));
    std::filesystem::remove(folder.file("out"));
    EXPECT_EQ(filesIn(folder.path()), before);

    // Named from where the tool was started, as every file name is.
    cantidex::testing::ScratchFolder elsewhere;
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    const ToolRun written = runTool({"--dir", folder.path(), "index", "1", "--by", "title", "--output", "titles.txt"});
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "");
    const std::string text = readWholeFile(elsewhere.file("titles.txt"));
    EXPECT_TRUE(text.starts_with("1982 Episcopal Hymnal\n")) << text.substr(0, 40);
}

bool wholeJournalBeside(const std::string& dataPath) {
    const std::string journal = files::journalPathFor(dataPath);
    if (!platform::dosExists(journal)) return false;
    const std::string bytes = readWholeFile(journal);
    return files::decodeJournal(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).holdsChange();
}

// A change to hymnal n cut off once its journal is written whole, as a
// killed program leaves it: the next opening for changes would finish it.
void leaveAnInterruptedChange(int number, const std::string& dataPath) {
    for (unsigned nth = 1; nth < 20 && !wholeJournalBeside(dataPath); ++nth) {
        const pid_t child = fork();
        if (child == 0) {
            platform::setCriticalErrorHandler([](const platform::CriticalError&) -> platform::CriticalAnswer { _exit(77); });
            DeclaredFile hymns(hymnal::hymnalDeclaration(number));
            if (files::OPEN(hymns.file) != 0 || files::GET(hymns.file, 5) != 0) _exit(1);
            platform::planFault({.call = platform::FileCall::write, .nth = nth, .posixErrno = EIO});
            std::fill(hymns.record.begin(), hymns.record.begin() + 50, ' ');
            std::copy_n("Changed Half-way", 16, hymns.record.begin());
            files::PUT(hymns.file);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
}

TEST_F(FindIndexTest, FindAndIndexChangeNoFileOfAnyHymnalWhateverStateItIsIn) {
    for (int n = 1; n <= 5; ++n) importSample(n, 100 * n);
    std::filesystem::remove(folder.file("HYMNS2.K01"));           // a key file missing
    writeWholeFile(folder.file("HYMNS3.K01"), std::string(1024, '\x7F'));  // a key file damaged
    std::string header = readWholeFile(folder.file("HYMNS4.DAT"));  // a lock mark left behind
    header[2] = static_cast<char>(header[2] | files::attrLocked);
    writeWholeFile(folder.file("HYMNS4.DAT"), header);
    leaveAnInterruptedChange(5, folder.file("HYMNS5.DAT"));
    ASSERT_TRUE(wholeJournalBeside(folder.file("HYMNS5.DAT")));
    const auto before = filesIn(folder.path());

    const ToolRun found = tool({"find", "amazing", "grace"});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(linesOf(found.out).size(), 5u) << found.out;
    EXPECT_EQ(tool({"find", "--scripture", "PSA 23", "--format", "json"}).exitCode, 0);
    cantidex::testing::ScratchFolder elsewhere;
    const ToolRun indexed = tool({"index", "all", "--by", "all", "--format", "html", "--output", elsewhere.file("all.html")});
    EXPECT_EQ(indexed.exitCode, 0) << indexed.err;
    EXPECT_EQ(tool({"index", "3", "--by", "firstline"}).exitCode, 0);
    EXPECT_EQ(tool({"index", "5", "--by", "meter", "--format", "csv"}).exitCode, 0);

    EXPECT_EQ(filesIn(folder.path()), before);
    // The interruption is still there for the next opening to finish.
    EXPECT_NE(tool({"verify", "5"}).out.find("a change was interrupted"), std::string::npos);
    // A folder that is not there is not made.
    EXPECT_EQ(runTool({"--dir", folder.file("none"), "find", "x"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("none")));
}

}  // namespace
}  // namespace cantidex::tool
