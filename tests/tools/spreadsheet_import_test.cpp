// What import makes of the files spreadsheets write, and what the tool
// says in one line where it used to say many: trailing empty columns, blank
// rows, semicolons, find's own CSV, a byte order mark; the summary of titles
// the hymnal holds and of HYMNBOOK numbers used twice; a character code page
// 437 lacks named by its code point; find's line and exit code when it
// finds nothing or cannot search a hymnal; export --bom.

#include <cstdlib>
#include <filesystem>

#include "tool_run.h"
#include "tools/csv.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

class SpreadsheetImportTest : public ToolTest {
protected:
    ToolRun tool(const std::vector<std::string>& arguments) {
        return runToolOnFolder(arguments);
    }

    // "TITLE=TUNE" for each hymn of the hymnal, in title order.
    std::vector<std::string> titlesAndTunes(int hymnal) {
        const CsvParse parsed = parseCsv(tool({"export", std::to_string(hymnal)}).out);
        std::vector<std::string> hymns;
        for (std::size_t r = 1; r < parsed.rows.size(); ++r) hymns.push_back(parsed.rows[r].fields[0] + "=" + parsed.rows[r].fields[10]);
        return hymns;
    }

    void removeHymnal(int hymnal) {
        std::filesystem::remove(folder.file("HYMNS" + std::to_string(hymnal) + ".DAT"));
        std::filesystem::remove(folder.file("HYMNS" + std::to_string(hymnal) + ".K01"));
    }
};

