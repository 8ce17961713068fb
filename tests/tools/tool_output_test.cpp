// What the tool writes where the user says, and what it refuses before it
// touches anything: export never over a hymnal's own files and never half
// written, --dir made only for a right use, a sort area no larger than the
// machine, and verify going on past something odd where a journal belongs.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "platform/dos_files.h"
#include "tool_run.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;
namespace fs = std::filesystem;

std::set<std::string> namesIn(const std::string& path) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename().string());
    return names;
}

class ToolOutputTest : public ToolTest {
protected:
    std::string hymnalFolder;  // where the hymnals are: a folder of the scratch folder

    void SetUp() override {
        ToolTest::SetUp();
        hymnalFolder = folder.file("hymnals");
        fs::create_directory(hymnalFolder);
    }

    // The tool started in the scratch folder, on the hymnals of hymnalFolder.
    ToolRun tool(const std::vector<std::string>& arguments, const ToolStreams& streams = {}) {
        std::vector<std::string> all{"--dir", hymnalFolder};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runToolWith(streams, all);
    }

    std::string hymnalFile(const std::string& name) const { return hymnalFolder + "/" + name; }

    void importSample(int hymnal) {
        const ToolRun run = tool({"import", std::to_string(hymnal), CANTIDEX_SAMPLE_CSV});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Every file of the hymnal folder with its bytes.
    std::map<std::string, std::string> hymnalBytes() const {
        std::map<std::string, std::string> bytes;
        for (const auto& name : namesIn(hymnalFolder))
            if (fs::is_regular_file(hymnalFile(name))) bytes[name] = readWholeFile(hymnalFile(name));
        return bytes;
    }
};

TEST_F(ToolOutputTest, ExportRefusesEveryNameOfAHymnalsFileInOneLineAndChangesNothing) {
    importSample(1);
    importSample(2);
    // Files the engine makes beside a hymnal at times, here to be found by name.
    for (const char* name : {"HYMNS1.JNL", "HYMNS1.K01.NEW", "VORANTE.DMP"}) writeWholeFile(hymnalFile(name), "kept");
    fs::create_directory(folder.file("elsewhere"));
    ASSERT_EQ(symlink(hymnalFile("HYMNS1.DAT").c_str(), folder.file("elsewhere/link.csv").c_str()), 0);
    ASSERT_EQ(link(hymnalFile("HYMNS1.DAT").c_str(), folder.file("elsewhere/hard.csv").c_str()), 0);
    const auto before = hymnalBytes();
    const auto elsewhereBefore = namesIn(folder.file("elsewhere"));

    // Names from the folder the tool starts in (the scratch folder), and
    // from the hymnal folder itself.
    struct Case {
        std::string startIn, target;
    } cases[] = {
        {"hymnals", "HYMNS1.DAT"},       {"hymnals", "hymns1.dat"},         {"hymnals", "./HYMNS1.K01"},
        {"hymnals", "HYMNS2.DAT"},       {"hymnals", "HYMNS1.JNL"},         {"hymnals", "HYMNS1.K01.NEW"},
        {"hymnals", "VORANTE.DMP"},      {"hymnals", "HYMNS1.JNL.BAD"},     {"hymnals", "hymns1.ktp"},
        {"hymnals", "../hymnals/HYMNS1.DAT"}, {".", "hymnals/HYMNS1.DAT"}, {".", "elsewhere/link.csv"},
        {".", "elsewhere/hard.csv"},     {".", "elsewhere/../hymnals/Hymns1.Dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(chdir(folder.file(c.startIn).c_str()), 0);
        const ToolRun run = runTool({"--dir", hymnalFolder, "export", "1", c.target});
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "cantidex-tool: " + c.target + " is a hymnal's file; the export is not written over it\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(hymnalBytes(), before);
        EXPECT_EQ(namesIn(folder.file("elsewhere")), elsewhereBefore);
    }
}

TEST_F(ToolOutputTest, ExportReplacesAnOrdinaryFileWholeAndLeavesNoTemporaryFile) {
    importSample(1);
    const std::string expected = tool({"export", "1"}).out;
    ASSERT_TRUE(expected.starts_with("TITLE,AUTHOR,"));
    writeWholeFile("out.csv", "an older export\n");
    chmod("out.csv", 0640);
    fs::create_directory("links");
    writeWholeFile("links/real.csv", "older still\n");
    ASSERT_EQ(symlink(folder.file("links/real.csv").c_str(), folder.file("links/via.csv").c_str()), 0);

    for (const std::string target : {"out.csv", "new.csv", "links/via.csv"}) {
        const ToolRun run = tool({"export", "1", target});
        EXPECT_EQ(run.exitCode, 0) << target << run.err;
        EXPECT_EQ(run.out, "") << target;
    }
    EXPECT_EQ(readWholeFile("out.csv"), expected);
    EXPECT_EQ(readWholeFile("new.csv"), expected);
    struct stat status {};
    ASSERT_EQ(stat("out.csv", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
    // Through a link the file it leads to gets the hymns, and the link stays.
    EXPECT_TRUE(fs::is_symlink("links/via.csv"));
    EXPECT_EQ(readWholeFile("links/real.csv"), expected);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"hymnals", "links", "new.csv", "out.csv", "tool.err", "tool.out"}));
    EXPECT_EQ(namesIn(folder.file("links")), (std::set<std::string>{"real.csv", "via.csv"}));
}

TEST_F(ToolOutputTest, AFailedExportLeavesTheOldFileAndADeviceIsWrittenAsItIs) {
    importSample(1);
    writeWholeFile("out.csv", "an older export\n");
    // No file may grow past 4 KiB: the 59 hymns need more, the hymnal's own
    // writes at opening fit.
    ToolStreams limited;
    limited.fileSizeLimit = 4096;
    const ToolRun cut = tool({"export", "1", "out.csv"}, limited);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.err, "cantidex-tool: cannot write out.csv: " + std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(readWholeFile("out.csv"), "an older export\n");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"hymnals", "out.csv", "tool.err", "tool.out"}));

    // A device takes the bytes directly, and its error is named.
    const ToolRun full = tool({"export", "1", "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "cantidex-tool: cannot write /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n");
    const ToolRun nowhere = tool({"export", "1", "/dev/null"});
    EXPECT_EQ(nowhere.exitCode, 0) << nowhere.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ToolOutputTest, AWrongUseMakesNoHymnalFolder) {
    const std::vector<std::vector<std::string>> wrongUses{
        {"frobnicate"},
        {"list", "1", "extra"},
        {"get", "1", "zero"},
        {"import", "1"},
        {"import", "9", "hymns.csv"},
        {"export", "1", "a.csv", "b.csv"},
        {"update", "1", "1", "COLOUR=red"},
        {"delete", "1", "-3"},
        {"rebuild", "1", "--sort-memory", "0"},
        {"rebuild", "1", "--sort-memory", "1000000000000000"},
        {"repair", "1", "2"},
        {"verify", "8"},
        {"find", "--format", "xml"},
        {"index", "1"},
    };
    for (const auto& arguments : wrongUses) {
        SCOPED_TRACE(arguments[0]);
        std::vector<std::string> line{"--dir", folder.file("new/hymnals")};
        line.insert(line.end(), arguments.begin(), arguments.end());
        const ToolRun run = runTool(line);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_FALSE(fs::exists(folder.file("new"))) << run.err;
    }
    // A right use makes it, as before; a changing command makes the hymnal in it.
    EXPECT_EQ(runTool({"--dir", folder.file("new/hymnals"), "list", "1"}).exitCode, 0);
    EXPECT_TRUE(fs::is_directory(folder.file("new/hymnals")));
    EXPECT_EQ(runTool({"--dir", folder.file("new/hymnals"), "repair", "1"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(folder.file("new/hymnals/HYMNS1.DAT")));
}

TEST_F(ToolOutputTest, ASortAreaLargerThanTheMachinesMemoryIsAWrongUseInOneLine) {
    importSample(1);
    const auto before = hymnalBytes();
    const std::uint64_t memory = std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGE_SIZE));
    for (const std::uint64_t bytes : {memory + 1, std::uint64_t{1000000000000000}}) {
        const ToolRun run = tool({"rebuild", "1", "--sort-memory", std::to_string(bytes)});
        EXPECT_EQ(run.exitCode, 2) << bytes;
        EXPECT_EQ(run.err, "cantidex-tool: --sort-memory of " + std::to_string(bytes) + " bytes is more than the " +
                               std::to_string(memory) + " bytes of this machine's memory\n");
        EXPECT_EQ(hymnalBytes(), before);
    }
}

TEST_F(ToolOutputTest, VerifyNamesWhatStandsWhereAJournalBelongsAndChecksTheOtherHymnals) {
    importSample(1);
    importSample(2);
    writeWholeFile(folder.file("a-file"), "not a journal");
    const std::string notRegular = "HYMNS1: the journal HYMNS1.JNL would be set aside, not applied: it is not a regular file";
    struct Case {
        std::string kind;
        std::function<int(const std::string&)> make;
        std::string named;  // the line that names it
    } cases[] = {
        {"a folder", [](const std::string& at) { return mkdir(at.c_str(), 0755); }, "HYMNS1: HYMNS1.JNL is a folder, not a journal"},
        {"a symbolic link", [&](const std::string& at) { return symlink(folder.file("a-file").c_str(), at.c_str()); }, notRegular},
        {"a pipe", [](const std::string& at) { return mkfifo(at.c_str(), 0644); }, notRegular},
        {"a device", [](const std::string& at) { return mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 3)); }, notRegular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string journal = hymnalFile("HYMNS1.JNL");
        if (c.make(journal) != 0) {
            ASSERT_EQ(c.kind, "a device") << std::strerror(errno);  // only a device needs the right to make one
            continue;
        }
        const ToolRun run = runToolWith(ToolStreams{}, {"--dir", hymnalFolder, "verify"}, 60);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "");
        const auto lines = linesOf(run.out);
        ASSERT_EQ(lines.size(), 7u) << run.out;
        EXPECT_EQ(lines[0], c.named);
        EXPECT_EQ(lines[1], "HYMNS3: HYMNS3.DAT is missing");  // HYMNS2 was checked, and is sound
        EXPECT_EQ(lines.back(), "6 problems");
        fs::remove(journal);
    }
}

