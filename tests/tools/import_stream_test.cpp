// Import reads its CSV file as a stream: a value or a row past what a hymn
// can hold is refused at its line without being kept, the problems named
// are capped, a file is read again after a quote that never closes, a pipe
// is read as well as a file, control bytes of the file are shown escaped,
// and a file too large for the data file is refused before anything is
// written.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "files/little_endian.h"
#include "platform/dos_files.h"
#include "tool_run.h"
#include "tool_support.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

class ImportStreamTest : public ToolTest {
protected:
    ToolRun tool(const std::vector<std::string>& arguments) {
        return runToolOnFolder(arguments);
    }

    // The lines of standard error, each checked to carry no raw control byte.
    static std::vector<std::string> errorLines(const ToolRun& run) {
        EXPECT_TRUE(std::none_of(run.err.begin(), run.err.end(), [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }))
            << run.err;
        return linesOf(run.err);
    }
};

// The first bytes of a file, without reading the rest.
std::string firstBytes(const std::string& path, std::size_t count) {
    std::string bytes(count, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(ImportStreamTest, AValueOrARowPastWhatAHymnHoldsIsRefusedAtItsLine) {
    struct Case {
        std::string what, csv;
        std::vector<std::string> problems;  // every line of standard error but the last
    } cases[] = {
        {"a long value", "TITLE\r\nGood\r\n" + std::string(1000, 'x') + "\r\nAlso good\r\n",
         {"line 3: TITLE has more than 50 characters"}},
        {"a long quoted value over many lines, and a bad row after it",
         "TITLE,AUTHOR\r\n\"" + repeated("a line\n", 20000) + "\",Watts\r\nFine,Wesley\r\nBad \xE2\x82\xAC,Newton\r\n",
         {"line 2: TITLE has more than 50 characters", "line 20004: TITLE: \"\xE2\x82\xAC\" (U+20AC) at column 5 is not in code page 437"}},
        {"a row of many fields", "TITLE\r\nGood\r\nA" + repeated(",x", 99999) + "\r\n",
         {"line 3: 100000 fields, the header names 1"}},
        {"a long header name", "TITLE," + std::string(300, 'N') + "\r\nGood,x\r\n",
         {"line 1: \"" + std::string(200, 'N') + "...\" is not a field of a hymn"}},
        {"a header of many names", "TITLE" + repeated(",AUTHOR", 59) + "\r\n",
         {}},  // its names named twice, then the count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeFile("long.csv", c.csv);
        const ToolRun run = tool({"import", "1", "long.csv"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        const auto lines = errorLines(run);
        ASSERT_FALSE(lines.empty());
        if (!c.problems.empty()) {
            std::vector<std::string> expected;
            for (const auto& problem : c.problems) expected.push_back("long.csv: " + problem);
            expected.push_back("cantidex-tool: " + counted(c.problems.size(), "problem") + "; nothing imported");
            EXPECT_EQ(lines, expected);
        } else {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "long.csv: line 1: 60 names, more than the 13 fields of a hymn"), lines.end())
                << run.err;
            EXPECT_EQ(lines.front(), "long.csv: line 1: AUTHOR is named twice");
        }
        EXPECT_FALSE(platform::dosExists(folder.file("HYMNS1.DAT")));
    }
}

TEST_F(ImportStreamTest, TheFirstHundredProblemsAreNamedAndTheRestCounted) {
    std::string csv = "AUTHOR,TITLE\r\n";
    for (int i = 0; i < 150; ++i) csv += "Watts,\r\n";
    writeWholeFile("empty-titles.csv", csv);
    const ToolRun run = tool({"import", "1", "empty-titles.csv"});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = errorLines(run);
    ASSERT_EQ(lines.size(), 102u) << run.err;
    EXPECT_EQ(lines[0], "empty-titles.csv: line 2: TITLE is empty");
    EXPECT_EQ(lines[99], "empty-titles.csv: line 101: TITLE is empty");
    EXPECT_EQ(lines[100], "empty-titles.csv: and 50 more problems");
    EXPECT_EQ(lines[101], "cantidex-tool: 150 problems; nothing imported");
}

TEST_F(ImportStreamTest, RowsAfterAQuoteThatNeverClosesAreReadAgainFarBeyondIt) {
    // The rest of the file is read in search of the closing quote, then read
    // again from the line after the opening one.
    std::string csv = "TITLE\r\n\"never closed\r\n";
    for (int i = 0; i < 100000; ++i) csv += "Good " + std::to_string(i) + "\r\n";
    csv += "Bad \xE2\x82\xAC\r\n";
    writeWholeFile("quote.csv", csv);
    const ToolRun run = tool({"import", "1", "quote.csv"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(errorLines(run), (std::vector<std::string>{"quote.csv: line 2: a quoted field is not closed",
                                                         "quote.csv: line 100003: TITLE: \"\xE2\x82\xAC\" (U+20AC) at column 5 is not in code page 437",
                                                         "cantidex-tool: 2 problems; nothing imported"}));
}

TEST_F(ImportStreamTest, APipeIsReadAsAFileIs) {
    ASSERT_EQ(mkfifo(folder.file("hymns.pipe").c_str(), 0644), 0);
    const std::string sample = readWholeFile(CANTIDEX_SAMPLE_CSV);
    for (const std::string& csv : {sample, std::string("TITLE\r\n\"open\r\nGood\r\n")}) {
        const pid_t writer = fork();
        if (writer == 0) {
            std::ofstream(folder.file("hymns.pipe"), std::ios::binary) << csv;
            _exit(0);
        }
        const ToolRun run = tool({"import", "5", "hymns.pipe"});
        waitpid(writer, nullptr, 0);
        if (csv == sample) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out, "imported 59\n");
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, "hymns.pipe: line 2: a quoted field is not closed\ncantidex-tool: 1 problem; nothing imported\n");
        }
    }
    EXPECT_EQ(linesOf(tool({"list", "5"}).out).size(), 59u);
    // Nothing is left of the copy the pipe was read into.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(ImportStreamTest, ControlBytesOfTheFileAreShownEscaped) {
    // A header that would retitle the terminal's window and clear its screen.
    writeWholeFile("escapes.csv", "TITLE,\x1b]0;owned\x07\x1b[2J,\xC2\x9B" "31m\r\nAmazing Grace,x,y\r\n");
    const ToolRun run = tool({"import", "1", "escapes.csv"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(errorLines(run), (std::vector<std::string>{"escapes.csv: line 1: \"\\x1b]0;owned\\x07\\x1b[2J\" is not a field of a hymn",
                                                         "escapes.csv: line 1: \"\\xc2\\x9b31m\" is not a field of a hymn",
                                                         "cantidex-tool: 2 problems; nothing imported"}));
}

TEST_F(ImportStreamTest, AFilePastTheDataFilesLimitIsRefusedBeforeAnythingIsWritten) {
    writeWholeFile("one.csv", "TITLE\r\nFirst\r\n");
    ASSERT_EQ(tool({"import", "1", "one.csv"}).exitCode, 0);
    // The hymnal made to hold all but one of the hymns a data file can: its
    // header counts them, and the file, sparse, is as long as they need.
    std::string header = readWholeFile("HYMNS1.DAT").substr(0, 461);
    const auto bytes = std::span(reinterpret_cast<std::uint8_t*>(header.data()), header.size());
    const std::uint32_t firstRecord = files::getU32(bytes, 21);
    const std::uint32_t slot = files::getU16(bytes, 19);
    ASSERT_EQ(slot, 655u);
    const std::uint32_t most = static_cast<std::uint32_t>((std::uint64_t{0xFFFFFFFF} - firstRecord) / slot);
    files::putU32(bytes, 5, most - 1);
    {
        std::fstream data("HYMNS1.DAT", std::ios::in | std::ios::out | std::ios::binary);
        data.write(header.data(), static_cast<std::streamsize>(header.size()));
    }
    const std::uint64_t length = firstRecord + std::uint64_t{most - 1} * slot;
    ASSERT_EQ(truncate("HYMNS1.DAT", static_cast<off_t>(length)), 0);

    writeWholeFile("two.csv", "TITLE\r\nSecond\r\nThird\r\n");
    const ToolRun refused = tool({"import", "1", "two.csv"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "cantidex-tool: two.csv has 2 hymns, more than the 1 HYMNS1 has room for (a hymnal holds at most " +
                               std::to_string(most) + " within its data file's 4 GiB); nothing imported\n");
    EXPECT_EQ(firstBytes("HYMNS1.DAT", header.size()), header);
    EXPECT_EQ(std::filesystem::file_size("HYMNS1.DAT"), length);
    EXPECT_FALSE(platform::dosExists(folder.file("HYMNS1.JNL")));

    // The last one fits.
    writeWholeFile("last.csv", "TITLE\r\nLast\r\n");
    const ToolRun last = tool({"import", "1", "last.csv"});
    EXPECT_EQ(last.exitCode, 0) << last.err;
    EXPECT_EQ(last.out, "imported 1\n");
    EXPECT_EQ(std::filesystem::file_size("HYMNS1.DAT"), length + slot);
}

}  // namespace
}  // namespace cantidex::tool