TEST_F(SpreadsheetImportTest, WhatSpreadsheetsWriteIsTakenAsTheyMeanIt) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* habit;
        std::string csv;
        std::vector<std::string> hymns;  // TITLE=TUNE
        std::string err;                 // standard error
    } cases[] = {
        {"an empty column after the last, in every row", "TITLE,TUNE,\r\nAbide with Me,EVENTIDE,\r\nNow Thank We,NUN DANKET,\r\n",
         {"Abide with Me=EVENTIDE", "Now Thank We=NUN DANKET"}, ""},
        {"empty names at the end of the header only", "TITLE,TUNE,,\r\nAbide with Me,EVENTIDE\r\n", {"Abide with Me=EVENTIDE"}, ""},
        {"blank rows at the end", "TITLE,TUNE\r\nAbide with Me,EVENTIDE\r\n,\r\n,\r\n\r\n", {"Abide with Me=EVENTIDE"}, ""},
        {"a blank row between", "TITLE,TUNE\r\nAbide with Me,EVENTIDE\r\n,\r\nNow Thank We,NUN DANKET\r\n",
         {"Abide with Me=EVENTIDE", "Now Thank We=NUN DANKET"}, ""},
        {"semicolons, a byte order mark and CRLF", bom + "TITLE;TUNE;\r\n\"Abide, with Me\";EVENTIDE;\r\n;;\r\n",
         {"Abide, with Me=EVENTIDE"}, "cantidex-tool: in.csv: read as separated by semicolons, as its header row has no comma\n"},
        {"quoted names separated by semicolons", "\"TITLE\";\"TUNE\"\r\n\"Ökumene\";\"X\"\r\n", {"Ökumene=X"},
         "cantidex-tool: in.csv: read as separated by semicolons, as its header row has no comma\n"},
        {"find's HYMNAL and RECORD columns", "HYMNAL,RECORD,TITLE,TUNE\r\n1,17,Abide with Me,EVENTIDE\r\n", {"Abide with Me=EVENTIDE"}, ""},
        {"a comma in the header keeps semicolons in the values", "TITLE,TUNE\r\nA; B,C\r\n", {"A; B=C"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.habit);
        removeHymnal(1);
        writeWholeFile("in.csv", c.csv);
        const ToolRun run = tool({"import", "1", "in.csv"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "imported " + std::to_string(c.hymns.size()) + "\n");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(titlesAndTunes(1), c.hymns);
    }
}

TEST_F(SpreadsheetImportTest, WhatNoSpreadsheetMeansIsStillRefusedWithItsLine) {
    struct Case {
        const char* what;
        std::string csv;
        std::vector<std::string> err;  // every line
    } cases[] = {
        {"a value under a column without a name", "TITLE,\r\nA,x\r\n",
         {"in.csv: line 2: a value in column 2, which the header does not name", "cantidex-tool: 1 problem; nothing imported"}},
        {"an empty name between two", "TITLE,,TUNE\r\nA,,B\r\n",
         {"in.csv: line 1: \"\" is not a field of a hymn", "cantidex-tool: 1 problem; nothing imported"}},
        {"more fields than the header has, empty ones too", "TITLE,\r\nA,,\r\n",
         {"in.csv: line 2: 3 fields, the header names 1", "cantidex-tool: 1 problem; nothing imported"}},
        {"semicolons that do not read as a hymn",
         "TITLE;FOO\r\nA;b\r\n",
         {"cantidex-tool: in.csv: read as separated by semicolons, as its header row has no comma",
          "in.csv: line 1: \"FOO\" is not a field of a hymn", "cantidex-tool: 1 problem; nothing imported"}},
        {"a character code page 437 lacks", "TITLE\r\nPray \xF0\x9F\x99\x8F today\r\n",
         {"in.csv: line 2: TITLE: \"\xF0\x9F\x99\x8F\" (U+1F64F) at column 6 is not in code page 437",
          "cantidex-tool: 1 problem; nothing imported"}},
        {"an empty title beside a value", "TITLE,TUNE\r\n,EVENTIDE\r\n", {"in.csv: line 2: TITLE is empty", "cantidex-tool: 1 problem; nothing imported"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeFile("in.csv", c.csv);
        const ToolRun run = tool({"import", "1", "in.csv"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(linesOf(run.err), c.err);
        EXPECT_FALSE(std::filesystem::exists(folder.file("HYMNS1.DAT")));
    }
    // update names the character the same way.
    writeWholeFile("in.csv", "TITLE\r\nAbide\r\n");
    ASSERT_EQ(tool({"import", "1", "in.csv"}).exitCode, 0);
    const ToolRun updated = tool({"update", "1", "1", "TUNE=\xE2\x82\xAC"});
    EXPECT_EQ(updated.exitCode, 1);
    EXPECT_EQ(updated.err, "cantidex-tool: TUNE: \"\xE2\x82\xAC\" (U+20AC) at column 1 is not in code page 437\n");
}

TEST_F(SpreadsheetImportTest, FindsCsvImportsBackAsTheHymnsItFound) {
    ASSERT_EQ(tool({"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    const ToolRun found = tool({"find", "lord", "--format", "csv"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    writeWholeFile("found.csv", found.out);
    const ToolRun imported = tool({"import", "2", "found.csv"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    // Hymnal 2 holds the hymns found, every field as it was.
    const CsvParse foundRows = parseCsv(found.out);
    const CsvParse exported = parseCsv(tool({"export", "2"}).out);
    ASSERT_GT(foundRows.rows.size(), 2u);
    ASSERT_EQ(exported.rows.size(), foundRows.rows.size());
    // Find's rows are HYMNAL, RECORD, the hymn's fields, LAST_SUNG.
    for (std::size_t r = 1; r < foundRows.rows.size(); ++r)
        EXPECT_EQ(std::vector<std::string>(foundRows.rows[r].fields.begin() + 2, foundRows.rows[r].fields.end() - 1), exported.rows[r].fields);
    // And through a pipe, find's standard output into import's input.
    const std::string tool = CANTIDEX_TOOL_PATH, dir = folder.path();
    const std::string pipeline = "'" + tool + "' --dir '" + dir + "' find lord --hymnal 1 --format csv | '" + tool + "' --dir '" + dir +
                                 "' import 3 - > piped.out 2> piped.err";
    EXPECT_EQ(std::system(pipeline.c_str()), 0) << readWholeFile("piped.err");
    EXPECT_EQ(readWholeFile("piped.out"), imported.out);
    EXPECT_EQ(runTool({"--dir", dir, "export", "3"}).out, runTool({"--dir", dir, "export", "2"}).out);
}

TEST_F(SpreadsheetImportTest, SuggestionsImportAsTheHymnsSuggested) {
    ASSERT_EQ(tool({"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    const ToolRun suggested = tool({"suggest", "2027-03-28", "--readings", "MAT 28:6; PSA 23", "--format", "csv"});
    ASSERT_EQ(suggested.exitCode, 0) << suggested.err;
    writeWholeFile("suggested.csv", suggested.out);
    const ToolRun imported = tool({"import", "2", "suggested.csv"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // Suggest's rows are HYMNAL, RECORD, the hymn's fields, LAST_SUNG, SCORE, WHY.
    const CsvParse rows = parseCsv(suggested.out);
    ASSERT_GT(rows.rows.size(), 1u);
    EXPECT_EQ(imported.out, "imported " + std::to_string(rows.rows.size() - 1) + "\n");
}

TEST_F(SpreadsheetImportTest, TitlesTheHymnalHoldsAndHymnbookNumbersUsedTwiceAreSummedUpInOneLine) {
    std::string many = "TITLE,HYMNBOOK\r\n";
    for (int i = 0; i < 2000; ++i) many += "Hymn " + std::to_string(i) + "," + std::to_string(i + 1) + "\r\n";
    writeWholeFile("many.csv", many);
    ASSERT_EQ(tool({"import", "1", "many.csv"}).exitCode, 0);
    struct Case {
        const char* what;
        std::string csv;
        std::vector<std::string> options;
        int exitCode;
        std::vector<std::string> err;
    } cases[] = {
        {"the same file again", many, {}, 0,
         {"cantidex-tool: warning: 2000 HYMNBOOK numbers are used twice in HYMNS1 (first: line 2 \"Hymn 0\" has 1, as a hymn the hymnal holds has)",
          "cantidex-tool: warning: 2000 titles are in HYMNS1 already (first: line 2 \"Hymn 0\"); --no-duplicates refuses them, "
          "--replace empties the hymnal first"}},
        {"refused", "TITLE\r\nNew\r\nHymn 7\r\nHymn 8\r\n", {"--no-duplicates"}, 1,
         {"cantidex-tool: 2 titles are in HYMNS1 already (first: line 3 \"Hymn 7\"); nothing imported"}},
        {"one title", "TITLE\r\nNew\r\nHymn 7\r\n", {}, 0,
         {"cantidex-tool: warning: 1 title is in HYMNS1 already (first: line 3 \"Hymn 7\"); --no-duplicates refuses them, --replace "
          "empties the hymnal first"}},
        {"a number used twice within the file", "TITLE,HYMNBOOK\r\nA,9001\r\nB, 9002\r\nC,9002 \r\nD,9001\r\n", {"--replace"}, 0,
         {"cantidex-tool: warning: 2 HYMNBOOK numbers are used twice in HYMNS1 (first: line 4 \"C\" has 9002, as line 3 has)"}},
        {"a number the hymnal holds", "TITLE,HYMNBOOK\r\nNew,9001\r\nOther,\r\n", {}, 0,
         {"cantidex-tool: warning: 1 HYMNBOOK number is used twice in HYMNS1 (first: line 2 \"New\" has 9001, as a hymn the hymnal holds has)"}},
        {"nothing to say", "TITLE,HYMNBOOK\r\nFresh,9100\r\nFresher,9101\r\n", {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeFile("in.csv", c.csv);
        std::vector<std::string> command{"import", "1", "in.csv"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const ToolRun run = tool(command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(linesOf(run.err), c.err);
    }
}

TEST_F(SpreadsheetImportTest, FindSaysWhenItFoundNothingAndHasItsOwnExitForAHymnalItCouldNotSearch) {
    ASSERT_EQ(tool({"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool hymnal2Unreadable;
        int exitCode;
        bool printsHymns;
        std::vector<std::string> err;
    } cases[] = {
        {"found", {"find", "grace"}, false, 0, true, {}},
        {"none found", {"find", "zebra"}, false, 1, false, {"cantidex-tool: no hymns found"}},
        {"none found, as csv", {"find", "zebra", "--format", "csv"}, false, 1, false, {"cantidex-tool: no hymns found"}},
        {"found, one hymnal not searched", {"find", "grace"}, true, 3, true,
         {"cantidex-tool: HYMNS2: HYMNS2.DAT IS NOT A REGULAR FILE, not searched"}},
        {"none found, one hymnal not searched", {"find", "zebra"}, true, 3, false,
         {"cantidex-tool: HYMNS2: HYMNS2.DAT IS NOT A REGULAR FILE, not searched"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder.file("HYMNS2.DAT"));
        if (c.hymnal2Unreadable) std::filesystem::create_symlink(folder.file("HYMNS1.DAT"), folder.file("HYMNS2.DAT"));
        const ToolRun run = tool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(linesOf(run.err), c.err);
        const std::size_t lines = linesOf(run.out).size();
        if (c.printsHymns) {
            EXPECT_GT(lines, 0u);
        } else {
            EXPECT_LE(lines, 1u) << "at most the csv header";
        }
    }
}

TEST_F(SpreadsheetImportTest, ExportWithBomStartsWithUtf8sMarkAndImportsBack) {
    ASSERT_EQ(tool({"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    writeWholeFile("accented.csv", "TITLE,SUBJECT\r\nSonne der Gerechtigkeit,Ökumene\r\n");
    ASSERT_EQ(tool({"import", "1", "accented.csv"}).exitCode, 0);
    const std::string plain = tool({"export", "1"}).out;
    ASSERT_EQ(tool({"export", "1", "with-bom.csv", "--bom"}).exitCode, 0);
    const std::string marked = readWholeFile("with-bom.csv");
    ASSERT_GE(marked.size(), 3u);
    EXPECT_EQ(marked.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(marked.substr(3), plain);
    EXPECT_EQ(tool({"export", "1", "-", "--bom"}).out, marked);
    EXPECT_EQ(tool({"export", "1", "--bom"}).out, marked);
    const ToolRun back = tool({"import", "2", "with-bom.csv"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, "imported 60\n");
    EXPECT_EQ(tool({"export", "2"}).out, plain);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } wrong[] = {
        {{"export", "1", "--bomb"}, "export does not take \"--bomb\""},
        {{"export", "1", "a.csv", "b.csv"}, "export takes a hymnal number and at most one file"},
    };
    for (const auto& c : wrong) {
        const ToolRun run = tool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cantidex-tool: " + c.message);
    }
}

}  // namespace
}  // namespace cantidex::tool
