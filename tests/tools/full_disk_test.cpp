// A full disk for real: a small tmpfs, at ten sizes, holds the 59 sample
// hymns, and the real tool imports more hymns and rebuilds the key until
// the disk is full. Each command ends with the fatal report (exit 255) or
// succeeds; a command that fails leaves the hymnal as it was before it
// (an import adds all of its rows or none; a rebuild leaves the old key
// file byte for byte), sound on the full disk and in a roomy folder.
//
// It mounts, so it runs as root. A user who is not root runs it again in
// a user and mount namespace of its own (unshare -rm), where it is root of
// that namespace and may mount a tmpfs; where even that is refused, it
// fails and says why.

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/change_journal.h"
#include "files/open_close.h"
#include "hymnal/hymnals.h"
#include "platform/name_case.h"
#include "support/declared_file.h"
#include "hymnal_inspection.h"
#include "support/disk_replay.h"
#include "support/scratch_folder.h"
#include "tools/csv.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::FolderImage;
using cantidex::testing::ScratchFolder;
namespace stream = cantidex::testing;

constexpr std::uint32_t rowsPerImport = 25;
constexpr int importsAtMost = 16;  // far more than any of the disks holds

class FullDiskTest : public HymnalInspectionTest {
protected:
    ScratchFolder inputs;  // the CSV files
    ScratchFolder roomy;   // the sample hymnal, and copies of the full disk
    std::string disk;      // where the small disk is mounted
    bool mounted = false;
    std::vector<std::string> faults;  // of the disk size under test
    std::vector<HymnFields> onDisk;   // the hymns last seen on the small disk

    void fault(const std::string& what) { faults.push_back(what); }