TEST_F(ToolOutputTest, ControlBytesOfFileNamesAndArgumentsAreShownEscaped) {
    const std::string name = "bad\x1b[2Jname\x9b.csv";  // an erasing sequence, and a lone C1 byte
    const ToolRun missing = tool({"import", "1", name});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "cantidex-tool: cannot read bad\\x1b[2Jname\\x9b.csv: " + std::string(std::strerror(ENOENT)) + "\n");
    const ToolRun wrong = tool({"get", "1", "\x1b]0;title\x07"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err.substr(0, wrong.err.find('\n')),
              "cantidex-tool: a record number must be a whole number from 1, not \"\\x1b]0;title\\x07\"");
    importSample(1);
    ASSERT_EQ(symlink(hymnalFile("HYMNS1.DAT").c_str(), "\x1b[8m.csv"), 0);
    const ToolRun refused = tool({"export", "1", "\x1b[8m.csv"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "cantidex-tool: \\x1b[8m.csv is a hymnal's file; the export is not written over it\n");
    // Letters of other scripts are shown as they are.
    const ToolRun accented = tool({"import", "1", "Crüger.csv"});
    EXPECT_EQ(accented.err, "cantidex-tool: cannot read Crüger.csv: " + std::string(std::strerror(ENOENT)) + "\n");
}

}  // namespace
}  // namespace cantidex::tool
