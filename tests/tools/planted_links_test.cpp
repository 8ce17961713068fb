// Links and other things planted at the names of a hymnal's files, and what
// a killed rebuild leaves behind, met by the real tool. A command never
// writes through a link: it makes its files anew beside it, or refuses the
// hymnal with a message that names the file, and the link's target outside
// the folder stays as it was (or missing).

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "hymnal_inspection.h"
#include "support/disk_replay.h"
#include "support/scratch_folder.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::FolderImage;
using cantidex::testing::ScratchFolder;
using cantidex::testing::writeWholeFile;
namespace stream = cantidex::testing;

// What a folder holds, told without following links: the bytes of its
// regular files, and the names of everything else.
struct FolderListing {
    std::map<std::string, std::string> regularFiles;
    std::vector<std::string> others;
};

FolderListing listFolder(const std::string& folder) {
    FolderListing listing;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink() || !entry.is_regular_file())
            listing.others.push_back(name);
        else
            listing.regularFiles[name] = readWholeFile(entry.path().string());
    }
    return listing;
}

bool nameIsThere(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

struct Command {
    const char* name;
    std::vector<std::string> arguments;
};

class PlantedLinksTest : public HymnalInspectionTest {
protected:
    ScratchFolder outside;  // where the links lead
    FolderImage sample;     // hymnal 1 with the 59 sample hymns
    std::string csvPath;

    void SetUp() override {
        HymnalInspectionTest::SetUp();
        ScratchFolder made;
        ASSERT_EQ(toolIn(made.path(), {"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
        sample = stream::readFolderImage(made.path());
        csvPath = outside.file("rows.csv");
        writeWholeFile(csvPath, "TITLE,AUTHOR\r\nA Hymn Added Here,Someone\r\n");
    }

    // Every command that makes one of the planted names: the rebuild with a
    // small sort area, so that its runs go to the temporary file.
    std::vector<Command> commands() const {
        return {
            {"rebuild", {"rebuild", "1", "--sort-memory", "2048"}},
            {"repair", {"repair", "1"}},
            {"update", {"update", "1", "1", "TITLE=A Title Changed Here"}},
            {"import", {"import", "1", csvPath}},
        };
    }
};

TEST_F(PlantedLinksTest, ALinkAtAHymnalFileIsNeverWrittenThroughAndIsReplacedOrRefusedByName) {
    enum class Outcome {
        madeAnew,  // the command makes its files anew beside the link's name
        setAside,  // the link is moved aside unfollowed, as a journal that does not belong, and the command works
        refused,   // the hymnal is refused, naming the file
    };
    struct Planted {
        std::string name;
        Outcome outcome;
    };
    const Planted planted[] = {
        {"HYMNS1.K01.NEW", Outcome::madeAnew}, {"HYMNS1.KTP", Outcome::madeAnew}, {"HYMNS1.JNL", Outcome::setAside},
        {"HYMNS1.K01", Outcome::refused},      {"HYMNS1.DAT", Outcome::refused},
    };
    for (const Planted& at : planted) {
        for (const bool dangling : {false, true}) {
            for (const Command& command : commands()) {
                SCOPED_TRACE(at.name + (dangling ? ", a dangling link, " : ", a link to a file outside, ") + command.name);
                ScratchFolder hymnals;
                stream::writeFolderImage(hymnals.path(), sample);
                const std::string target = outside.file("TARGET");
                // What the link leads to holds what the name would: a hymnal file's bytes are the most tempting to write.
                const std::string targetBytes = sample.count(at.name) != 0
                                                    ? std::string(sample.at(at.name).begin(), sample.at(at.name).end())
                                                    : std::string("outside bytes");
                if (!dangling) writeWholeFile(target, targetBytes);
                const std::string name = hymnals.file(at.name);
                std::filesystem::remove(name);
                ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
                const FolderListing before = listFolder(hymnals.path());

                const ToolRun run = toolIn(hymnals.path(), command.arguments);
                if (dangling)
                    EXPECT_FALSE(nameIsThere(target));
                else
                    EXPECT_EQ(readWholeFile(target), targetBytes);
                const FolderListing after = listFolder(hymnals.path());
                if (at.outcome == Outcome::setAside) {
                    EXPECT_EQ(run.exitCode, 0) << run.err;
                    EXPECT_NE(run.err.find("set aside"), std::string::npos) << run.err;
                    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
                    EXPECT_EQ(after.others, std::vector<std::string>{at.name + ".BAD"});
                    EXPECT_TRUE(inspect(hymnals.path()).problems.empty()) << inspect(hymnals.path()).problems.front();
                } else if (at.outcome == Outcome::refused) {
                    EXPECT_NE(run.exitCode, 0) << run.out;
                    EXPECT_NE(run.err.find(at.name), std::string::npos) << run.err;
                    EXPECT_NE(run.err.find("NOT A REGULAR FILE"), std::string::npos) << run.err;
                    EXPECT_EQ(after.regularFiles, before.regularFiles);
                    EXPECT_EQ(after.others, before.others);
                } else {
                    EXPECT_EQ(run.exitCode, 0) << run.err;
                    EXPECT_TRUE(after.others.empty()) << after.others.front();
                    EXPECT_EQ(after.regularFiles.count("HYMNS1.K01.NEW") + after.regularFiles.count("HYMNS1.KTP"), 0u);
                    EXPECT_TRUE(inspect(hymnals.path()).problems.empty()) << inspect(hymnals.path()).problems.front();
                }
                std::filesystem::remove(target);
            }
        }
    }
}

// A hard link is a regular file: the hymnal reached by one is used, and
// its changes are the file's, under both names.
TEST_F(PlantedLinksTest, AHardLinkAtTheDataFileIsARegularFileAndIsUsed) {
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        ScratchFolder hymnals;
        stream::writeFolderImage(hymnals.path(), sample);
        const std::string shared = outside.file("SHARED.DAT");
        std::filesystem::rename(hymnals.file("HYMNS1.DAT"), shared);
        ASSERT_EQ(link(shared.c_str(), hymnals.file("HYMNS1.DAT").c_str()), 0);
        const ToolRun run = toolIn(hymnals.path(), command.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readWholeFile(shared), readWholeFile(hymnals.file("HYMNS1.DAT")));
        EXPECT_TRUE(inspect(hymnals.path()).problems.empty());
        std::filesystem::remove(shared);
    }
}

TEST_F(PlantedLinksTest, AFolderAtTheDataFileIsRefusedByName) {
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        ScratchFolder hymnals;
        ASSERT_EQ(mkdir(hymnals.file("HYMNS1.DAT").c_str(), 0755), 0);
        const ToolRun run = toolIn(hymnals.path(), command.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "cantidex-tool: HYMNS1: HYMNS1.DAT IS NOT A REGULAR FILE\n");
        EXPECT_TRUE(std::filesystem::is_directory(hymnals.file("HYMNS1.DAT")));
        EXPECT_EQ(listFolder(hymnals.path()).regularFiles.size(), 0u);
    }
}

// A rebuild killed before its end leaves its new key file and its run file;
// verify names each and changes nothing, the next change removes them.
TEST_F(PlantedLinksTest, WhatAKilledRebuildLeftIsNamedByVerifyAndRemovedByTheNextChange) {
    ScratchFolder hymnals;
    stream::writeFolderImage(hymnals.path(), sample);
    const std::string leftovers[] = {"HYMNS1.K01.NEW", "HYMNS1.KTP"};
    for (const std::string& name : leftovers) writeWholeFile(hymnals.file(name), std::string(1536, 'x'));

    // Commands that only look leave them; find reads the hymnals as they stand.
    for (const Command& inspecting : {Command{"verify", {"verify", "1"}}, Command{"find", {"find", "grace", "--hymnal", "1"}}}) {
        SCOPED_TRACE(inspecting.name);
        const ToolRun run = toolIn(hymnals.path(), inspecting.arguments);
        for (const std::string& name : leftovers) EXPECT_TRUE(nameIsThere(hymnals.file(name))) << name;
        if (std::string(inspecting.name) != "verify") {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out,
                  "HYMNS1: HYMNS1.K01.NEW was left by a rebuild that did not finish; the next change removes it\n"
                  "HYMNS1: HYMNS1.KTP was left by a rebuild that did not finish; the next change removes it\n"
                  "2 problems\n");
    }
    const ToolRun updated = toolIn(hymnals.path(), {"update", "1", "1", "TITLE=A Title Changed Here"});
    ASSERT_EQ(updated.exitCode, 0) << updated.err;
    for (const std::string& name : leftovers) EXPECT_FALSE(nameIsThere(hymnals.file(name))) << name;
    EXPECT_EQ(toolIn(hymnals.path(), {"verify", "1"}).out, "0 problems\n");
}

// A journal that is a link is no journal to apply: verify names it, as
// the opening refuses it, and neither reads what it leads to.
TEST_F(PlantedLinksTest, VerifyNamesAJournalThatIsALink) {
    ScratchFolder hymnals;
    stream::writeFolderImage(hymnals.path(), sample);
    const std::string target = outside.file("TARGET");
    ASSERT_EQ(symlink(target.c_str(), hymnals.file("HYMNS1.JNL").c_str()), 0);
    const ToolRun run = toolIn(hymnals.path(), {"verify", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(linesOf(run.out).front(), "HYMNS1: the journal HYMNS1.JNL would be set aside, not applied: it is not a regular file");
    EXPECT_FALSE(nameIsThere(target));
}

}  // namespace
}  // namespace cantidex::tool