    // True when this process may mount. Otherwise this test is run again,
    // alone, by this same program under unshare -rm, and its result is taken
    // for this one's: the caller returns at once.
    bool mayMountOrRanInNamespace() {
        if (geteuid() == 0) return true;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        const std::string outPath = inputs.file("namespace.out");
        std::error_code failure;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", failure).string();
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execlp("unshare", "unshare", "-rm", "--", self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
            std::printf("unshare could not be started: %s\n", std::strerror(errno));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const std::string said = cantidex::testing::readWholeFile(outPath);
        std::printf("run again as root of a namespace of its own (unshare -rm):\n%s", said.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "uid " << geteuid() << " cannot mount the full disk's tmpfs; unshare -rm, which would let it, ended with status "
            << status << " (run the test as root where user namespaces are off):\n" << said;
        EXPECT_NE(said.find("[  PASSED  ] 1 test."), std::string::npos) << "the test did not run in the namespace:\n" << said;
        return false;
    }

    void TearDown() override {
        unmount();
        HymnalInspectionTest::TearDown();
    }

    // Mounts a tmpfs of that many KiB; false, with the reason given as a
    // failure of the test, when the system refuses.
    bool mountDisk(unsigned kib) {
        disk = folder.file("disk");
        mkdir(disk.c_str(), 0755);
        const std::string options = "size=" + std::to_string(kib) + "k";
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            ADD_FAILURE() << "mount -t tmpfs -o " << options << " tmpfs " << disk << " was refused: " << std::strerror(errno);
            return false;
        }
        mounted = true;
        return true;
    }

    void unmount() {
        if (!mounted) return;
        if (umount2(disk.c_str(), 0) != 0) umount2(disk.c_str(), MNT_DETACH);
        mounted = false;
    }

    // The hymnal seen afresh: sound, or a fault naming `when`.
    SeenHymnal soundHymnal(const std::string& dir, const std::string& when) {
        SeenHymnal seen = inspect(dir);
        for (const auto& problem : seen.problems) fault(when + ": " + problem);
        if (dir == disk) onDisk = seen.rows;
        return seen;
    }

    // The hymnal on the full disk, and a copy of it on a roomy one, must
    // both be as they were before the command that failed.
    void expectAsBefore(const std::vector<HymnFields>& before, const std::string& when) {
        expectRows(soundHymnal(disk, when + ", on the full disk").rows, before, when + ", on the full disk");
        ScratchFolder copy;
        stream::writeFolderImage(copy.path(), stream::readFolderImage(disk));
        expectRows(soundHymnal(copy.path(), when + ", copied off the full disk").rows, before, when + ", copied off the full disk");
    }

    void expectRows(const std::vector<HymnFields>& seen, const std::vector<HymnFields>& expected, const std::string& when) {
        if (sorted(seen) != sorted(expected))
            fault(when + ": " + std::to_string(seen.size()) + " hymns, not the " + std::to_string(expected.size()) + " before");
    }

    // The fatal report, naming the full disk as the cause, and with a code.
    void expectFatalReport(const ToolRun& run, const std::string& when) {
        if (run.exitCode != 255 || run.err.find("\r\nERROR CODE:") == std::string::npos)
            fault(when + " exited " + std::to_string(run.exitCode) + " without the fatal report: " + firstLines(run.err, 3));
        else if (run.err.find("\r\nDOS ERROR :39 DISK FULL\r\n") == std::string::npos || run.err.find("ERROR CODE:0 ") != std::string::npos)
            fault(when + " did not name the full disk: " + firstLines(run.err, 4));
    }

    // One import onto the hymns there are: all its rows, or the fatal
    // report and none. True when the disk was full.
    bool importOnce(const std::string& csvPath, const std::vector<HymnFields>& rows, std::vector<HymnFields>& hymns,
                    const std::string& when) {
        const ToolRun run = toolIn(disk, {"import", "1", csvPath});
        if (run.exitCode == 0) {
            hymns.insert(hymns.end(), rows.begin(), rows.end());
            expectRows(soundHymnal(disk, when).rows, hymns, when + " worked, but");
            return false;
        }
        expectFatalReport(run, when);
        expectAsBefore(hymns, when + " failed");
        return true;
    }

    // One rebuild: it works, or it ends with the fatal report and leaves
    // the old key file and the data file as they were, byte for byte.
    void rebuildOnce(bool throughTemporaryFile, const std::vector<HymnFields>& hymns, const std::string& when) {
        const FolderImage files = stream::readFolderImage(disk);
        std::vector<std::string> arguments{"rebuild", "1"};
        if (throughTemporaryFile) arguments.insert(arguments.end(), {"--sort-memory", "2048"});
        const ToolRun run = toolIn(disk, arguments);
        if (run.exitCode == 0) {
            expectRows(soundHymnal(disk, when).rows, hymns, when + " worked, but");
            return;
        }
        expectFatalReport(run, when);
        const FolderImage now = stream::readFolderImage(disk);
        for (const char* name : {"HYMNS1.K01", "HYMNS1.DAT"})
            if (now.count(name) == 0 || now.at(name) != files.at(name))
                fault(when + " failed and left " + name + " changed (" + std::to_string(now.count(name) ? now.at(name).size() : 0) +
                      " bytes, " + std::to_string(files.at(name).size()) + " before)");
        expectAsBefore(hymns, when + " failed");
    }
};

TEST_F(FullDiskTest, ImportsAndRebuildsThatFillTheDiskEndInTheFatalReportAndLeaveTheHymnalAsItWas) {
    if (!mayMountOrRanInNamespace()) return;
    ASSERT_EQ(toolIn(roomy.path(), {"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    const FolderImage sample = stream::readFolderImage(roomy.path());
    const std::vector<HymnFields> sampleRows = soundHymnal(roomy.path(), "the sample hymnal").rows;
    ASSERT_EQ(sampleRows.size(), 59u);

    std::vector<std::string> names(hymnal::hymnFieldNames.begin(), hymnal::hymnFieldNames.end());
    std::string csv = csvRecord(names);
    std::vector<HymnFields> rows;
    for (std::uint32_t row = 0; row < rowsPerImport; ++row) {
        const auto step = stream::addStep(9, row);
        csv += csvRecord(std::vector<std::string>(step.fields.begin(), step.fields.end()));
        rows.push_back(step.fields);
    }
    const std::string csvPath = inputs.file("rows.csv");
    std::ofstream(csvPath, std::ios::binary) << csv;

    // The sample takes 48k of a tmpfs; each import another 20k or so. The
    // sizes put the end of the disk at different points of an import.
    std::size_t faultySizes = 0;
    std::string summary;
    for (unsigned kib = 52; kib < 52 + 10 * 7; kib += 7) {
        if (!mountDisk(kib)) return;
        faults.clear();
        stream::writeFolderImage(disk, sample);
        std::vector<HymnFields> hymns = sampleRows;
        bool full = false;
        // Once a command has gone wrong the rest only repeat it; but a
        // rebuild on the disk as the import left it is still worth trying.
        for (int n = 1; n <= importsAtMost && !full && faults.empty(); ++n) {
            const std::string when = "import " + std::to_string(n);
            full = importOnce(csvPath, rows, hymns, when);
            if (!faults.empty()) hymns = onDisk;
            rebuildOnce(n % 2 == 0, hymns, "the rebuild after " + when);
        }
        if (!full && faults.empty()) fault("the disk never filled");
        const std::vector<HymnFields> left = soundHymnal(disk, "at the end").rows;
        for (const auto& row : sampleRows)
            if (std::find(left.begin(), left.end(), row) == left.end()) fault("sample hymn \"" + titleOf(row) + "\" is gone");
        unmount();
        summary += "\n  " + std::to_string(kib) + "k: " + (faults.empty() ? "sound" : "");
        for (std::size_t i = 0; i < faults.size() && i < 3; ++i) summary += (i == 0 ? "" : "; ") + faults[i];
        if (faults.size() > 3) summary += "; and " + std::to_string(faults.size() - 3) + " more";
        faultySizes += faults.empty() ? 0 : 1;
    }
    summary = "full disk: 10 sizes checked, " + std::to_string(faultySizes) + " failed" + summary;
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(faultySizes, 0u) << summary;
}

// Fills what is left of the disk with one file.
void fillTheDisk(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {}
    close(fd);
}

// The identity that hymnal 1 of a folder carries in its journal's start.
files::JournalIdentity hymnalIdentityIn(const std::string& folder) {
    const std::string here = platform::currentFolder();
    EXPECT_EQ(chdir(folder.c_str()), 0);
    files::JournalIdentity identity;
    {
        cantidex::testing::DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        if (files::OPEN(hymns.file) == 0) identity = files::dataFileIdentity(hymns.file).value_or(identity);
    }
    EXPECT_EQ(chdir(here.c_str()), 0);
    return identity;
}

// The opening after an interrupted change rebuilds the key from the data
// file; when the disk has no room for it, the report says so, the data
// file stays as it was, and once there is room again the next opening
// finishes the work.
TEST_F(FullDiskTest, AFullDiskDuringTheRebuildAfterAnInterruptedChangeIsReportedAsAFullDisk) {
    if (!mayMountOrRanInNamespace()) return;
    ASSERT_EQ(toolIn(roomy.path(), {"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    const std::vector<HymnFields> sampleRows = soundHymnal(roomy.path(), "the sample hymnal").rows;
    FolderImage files = stream::readFolderImage(roomy.path());
    // A change whose entry is whole in the journal, and no key file: the
    // rebuild needs room it has not got.
    files.erase("HYMNS1.K01");
    files["HYMNS1.JNL"] = files::encodeLog(7, hymnalIdentityIn(roomy.path()), {{}});
    if (!mountDisk(120)) return;
    stream::writeFolderImage(disk, files);
    fillTheDisk(disk + "/FILLER");

    const ToolRun run = toolIn(disk, {"update", "1", "1", "TITLE=Changed On A Full Disk"});
    expectFatalReport(run, "the update on the full disk");
    EXPECT_NE(run.err.find("\r\nERROR IN BUILD\r\n"), std::string::npos) << run.err;
    EXPECT_EQ(stream::readFolderImage(disk).at("HYMNS1.DAT"), files.at("HYMNS1.DAT"));

    ASSERT_EQ(unlink((disk + "/FILLER").c_str()), 0);
    expectRows(soundHymnal(disk, "with room again").rows, sampleRows, "with room again");
    EXPECT_TRUE(faults.empty()) << faults.front();
}

}  // namespace
}  // namespace cantidex::tool
