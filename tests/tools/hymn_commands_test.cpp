// The hymn commands of cantidex-tool on real hymnal files: import, list,
// get, update, delete, export and verify.

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "files/little_endian.h"
#include "platform/dos_files.h"
#include "tool_run.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

std::string upper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return text;
}

class HymnCommandsTest : public ToolTest {
protected:
    ToolRun tool(const std::vector<std::string>& arguments) {
        return runToolOnFolder(arguments);
    }
    std::string sampleCsv() const { return CANTIDEX_SAMPLE_CSV; }
};

TEST_F(HymnCommandsTest, AThousandImportedAndHundredsDeletedVerifyCleanAndListInTitleOrder) {
    std::string csv = "AUTHOR,TITLE\r\n";
    for (int i = 0; i < 1000; ++i)
        csv += "Writer " + std::to_string(i % 17) + ",\"Hymn " + std::to_string((i * 7919) % 400) + (i % 3 == 0 ? ", Glöria\"" : "\"") + "\r\n";
    writeWholeFile("many.csv", csv);
    const ToolRun imported = tool({"import", "1", "many.csv"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported 1000\n");

    std::vector<std::string> remove{"delete", "1"};
    for (int r = 7; r <= 1000; r += 3) remove.push_back(std::to_string(r));
    const ToolRun deleted = tool(remove);
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "deleted 332\n");

    const ToolRun verified = tool({"verify", "1"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
    EXPECT_EQ(verified.out, "0 problems\n");

    const ToolRun listed = tool({"list", "1"});
    ASSERT_EQ(listed.exitCode, 0);
    const auto lines = linesOf(listed.out);
    ASSERT_EQ(lines.size(), 668u);
    std::vector<std::pair<std::string, int>> order;
    for (const auto& line : lines) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const int record = std::stoi(line.substr(0, tab));
        EXPECT_FALSE(record >= 7 && (record - 7) % 3 == 0) << "deleted record " << record << " listed";
        order.emplace_back(upper(line.substr(tab + 1)), record);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    // Replaced by the thousand again in one change: past its first few
    // hundred deletions and additions the key is left to the rebuild at the
    // end, which must give every hymn its entry and no deleted one.
    const ToolRun replaced = tool({"import", "1", "many.csv", "--replace"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
    const auto relisted = linesOf(tool({"list", "1"}).out);
    ASSERT_EQ(relisted.size(), 1000u);
    std::vector<std::string> titles;
    for (const auto& line : relisted) titles.push_back(upper(line.substr(line.find('\t') + 1)));
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
}

TEST_F(HymnCommandsTest, ExportedHymnsImportIntoAnEmptyHymnalAsTheSameHymns) {
    ASSERT_EQ(tool({"import", "1", sampleCsv()}).exitCode, 0);
    const ToolRun exported = tool({"export", "1", "out.csv"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const ToolRun again = tool({"import", "2", "out.csv"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "imported 59\n");
    const ToolRun first = tool({"export", "1"});
    const ToolRun second = tool({"export", "2"});
    EXPECT_EQ(first.out, readWholeFile("out.csv"));
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(linesOf(first.out).front(),
              "TITLE,AUTHOR,COMPOSER,HYMNBOOK,SUBJECT,CHURCHYR,FORMAT,BIBLE,STYLE,METER,TUNE,VERSEA,VERSEB\r");
}

TEST_F(HymnCommandsTest, ImportChecksTheWholeFileFirstAndAddsNothingWhenARowIsBad) {
    struct Case {
        std::string csv, problem;
    };
    const Case cases[] = {
        {"TITLE,FOO\r\nA,b\r\n", "line 1: \"FOO\" is not a field of a hymn"},
        {"TITLE,AUTHOR\r\nA\r\n", "line 2: 1 field, the header names 2"},
        {"AUTHOR,TITLE\r\nLyte,\r\n", "line 2: TITLE is empty"},
        {"TITLE\r\nGood\r\n\"Two\r\nlines\"\r\nBad \xE2\x82\xAC\r\n", "line 5: TITLE: \"\xE2\x82\xAC\" (U+20AC) at column 5 is not in code page 437"},
        {"TITLE\rGood\rBad \xE2\x82\xAC\r", "line 3: TITLE: \"\xE2\x82\xAC\" (U+20AC) at column 5 is not in code page 437"},
        {"TITLE\r\n" + std::string(51, 'x') + "\r\n", "line 2: TITLE has 51 characters, more than 50"},
        {"TITLE\r\n\"open\r\n", "line 2: a quoted field is not closed"},
        {"AUTHOR\r\nLyte\r\n", "line 2: no TITLE"},
    };
    for (const auto& c : cases) {
        writeWholeFile("bad.csv", c.csv);
        const ToolRun run = tool({"import", "3", "bad.csv"});
        EXPECT_EQ(run.exitCode, 1) << c.problem;
        EXPECT_NE(run.err.find("bad.csv: " + c.problem + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(platform::dosExists(folder.file("HYMNS3.DAT"))) << c.problem;
    }
}

TEST_F(HymnCommandsTest, AReferenceThatCannotBeReadIsWarnedOfAtImportAndByVerifyButImported) {
    writeWholeFile("refs.csv",
                   "TITLE,BIBLE\r\n"
                   "Shepherd,Ps 23\r\n"
                   "Too Far,PSA 151\r\n"
                   "Pointed,cf. ROM 8\r\n"
                   "Unknown,\"JOH 3:16; XYZ 3\"\r\n"
                   "Continental,\"Joh 3,16\"\r\n");
    const ToolRun imported = tool({"import", "1", "refs.csv"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported 5\n");
    EXPECT_EQ(linesOf(imported.err), (std::vector<std::string>{
                                         "refs.csv: line 3: warning: BIBLE \"PSA 151\" cannot be read: Psalms has 150 chapters",
                                         "refs.csv: line 5: warning: BIBLE \"XYZ 3\" cannot be read: it names no book of the Bible",
                                     }));
    // Warnings, not problems: the exit code stays 0.
    const ToolRun verified = tool({"verify", "1"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
    EXPECT_EQ(linesOf(verified.out), (std::vector<std::string>{
                                         "HYMNS1: warning: record 2: BIBLE \"PSA 151\" cannot be read: Psalms has 150 chapters",
                                         "HYMNS1: warning: record 4: BIBLE \"XYZ 3\" cannot be read: it names no book of the Bible",
                                         "0 problems, 2 warnings",
                                     }));
    // The field stays as written.
    EXPECT_NE(tool({"get", "1", "2"}).out.find("BIBLE=PSA 151\n"), std::string::npos);
    // With a problem besides, verify still exits with 1.
    std::filesystem::remove(folder.file("HYMNS1.K01"));
    const ToolRun damaged = tool({"verify", "1"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(damaged.out.ends_with("1 problem, 2 warnings\n")) << damaged.out;
}

TEST_F(HymnCommandsTest, GetShowsTheThirteenFieldsAndUpdateChangesThem) {
    writeWholeFile("one.csv", "TITLE,TUNE\r\nAbide with Me,EVENTIDE\r\n");
    ASSERT_EQ(tool({"import", "7", "one.csv"}).exitCode, 0);
    const ToolRun changed = tool({"update", "7", "1", "AUTHOR=Henry F. Lyte", "title=Abide With Me"});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    const ToolRun got = tool({"get", "7", "1"});
    ASSERT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out,
              "TITLE=Abide With Me\nAUTHOR=Henry F. Lyte\nCOMPOSER=\nHYMNBOOK=\nSUBJECT=\nCHURCHYR=\nFORMAT=\nBIBLE=\n"
              "STYLE=\nMETER=\nTUNE=EVENTIDE\nVERSEA=\nVERSEB=\n");
    EXPECT_EQ(tool({"list", "7"}).out, "1\tAbide With Me\n");
    EXPECT_EQ(tool({"get", "7", "2"}).exitCode, 1);
    EXPECT_EQ(tool({"update", "7", "1", "TITLE="}).exitCode, 1);
    EXPECT_EQ(tool({"verify", "7"}).out, "0 problems\n");
}

TEST_F(HymnCommandsTest, AMissingKeyFileIsRebuiltAsAtStartButReadingCommandsOnlyReadAndVerifyReportsIt) {
    ASSERT_EQ(tool({"import", "4", sampleCsv()}).exitCode, 0);
    const std::string listed = tool({"list", "4"}).out;
    const std::string exported = tool({"export", "4"}).out;
    ASSERT_EQ(std::remove("HYMNS4.K01"), 0);
    const ToolRun verified = tool({"verify", "4"});
    EXPECT_EQ(verified.out, "HYMNS4: HYMNS4.K01: KEY FILE MUST BE REBUILT\n1 problem\n");
    EXPECT_FALSE(platform::dosExists(folder.file("HYMNS4.K01")));
    // List and export read the data file, in the key's order, and make nothing.
    EXPECT_EQ(tool({"list", "4"}).out, listed);
    EXPECT_EQ(tool({"export", "4"}).out, exported);
    EXPECT_FALSE(platform::dosExists(folder.file("HYMNS4.K01")));
    // A changing command opens as at start, which rebuilds it.
    ASSERT_EQ(tool({"update", "4", "1", "STYLE=Rebuilt"}).exitCode, 0);
    EXPECT_EQ(tool({"list", "4"}).out, listed);
    EXPECT_EQ(tool({"verify", "4"}).out, "0 problems\n");
}

TEST_F(HymnCommandsTest, VerifyNamesEachProblemAndChangesNothing) {
    EXPECT_EQ(tool({"verify", "1"}).out, "HYMNS1: HYMNS1.DAT is missing\n1 problem\n");
    EXPECT_FALSE(platform::dosExists(folder.file("HYMNS1.DAT")));

    ASSERT_EQ(tool({"import", "1", sampleCsv()}).exitCode, 0);
    ASSERT_EQ(tool({"delete", "1", "4", "9"}).exitCode, 0);
    // The header miscounts the deleted records, and the key loses an entry.
    std::string data = readWholeFile("HYMNS1.DAT");
    files::putU32(std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size()), 9, 3);
    writeWholeFile("HYMNS1.DAT", data);
    {
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(files::OPEN(hymns.file), 0);
        files::KeyState& key = hymns.file.keys[0];
        files::KeyNode leaf;
        files::GETNODE(key, leaf, key.header.lastLeaf);
        leaf.setCount(static_cast<std::uint8_t>(leaf.count() - 1));
        std::fill(leaf.bytes.begin() + 13 + leaf.count() * key.entrySize(), leaf.bytes.end(), 0);
        files::PUTNODE(key, leaf, key.header.lastLeaf);
        files::CLOSE(hymns.file);
    }
    const std::string dataBefore = readWholeFile("HYMNS1.DAT");
    const std::string keyBefore = readWholeFile("HYMNS1.K01");
    const ToolRun run = tool({"verify", "1"});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = linesOf(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HYMNS1: the header counts 3 deleted records, the file holds 2"), lines.end()) << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HYMNS1: key: the leaves hold 56 entries, the header says 57"), lines.end()) << run.out;
    EXPECT_EQ(lines.back(), std::to_string(lines.size() - 1) + " problems");
    EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore);
    EXPECT_EQ(readWholeFile("HYMNS1.K01"), keyBefore);
}

TEST_F(HymnCommandsTest, WrongUsesAreRefusedWithTheUsage) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"get", "1"}, {"get", "8", "1"}, {"get", "1", "zero"}, {"update", "1", "1", "COLOUR=red"},
             {"update", "1", "1"}, {"delete", "1"}, {"import", "1"}, {"list"}, {"verify", "0"}}) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments[0];
        EXPECT_NE(run.err.find("usage: cantidex-tool"), std::string::npos) << arguments[0];
    }
}

// A copy of the bytes with one little-endian field of 1, 2 or 4 bytes set.
std::string withField(std::string bytes, std::size_t offset, std::size_t width, std::uint32_t value) {
    const auto span = std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (width == 1) span[offset] = static_cast<std::uint8_t>(value);
    if (width == 2) files::putU16(span, offset, static_cast<std::uint16_t>(value));
    if (width == 4) files::putU32(span, offset, value);
    return bytes;
}

TEST_F(HymnCommandsTest, VerifyNamesEveryContradictionOfAHeaderThatOpeningRefuses) {
    ASSERT_EQ(tool({"import", "1", sampleCsv()}).exitCode, 0);  // 59 hymns
    ASSERT_EQ(tool({"delete", "1", "4", "9"}).exitCode, 0);     // the deleted chain: 9, then 4
    const std::string data = readWholeFile("HYMNS1.DAT");
    const std::string key = readWholeFile("HYMNS1.K01");
    struct Case {
        const char* file;
        std::size_t offset, width;
        std::uint32_t value;
        std::string named;  // the start of the line that names it
    } cases[] = {
        {"HYMNS1.DAT", 5, 4, 70, "HYMNS1: the header's 70 record slots need "},
        {"HYMNS1.DAT", 21, 4, 40, "HYMNS1: the first record starts at 40, inside the header"},
        {"HYMNS1.DAT", 9, 4, 99, "HYMNS1: the count of deleted records 99 is beyond the 59 record slots"},
        {"HYMNS1.DAT", 33, 4, 99, "HYMNS1: the head of the deleted chain 99 is beyond the 59 record slots"},
        {"HYMNS1.DAT", 25, 4, 99, "HYMNS1: the highest live record 99 is beyond the 59 record slots"},
        {"HYMNS1.DAT", 29, 4, 99, "HYMNS1: the lowest live record 99 is beyond the 59 record slots"},
        // Record 9's link, at the start of its slot, leads back to itself.
        {"HYMNS1.DAT", 461 + 8 * 655 + 1, 4, 9, "HYMNS1: the deleted chain runs in a circle through record 9"},
        {"HYMNS1.K01", 29, 1, 8, "HYMNS1: key: the header's 8 entries a node are not the 9 that entries of 54 bytes fill"},
        {"HYMNS1.K01", 8, 4, 0, "HYMNS1: key: the header counts no nodes"},
        {"HYMNS1.K01", 8, 4, 5000, "HYMNS1: key: the header counts 5000 nodes, the file holds "},
        {"HYMNS1.K01", 0, 4, 5000, "HYMNS1: key: the root 5000 is not one of the "},
        {"HYMNS1.K01", 12, 4, 0, "HYMNS1: key: the last leaf 0 is not one of the "},
        {"HYMNS1.K01", 33, 2, 0, "HYMNS1: key: the depth is 0"},
        {"HYMNS1.K01", 33, 2, 200, "HYMNS1: key: a depth of 200 needs more than the "},
        {"HYMNS1.K01", 4, 4, 5000, "HYMNS1: key: the 5000 entries do not fit in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const std::string before = std::string(c.file) == "HYMNS1.DAT" ? data : key;
        const std::string damaged = withField(before, c.offset, c.width, c.value);
        writeWholeFile(c.file, damaged);
        const ToolRun run = runTool({"--dir", folder.path(), "verify", "1"}, 60);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
        const auto lines = linesOf(run.out);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(c.named, 0) == 0; }))
            << run.out;
        EXPECT_EQ(readWholeFile(c.file), damaged);
        writeWholeFile(c.file, before);
    }
    EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
}

}  // namespace
}  // namespace cantidex::tool
