// compact N and import --replace on real hymnal files: the data file
// written anew without its deleted slots, every hymn kept in title order,
// a hymnal a running Cantidex holds refused, a leftover new file named by
// verify and removed by the next opening for changes, and readers beside a
// compacting tool that see the hymnal whole, old or new.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "files/record_access.h"
#include "hymnal_inspection.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

constexpr std::uint64_t slotBytes = hymnal::hymnRecordLength + files::recordPrefixSize;

std::uint64_t fileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// The titles of a listing, in its order, and its record numbers.
std::vector<std::string> titlesOf(const std::string& listing) {
    std::vector<std::string> titles;
    for (const auto& line : linesOf(listing)) titles.push_back(line.substr(line.find('\t') + 1));
    return titles;
}

std::vector<std::uint32_t> recordsOf(const std::string& listing) {
    std::vector<std::uint32_t> records;
    for (const auto& line : linesOf(listing)) records.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find('\t')))));
    return records;
}

class CompactTest : public HymnalInspectionTest {
protected:
    ToolRun tool(const std::vector<std::string>& arguments) { return toolIn(folder.path(), arguments); }

    void importSample() {
        const ToolRun run = tool({"import", "1", CANTIDEX_SAMPLE_CSV});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Deletes every `step`th record from `first`; how many.
    std::size_t deleteEvery(std::uint32_t first, std::uint32_t step, std::uint32_t last) {
        std::vector<std::string> command{"delete", "1"};
        for (std::uint32_t r = first; r <= last; r += step) command.push_back(std::to_string(r));
        if (command.size() == 2) return 0;
        const ToolRun run = tool(command);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return command.size() - 2;
    }
};

TEST_F(CompactTest, TheDeletedSlotsGoAndEveryHymnStaysInTitleOrderRenumberedInItsOrder) {
    struct Case {
        const char* what;
        std::uint32_t first, step;  // the records deleted: first, first + step, ... (none for step 0)
    } cases[] = {
        {"nothing deleted", 1, 0},
        {"every third deleted", 2, 3},
        {"the first and the last deleted", 1, 58},
        {"all deleted", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder.file("HYMNS1.DAT"));
        std::filesystem::remove(folder.file("HYMNS1.K01"));
        importSample();
        const std::size_t deleted = c.step == 0 ? 0 : deleteEvery(c.first, c.step, 59);
        const std::size_t live = 59 - deleted;
        const ToolRun listedBefore = tool({"list", "1"});
        const ToolRun exportedBefore = tool({"export", "1"});
        const std::uint64_t sizeBefore = fileSize(folder.file("HYMNS1.DAT"));

        const ToolRun compacted = tool({"compact", "1"});
        ASSERT_EQ(compacted.exitCode, 0) << compacted.err;
        EXPECT_EQ(compacted.out, "compacted 1: " + std::to_string(live) + " hymns in " + std::to_string(live) + " slots (" +
                                     std::to_string(deleted) + " deleted slots removed)\n");
        EXPECT_EQ(compacted.err, "");
        EXPECT_EQ(fileSize(folder.file("HYMNS1.DAT")), sizeBefore - deleted * slotBytes);
        EXPECT_FALSE(std::filesystem::exists(folder.file("HYMNS1.DAT.NEW")));
        EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");

        // The same hymns in the same title order, numbered 1 to K in the
        // order their records had.
        const ToolRun listed = tool({"list", "1"});
        EXPECT_EQ(titlesOf(listed.out), titlesOf(listedBefore.out));
        EXPECT_EQ(tool({"export", "1"}).out, exportedBefore.out);
        std::vector<std::uint32_t> oldRecords = recordsOf(listedBefore.out), newRecords = recordsOf(listed.out);
        std::vector<std::uint32_t> oldSorted = oldRecords, newSorted = newRecords;
        std::sort(oldSorted.begin(), oldSorted.end());
        std::sort(newSorted.begin(), newSorted.end());
        for (std::size_t i = 0; i < newSorted.size(); ++i) EXPECT_EQ(newSorted[i], i + 1);
        for (std::size_t i = 0; i < oldRecords.size(); ++i) {
            const auto rank = std::lower_bound(oldSorted.begin(), oldSorted.end(), oldRecords[i]) - oldSorted.begin();
            EXPECT_EQ(newRecords[i], static_cast<std::uint32_t>(rank + 1)) << titlesOf(listed.out)[i];
        }
        // Again: nothing more to remove, and the hymnal as it was.
        EXPECT_EQ(tool({"compact", "1"}).out,
                  "compacted 1: " + std::to_string(live) + " hymns in " + std::to_string(live) + " slots (0 deleted slots removed)\n");
        EXPECT_EQ(tool({"list", "1"}).out, listed.out);
        // A hymn added afterwards takes the next slot.
        writeWholeFile("one.csv", "TITLE\r\nAdded Afterwards\r\n");
        ASSERT_EQ(tool({"import", "1", "one.csv"}).exitCode, 0);
        EXPECT_EQ(fileSize(folder.file("HYMNS1.DAT")), sizeBefore - deleted * slotBytes + slotBytes);
        EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
    }
}

TEST_F(CompactTest, AReplacingImportLeavesNoDeletedSlots) {
    const std::string csv = CANTIDEX_SAMPLE_CSV;
    const ToolRun first = tool({"import", "1", csv});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::uint64_t size = fileSize(folder.file("HYMNS1.DAT"));
    const ToolRun exported = tool({"export", "1"});
    for (int round = 0; round < 2; ++round) {
        const ToolRun replaced = tool({"import", "1", csv, "--replace"});
        ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
        EXPECT_EQ(replaced.err, "");
        EXPECT_EQ(fileSize(folder.file("HYMNS1.DAT")), size) << "as many slots as hymns";
        EXPECT_NE(tool({"compact", "1"}).out.find("(0 deleted slots removed)"), std::string::npos);
        EXPECT_EQ(tool({"export", "1"}).out, exported.out);
        EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
    }
    // A replacing import that fails leaves the hymnal and no new file.
    writeWholeFile("bad.csv", "TITLE\r\nFine\r\n\"broken\r\n");
    EXPECT_EQ(tool({"import", "1", "bad.csv", "--replace"}).exitCode, 1);
    EXPECT_EQ(tool({"export", "1"}).out, exported.out);
    EXPECT_FALSE(std::filesystem::exists(folder.file("HYMNS1.DAT.NEW")));
}

TEST_F(CompactTest, AHymnalARunningCantidexHoldsIsRefusedAndLeftAsItWas) {
    importSample();
    deleteEvery(1, 2, 59);
    const std::uint64_t size = fileSize(folder.file("HYMNS1.DAT"));
    {
        DeclaredFile held(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(files::OPEN(held.file), 0);
        const ToolRun refused = tool({"compact", "1"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err, "cantidex-tool: HYMNS1 is in use by another Cantidex\n");
        EXPECT_EQ(refused.out, "");
        files::CLOSE(held.file);
    }
    EXPECT_EQ(fileSize(folder.file("HYMNS1.DAT")), size);
    EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } wrong[] = {
        {{"compact"}, "compact takes a hymnal number"},
        {{"compact", "1", "2"}, "compact takes a hymnal number"},
        {{"compact", "9"}, "the hymnal number must be 1 to 7, not \"9\""},
    };
    for (const auto& c : wrong) {
        const ToolRun run = tool(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "cantidex-tool: " + c.message);
    }
}

TEST_F(CompactTest, ALeftoverNewDataFileIsNamedByVerifyAndRemovedByTheNextOpeningForChanges) {
    importSample();
    const ToolRun exported = tool({"export", "1"});
    writeWholeFile(folder.file("HYMNS1.DAT.NEW"), "half a hymnal");
    const ToolRun verified = tool({"verify", "1"});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.out.find("HYMNS1.DAT.NEW was left by a compact or a replacing import that did not finish"), std::string::npos)
        << verified.out;
    // The export refuses to write over it, as over every file of a hymnal.
    EXPECT_EQ(tool({"export", "1", folder.file("HYMNS1.DAT.NEW")}).exitCode, 2);
    ASSERT_EQ(tool({"compact", "1"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("HYMNS1.DAT.NEW")));
    EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
    EXPECT_EQ(tool({"export", "1"}).out, exported.out);
}

// A disk that fills while the new data file is written: the fatal report,
// the new file removed, and the hymnal as it was.
TEST_F(CompactTest, ADiskThatFillsWhileTheNewFileIsWrittenLeavesTheHymnalAsItWas) {
    importSample();
    deleteEvery(2, 5, 59);
    const std::string data = readWholeFile(folder.file("HYMNS1.DAT"));
    const std::string exported = tool({"export", "1"}).out;
    std::string rows = "TITLE\r\n";
    for (int i = 0; i < 200; ++i) rows += "Replacing " + std::to_string(i) + "\r\n";
    writeWholeFile("rows.csv", rows);
    const std::vector<std::vector<std::string>> commands{{"compact", "1"}, {"import", "1", folder.file("rows.csv"), "--replace"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> all{"--dir", folder.path()};
        all.insert(all.end(), command.begin(), command.end());
        // No file may grow past 16 KiB: the new data file's writes fail there.
        const ToolRun run = runToolWith({{}, {}, 16 * 1024}, all);
        EXPECT_EQ(run.exitCode, 255) << run.err;
        EXPECT_NE(run.err.find("HYMNS1.DAT.NEW"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.file("HYMNS1.DAT.NEW")));
        EXPECT_EQ(readWholeFile(folder.file("HYMNS1.DAT")), data);
        EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
        EXPECT_EQ(tool({"export", "1"}).out, exported);
    }
}

// verify beside a writer that has made a change: the journal it holds open
// is read beside it (as the other readings read it), not reported as one
// that cannot be read.
TEST_F(CompactTest, VerifyBesideAWriterReadsTheJournalItHoldsOpen) {
    importSample();
    DeclaredFile held(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(files::OPEN(held.file), 0);
    ASSERT_EQ(files::GET(held.file, 5), 0);
    ASSERT_EQ(files::DELETE(held.file), 0);
    ASSERT_TRUE(std::filesystem::exists(folder.file("HYMNS1.JNL")));
    const ToolRun verified = tool({"verify", "1"});
    EXPECT_EQ(verified.exitCode, 0) << verified.out;
    EXPECT_EQ(verified.out, "0 problems\n");
    EXPECT_EQ(linesOf(tool({"list", "1"}).out).size(), 58u);
    files::CLOSE(held.file);
}

// Runs the tool with these arguments in a child of a child, to its end;
// false when it failed.
bool toolSucceeds(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(CANTIDEX_TOOL_PATH)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(CANTIDEX_TOOL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A tool that makes hymnal 1 compact again and again while the real tool
// reads it: each round adds hymns, deletes as many of the oldest records
// and compacts, so that every compact renumbers the hymns. No reading is
// refused, each shows the hymnal between two changes (as many hymns as
// before a round, up to those the round adds), and verify finds
// the key agreeing with the data file every time: the old files together,
// or the new ones.
TEST_F(CompactTest, ReadersBesideACompactingToolSeeTheHymnalWhole) {
    constexpr int hymns = 400, perRound = 40;
    std::string csv = "TITLE,HYMNBOOK\r\n";
    for (int i = 0; i < hymns; ++i) csv += "Hymn " + std::to_string((i * 7919) % 1000) + "," + std::to_string(i + 1) + "\r\n";
    writeWholeFile("many.csv", csv);
    std::string extra = "TITLE\r\n";
    for (int i = 0; i < perRound; ++i) extra += "Added " + std::to_string(i) + "\r\n";
    writeWholeFile("extra.csv", extra);
    ASSERT_EQ(tool({"import", "1", "many.csv"}).exitCode, 0);

    const std::string errPath = folder.file("compacting.err");
    const pid_t compacting = fork();
    if (compacting == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        dup2(err, 1);
        std::vector<std::string> oldest{"--dir", folder.path(), "delete", "1"};
        for (int r = 1; r <= perRound; ++r) oldest.push_back(std::to_string(r));
        for (int round = 0; round < 25; ++round) {
            if (!toolSucceeds({"--dir", folder.path(), "import", "1", folder.file("extra.csv")}) || !toolSucceeds(oldest) ||
                !toolSucceeds({"--dir", folder.path(), "compact", "1"}))
                _exit(1);
        }
        _exit(0);
    }
    std::size_t readings = 0;
    int status = 0;
    for (bool running = true; running;) {
        running = waitpid(compacting, &status, WNOHANG) == 0;
        const ToolRun listed = tool({"list", "1"});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        const std::size_t count = linesOf(listed.out).size();
        // The deletions are one change each.
        EXPECT_TRUE(count >= hymns && count <= hymns + perRound) << count << " hymns listed";
        const ToolRun verified = tool({"verify", "1"});
        EXPECT_EQ(verified.out, "0 problems\n") << verified.err;
        ++readings;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readWholeFile(errPath);
    EXPECT_GT(readings, 1u);
    EXPECT_EQ(tool({"verify", "1"}).out, "0 problems\n");
    EXPECT_EQ(linesOf(tool({"list", "1"}).out).size(), static_cast<std::size_t>(hymns));
}

}  // namespace
}  // namespace cantidex::tool
