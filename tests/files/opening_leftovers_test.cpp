// What an opening meets beside the data file: the files a killed rebuild
// left, a journal that is a link, and the failures of its recovery, each
// reported by its own cause.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/change_journal.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "hymnal_fixture.h"
#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "support/fatal_report.h"
#include "support/scratch_folder.h"

namespace cantidex::files {
namespace {

using cantidex::testing::fatalReportOf;
using cantidex::testing::ScratchFolder;
using cantidex::testing::writeWholeFile;

bool nameIsThere(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

class OpeningLeftoversTest : public HymnalFileTest {
protected:
    void SetUp() override {
        HymnalFileTest::SetUp();
        createHymnal();
        identity = dataFileIdentity(file()).value();
        CLOSE(file());
    }

    JournalIdentity identity;

    std::string here(const std::string& name) const { return folder.file(name); }

    // A change whose entry is whole in the journal: the next opening for
    // changes replays it, recounts and rebuilds the key.
    void leaveAnInterruptedChange() {
        const auto log = encodeLog(7, identity, {{}});
        writeWholeFile(here("HYMNS1.JNL"), std::string(log.begin(), log.end()));
    }
};

TEST_F(OpeningLeftoversTest, AnOpeningForChangesRemovesWhatAKilledRebuildLeftAndAnInspectingOneLeavesIt) {
    ScratchFolder outside;
    const std::string target = outside.file("TARGET");
    writeWholeFile(target, "outside");
    struct Case {
        bool inspectOnly;
        bool removed;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inspectOnly ? "inspecting" : "for changes");
        writeWholeFile(here("HYMNS1.K01.NEW"), "unfinished key file");
        ASSERT_EQ(symlink(target.c_str(), here("HYMNS1.KTP").c_str()), 0);
        file().inspectOnly = c.inspectOnly;
        ASSERT_EQ(OPEN(file()), 0);
        EXPECT_EQ(leftoverBuildFiles(file()).empty(), c.removed);
        CLOSE(file());
        EXPECT_NE(nameIsThere(here("HYMNS1.K01.NEW")), c.removed);
        EXPECT_NE(nameIsThere(here("HYMNS1.KTP")), c.removed);
        EXPECT_EQ(cantidex::testing::readWholeFile(target), "outside");
        unlink(here("HYMNS1.K01.NEW").c_str());
        unlink(here("HYMNS1.KTP").c_str());
    }
}

// Links planted at the build's own names once the file is open (after the
// opening's clean-up): the build makes its files anew beside them, and the
// key file is a regular file afterwards.
TEST_F(OpeningLeftoversTest, ABuildNeverWritesThroughALinkAtItsNewKeyFileOrItsSortFile) {
    ASSERT_EQ(OPEN(file()), 0);
    for (std::uint32_t i = 0; i < 100; ++i) add("Hymn " + std::to_string((i * 7919) % 1000));
    CLOSE(file());
    ScratchFolder outside;
    for (const char* name : {"HYMNS1.K01.NEW", "HYMNS1.KTP"}) {
        SCOPED_TRACE(name);
        const std::string target = outside.file(name);
        writeWholeFile(target, "outside");
        ASSERT_EQ(OPEN(file()), 0);
        ASSERT_EQ(symlink(target.c_str(), here(name).c_str()), 0);
        setSortAreaLimit(2048);  // a few runs, through the sort file
        EXPECT_EQ(BUILD(file()), 0);
        setSortAreaLimit(defaultSortAreaBytes);
        EXPECT_EQ(cantidex::testing::readWholeFile(target), "outside");
        EXPECT_FALSE(nameIsThere(here(name)));
        struct stat info {};
        ASSERT_EQ(lstat(here("HYMNS1.K01").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_TRUE(checkKeyTree(key()).problems.empty());
        EXPECT_EQ(key().header.entries, 100u);
        CLOSE(file());
    }
}

// The probe for a journal looks at the name without following it: a link
// there is refused by name, and what it leads to is never made.
TEST_F(OpeningLeftoversTest, AJournalThatIsALinkIsSetAsideUnfollowedAndTheHymnalOpens) {
    ScratchFolder outside;
    const std::string target = outside.file("TARGET");
    ASSERT_EQ(symlink(target.c_str(), here("HYMNS1.JNL").c_str()), 0);
    ASSERT_EQ(OPEN(file()), 0);
    ASSERT_TRUE(file().journalSetAside.has_value());
    EXPECT_EQ(file().journalSetAside->reason, "it is not a regular file");
    EXPECT_EQ(file().journalSetAside->badPath, here("HYMNS1.JNL.BAD"));
    struct stat moved {};
    ASSERT_EQ(lstat(here("HYMNS1.JNL.BAD").c_str(), &moved), 0);
    EXPECT_TRUE(S_ISLNK(moved.st_mode));
    EXPECT_FALSE(nameIsThere(here("HYMNS1.JNL")));
    EXPECT_FALSE(nameIsThere(target));
    closeAll();
    EXPECT_EQ(platform::openHandleCount(), 0u);
}

// Each failure of the recovery is reported with the error of the call that
// failed, not with that of a call after it.
TEST_F(OpeningLeftoversTest, AFailedRecoveryIsReportedWithTheErrorOfTheCallThatFailed) {
    struct Case {
        const char* what;
        platform::PlannedFault fault;
        std::uint16_t code;
        std::string subject;
        std::string dosLine;
    } cases[] = {
        {"the key file cannot be removed", {platform::FileCall::remove, 1, EACCES, "HYMNS1.K01"}, 5, "HYMNS1.DAT", "DOS ERROR :0 "},
        {"the journal cannot be removed", {platform::FileCall::remove, 1, EIO, "HYMNS1.JNL"}, 14, "HYMNS1.JNL", "DOS ERROR :0 "},
        {"the folder cannot be forced to the disk", {platform::FileCall::commitFolder, 1, EIO}, 14, "HYMNS1.DAT", "DOS ERROR :0 "},
        {"the disk is full for the rebuilt key", {platform::FileCall::write, 1, ENOSPC, ".K01.NEW"}, 5, "ERROR IN BUILD",
         "DOS ERROR :39 DISK FULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        leaveAnInterruptedChange();
        platform::planFault(c.fault);
        const FatalReport report = fatalReportOf([&] {
            if (OPEN(file()) == errKeyFileMustBeRebuilt) BUILD(file());
        });
        platform::clearFaultPlan();
        EXPECT_EQ(report.code, c.code);
        EXPECT_EQ(report.lines[1], c.subject == "ERROR IN BUILD" ? c.subject : here(c.subject));
        EXPECT_EQ(report.lines[3], c.dosLine);
        closeAll();
        // Put right by the next opening once the call works again.
        ASSERT_EQ(OPEN(file()) == errKeyFileMustBeRebuilt ? BUILD(file()) : 0, 0);
        EXPECT_FALSE(nameIsThere(here("HYMNS1.JNL")));
        EXPECT_TRUE(checkKeyTree(key()).problems.empty());
        CLOSE(file());
    }
}

}  // namespace
}  // namespace cantidex::files
