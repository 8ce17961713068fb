// Runs the real cantidex-tool on real hymnal files in a scratch folder.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/journal_format.h"
#include "files/change_journal.h"
#include "files/key_build.h"
#include "files/open_close.h"
#include "platform/dos_files.h"
#include "support/declared_file.h"
#include "support/working_folder.h"

#include "tool_run.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::DeclaredFile;
using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

TEST_F(ToolTest, RebuildWritesTheSameKeyFileAsTheEngineAndReportsItsShape) {
    writeHymnal(100);
    ASSERT_EQ(std::remove("HYMNS1.K01"), 0);
    const ToolRun run = runTool({"--dir", folder.path(), "rebuild", "1", "--sort-memory", "2000"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "rebuilt 1: 100 entries, 3 levels, 15 nodes\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(platform::dosExists(folder.file("HYMNS1.KTP")));
    const std::string byTool = readWholeFile("HYMNS1.K01");

    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(files::OPEN(hymns.file), 0);
    ASSERT_EQ(files::BUILD(hymns.file), 0);
    files::CLOSE(hymns.file);
    EXPECT_EQ(readWholeFile("HYMNS1.K01"), byTool);
}

TEST_F(ToolTest, RebuildRepairsADamagedKeyFileAndCreatesAMissingHymnal) {
    writeHymnal(30);
    writeWholeFile("HYMNS1.K01", std::string(20, 'x'));  // a header cut short
    ToolRun run = runTool({"rebuild", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "rebuilt 1: 30 entries, 2 levels, 5 nodes\n");
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    EXPECT_EQ(files::OPEN(hymns.file), 0);

    run = runTool({"rebuild", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "rebuilt 2: 0 entries, 1 levels, 1 nodes\n");
    EXPECT_EQ(readWholeFile("HYMNS2.DAT").size(), 461u);
    EXPECT_EQ(readWholeFile("HYMNS2.K01").size(), 1024u);
}

TEST_F(ToolTest, AFatalFileErrorPrintsItsReportAndExits255) {
    writeHymnal(3);
    std::string data = readWholeFile("HYMNS1.DAT");
    data[0] = 'X';  // not a data file's signature
    writeWholeFile("HYMNS1.DAT", data);
    const ToolRun run = runTool({"rebuild", "1"});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("\r\n" + folder.file("HYMNS1.DAT") + "\r\nERROR CODE:36 INVALID DATA FILE\r\n"), std::string::npos)
        << run.err;
}

TEST_F(ToolTest, AHymnalThatCannotBeOpenedIsNamedWithItsError) {
    ASSERT_EQ(mkdir("HYMNS3.DAT", 0755), 0);  // a folder where the data file should be
    const ToolRun run = runTool({"rebuild", "3"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "cantidex-tool: HYMNS3: HYMNS3.DAT IS NOT A REGULAR FILE\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(ToolTest, RepairRecountsADamagedHeaderAndRebuildsTheKey) {
    writeHymnal(12);  // its key file was made empty and never filled
    ASSERT_EQ(linesOf(runTool({"list", "1"}).out).size(), 12u);  // list reads the data file
    std::string data = readWholeFile("HYMNS1.DAT");
    data[9] = 5;    // the deleted count
    data[25] = 3;   // the highest live record
    data[29] = 40;  // the lowest live record, beyond the slots
    writeWholeFile("HYMNS1.DAT", data);
    ASSERT_EQ(runTool({"verify", "1"}).exitCode, 1);

    const ToolRun run = runTool({"repair", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "repaired 1: 12 slots, 12 live, 0 deleted; header recounted; deleted chain sound; key rebuilt: 12 entries\n");
    const ToolRun verify = runTool({"verify", "1"});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    EXPECT_EQ(verify.out, "0 problems\n");
    const std::string listed = runTool({"list", "1"}).out;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 12) << listed;
}

// The identity of hymnal n of the current folder, which its journal names.
files::JournalIdentity identityOfHymnal(int number) {
    DeclaredFile hymns(hymnal::hymnalDeclaration(number));
    EXPECT_EQ(files::OPEN(hymns.file), 0);
    return files::dataFileIdentity(hymns.file).value();
}

TEST_F(ToolTest, AnInterruptedChangeIsReportedByVerifyAndFinishedByTheNextOpening) {
    ASSERT_EQ(runTool({"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    // A change recorded in full whose bytes never reached the data file: the
    // title of record 2 becomes "Aaa".
    std::string slot = readWholeFile("HYMNS1.DAT").substr(461 + 655, 655);
    slot.replace(5, 50, std::string("Aaa").append(47, ' '));
    const auto bytes = files::encodeLog(1, identityOfHymnal(1), {{{461 + 655, {slot.begin(), slot.end()}}}});
    writeWholeFile("HYMNS1.JNL", std::string(bytes.begin(), bytes.end()));
    const std::string dataBefore = readWholeFile("HYMNS1.DAT");

    const ToolRun verify = runTool({"verify", "1"});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.out.find("HYMNS1: a change was interrupted"), std::string::npos) << verify.out;
    EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore);  // verify changes nothing
    EXPECT_TRUE(platform::dosExists(folder.file("HYMNS1.JNL")));

    // Reading commands change nothing; a command that changes the hymnal
    // opens it as at start, which finishes the change.
    EXPECT_EQ(runTool({"list", "1"}).exitCode, 0);
    EXPECT_TRUE(platform::dosExists(folder.file("HYMNS1.JNL")));
    const ToolRun rebuild = runTool({"rebuild", "1"});
    EXPECT_EQ(rebuild.exitCode, 0) << rebuild.err;
    EXPECT_FALSE(platform::dosExists(folder.file("HYMNS1.JNL")));
    const ToolRun list = runTool({"list", "1"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out.substr(0, 6), "2\tAaa\n");  // finished
    EXPECT_EQ(runTool({"verify", "1"}).out, "0 problems\n");
}

TEST_F(ToolTest, AJournalOfAnotherHymnalIsReportedByVerifySetAsideByTheNextOpeningAndNeverApplied) {
    ASSERT_EQ(runTool({"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    files::JournalIdentity other = identityOfHymnal(1);
    other.dataFileName = "HYMNS2.DAT";
    const auto bytes = files::encodeUndoJournal(461, other, {});  // it would empty hymnal 1
    const std::string journal(bytes.begin(), bytes.end());
    writeWholeFile("HYMNS1.JNL", journal);
    const std::string dataBefore = readWholeFile("HYMNS1.DAT");

    const ToolRun verify = runTool({"verify", "1"});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_EQ(verify.out, "HYMNS1: the journal HYMNS1.JNL would be set aside, not applied: it belongs to HYMNS2.DAT\n1 problem\n");
    EXPECT_EQ(readWholeFile("HYMNS1.JNL"), journal);  // verify renames nothing

    // A reading lays only a journal that belongs over what it reads, and
    // renames nothing.
    const ToolRun list = runTool({"list", "1"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 59) << list.out;
    EXPECT_EQ(readWholeFile("HYMNS1.JNL"), journal);

    const ToolRun rebuild = runTool({"rebuild", "1"});
    EXPECT_EQ(rebuild.exitCode, 0) << rebuild.err;
    EXPECT_EQ(rebuild.err, "cantidex-tool: HYMNS1: the journal was set aside as " + folder.file("HYMNS1.JNL.BAD") +
                               ", not applied: it belongs to HYMNS2.DAT\n");
    const std::string listedAfter = runTool({"list", "1"}).out;
    EXPECT_EQ(std::count(listedAfter.begin(), listedAfter.end(), '\n'), 59) << listedAfter;
    EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore);
    EXPECT_FALSE(platform::dosExists(folder.file("HYMNS1.JNL")));
    EXPECT_EQ(readWholeFile("HYMNS1.JNL.BAD"), journal);
    EXPECT_EQ(runTool({"verify", "1"}).out, "0 problems\n");
}

// A folder in which, while it is sealed, files can be made and written but
// never removed, not even by root (the append-only attribute). Where the
// folder's file system has no such attribute, a small tmpfs mounted on it is
// used instead (as root). `refusal` says why neither could be had.
class SealableFolder {
public:
    explicit SealableFolder(std::string path) : path_(std::move(path)) {
        mkdir(path_.c_str(), 0755);
        if (seal(true) && seal(false)) return;
        if (mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m") != 0) {
            refusal = "neither the append-only attribute nor a tmpfs (which needs root) can be had at " + path_ + ": " +
                      std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (!seal(true) || !seal(false)) refusal = "the append-only attribute is refused on a tmpfs: " + std::string(std::strerror(errno));
    }
    ~SealableFolder() {
        seal(false);
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    SealableFolder(const SealableFolder&) = delete;
    SealableFolder& operator=(const SealableFolder&) = delete;

    bool seal(bool on) {
        const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        const int failure = errno;
        close(fd);
        errno = failure;
        return done;
    }

    std::string refusal;

private:
    std::string path_;
    bool mounted_ = false;
};

// A journal that cannot be removed at closing: the real tool makes the
// change, names the journal on its error output and ends with 1; nothing is
// lost, and the next opening for changes removes the journal, the change in
// place.
TEST_F(ToolTest, AJournalThatCannotBeRemovedAtClosingIsNamedAndTheToolEndsWith1) {
    const std::string dir = folder.file("hymnals");
    SealableFolder hymnals(dir);
    // A user who is not root has neither the attribute nor a tmpfs of the
    // first namespace; the test says so and is skipped, never passed quietly.
    if (!hymnals.refusal.empty() && geteuid() != 0) GTEST_SKIP() << hymnals.refusal << " (run as root)";
    ASSERT_TRUE(hymnals.refusal.empty()) << hymnals.refusal;
    ASSERT_EQ(runTool({"--dir", dir, "import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    const std::string before = runTool({"--dir", dir, "get", "1", "2"}).out;
    ASSERT_EQ(before.find("Aaa"), std::string::npos);

    ASSERT_TRUE(hymnals.seal(true)) << std::strerror(errno);
    const ToolRun update = runTool({"--dir", dir, "update", "1", "2", "TITLE=Aaa"});
    EXPECT_EQ(update.exitCode, 1) << update.err;
    EXPECT_NE(update.err.find("cantidex-tool: " + dir + "/HYMNS1.JNL could not be removed"), std::string::npos) << update.err;
    EXPECT_TRUE(platform::dosExists(dir + "/HYMNS1.JNL"));
    ASSERT_TRUE(hymnals.seal(false)) << std::strerror(errno);

    // The change was made, and the journal holds nothing more to do.
    const ToolRun verify = runTool({"--dir", dir, "verify", "1"});
    EXPECT_EQ(verify.out, "0 problems\n") << verify.out;
    const ToolRun next = runTool({"--dir", dir, "update", "1", "3", "AUTHOR=Anon"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.err, "");
    EXPECT_FALSE(platform::dosExists(dir + "/HYMNS1.JNL"));
    const ToolRun list = runTool({"--dir", dir, "list", "1"});
    EXPECT_EQ(list.out.substr(0, 6), "2\tAaa\n") << list.out;
    EXPECT_EQ(runTool({"--dir", dir, "verify", "1"}).out, "0 problems\n");
}

// A data file that opening refuses does not hide its journal from verify:
// the journal is judged against the data file as it stands, beside the
// refusal, and nothing is changed.
TEST_F(ToolTest, VerifyJudgesTheJournalOfADataFileThatCannotBeOpened) {
    ASSERT_EQ(runTool({"import", "1", CANTIDEX_SAMPLE_CSV}).exitCode, 0);
    const std::string data = readWholeFile("HYMNS1.DAT");
    const files::JournalIdentity own = identityOfHymnal(1);
    files::JournalIdentity other = own;
    other.dataFileName = "HYMNS2.DAT";
    std::string slot = data.substr(461 + 655, 655);
    slot.replace(5, 50, std::string("Aaa").append(47, ' '));
    const auto change = files::encodeLog(1, own, {{{461 + 655, {slot.begin(), slot.end()}}}});
    std::string incompatible = data;
    incompatible[2] = static_cast<char>(incompatible[2] | 0x10);  // an attribute this engine cannot work with

    struct Case {
        const char* what;
        std::string data;
        std::vector<std::uint8_t> journal;
        std::string journalLine;  // after "HYMNS1: "
    };
    const Case cases[] = {
        {"a change waits", incompatible, change, "a change was interrupted; the next opening by the program or the tool finishes it"},
        {"another hymnal's journal", incompatible, files::encodeLog(1, other, {}),
         "the journal HYMNS1.JNL would be set aside, not applied: it belongs to HYMNS2.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeFile("HYMNS1.DAT", c.data);
        const std::string journal(c.journal.begin(), c.journal.end());
        writeWholeFile("HYMNS1.JNL", journal);
        const ToolRun verify = runTool({"verify", "1"});
        EXPECT_EQ(verify.exitCode, 1);
        const std::vector<std::string> lines = linesOf(verify.out);
        ASSERT_EQ(lines.size(), 3u) << verify.out;
        EXPECT_EQ(lines[0].rfind("HYMNS1: HYMNS1.DAT: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "HYMNS1: " + c.journalLine);
        EXPECT_EQ(lines[2], "2 problems");
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), c.data);
        EXPECT_EQ(readWholeFile("HYMNS1.JNL"), journal);
    }
}

// The names in the working folder but the tool's caught output, and in
// the folders there.
std::vector<std::string> madeHere() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
        if (entry.path().filename() != "tool.out" && entry.path().filename() != "tool.err")
            names.push_back(entry.path().lexically_relative(".").string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each command line: its exit code, the stream that speaks and its first
// line, the command's usage after a mistake in its words (and only the
// pointer to the help after any other mistake), and what it made.
TEST_F(ToolTest, EachCommandLineEndsWithItsCodeItsFirstLineOnItsStreamAndMakesOnlyWhatItShould) {
    enum Stream { out, err };
    const std::string tryHelp = "Try 'cantidex-tool --help' for more information.";
    const std::string rebuildUsage = "usage: cantidex-tool rebuild N [--sort-memory BYTES]";
    const std::string calendarUsage = "usage: cantidex-tool calendar YEAR | --date DATE";
    const cantidex::testing::ScratchFolder inputs;
    const std::string csv = inputs.file("one.csv");
    writeWholeFile(csv, "TITLE\r\nOne\r\n");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        Stream speaks;
        std::string firstLine;
        std::string secondLine;  // empty: none, or not looked at
        std::vector<std::string> made;
    } cases[] = {
        // Mistakes of the options or the command: one line, and where the help is.
        {{}, 2, err, "cantidex-tool: no command given", tryHelp, {}},
        {{"frobnicate"}, 2, err, "cantidex-tool: unknown command 'frobnicate'", tryHelp, {}},
        {{"--colour"}, 2, err, "cantidex-tool: unknown option '--colour'", tryHelp, {}},
        {{"--colour=red", "list", "1"}, 2, err, "cantidex-tool: unknown option '--colour'", tryHelp, {}},
        {{"-x", "calendar", "2024"}, 2, err, "cantidex-tool: unknown option '-x'", tryHelp, {}},
        {{"--dir"}, 2, err, "cantidex-tool: option '--dir' needs a folder", tryHelp, {}},
        {{"--dir="}, 2, err, "cantidex-tool: option '--dir' needs a folder", tryHelp, {}},
        {{"-C"}, 2, err, "cantidex-tool: option '-C' needs a folder", tryHelp, {}},
        {{"--", "--dir", "h", "list", "1"}, 2, err, "cantidex-tool: unknown command '--dir'", tryHelp, {}},
        {{"help", "frobnicate"}, 2, err, "cantidex-tool: unknown command 'frobnicate'", tryHelp, {}},
        // Mistakes in a command's words: the line, that command's usage, the pointer.
        {{"rebuild"}, 2, err, "cantidex-tool: rebuild needs a hymnal number", rebuildUsage, {}},
        {{"--dir", "h", "rebuild", "8"}, 2, err, "cantidex-tool: the hymnal number must be 1 to 7, not \"8\"", rebuildUsage, {}},
        {{"rebuild", "1x"}, 2, err, "cantidex-tool: the hymnal number must be 1 to 7, not \"1x\"", rebuildUsage, {}},
        {{"rebuild", "1", "--sort-memory"}, 2, err, "cantidex-tool: rebuild does not take \"--sort-memory\"", rebuildUsage, {}},
        {{"rebuild", "1", "--sort-memory", "-5"}, 2, err, "cantidex-tool: --sort-memory needs a number of bytes, not \"-5\"",
         rebuildUsage, {}},
        {{"rebuild", "1", "extra"}, 2, err, "cantidex-tool: rebuild does not take \"extra\"", rebuildUsage, {}},
        // A value refused for what it says: that one line.
        {{"-Ch", "calendar", "1500"}, 2, err, "cantidex-tool: calendar takes a year from 1583 to 9999, not \"1500\"", "", {}},
        // The help, the help of one command, the version: nothing made.
        {{"--help"}, 0, out, "usage: cantidex-tool [-C DIR | --dir=DIR] [--] COMMAND [ARGUMENTS...]", "", {}},
        {{"help"}, 0, out, "usage: cantidex-tool [-C DIR | --dir=DIR] [--] COMMAND [ARGUMENTS...]", "", {}},
        {{"--dir", "h", "help", "calendar"}, 0, out, calendarUsage, "", {}},
        {{"calendar", "--help"}, 0, out, calendarUsage, "", {}},
        {{"-C", "h", "calendar", "-h"}, 0, out, calendarUsage, "", {}},
        {{"rebuild", "1", "--help"}, 0, out, rebuildUsage, "", {}},
        {{"--version"}, 0, out, std::string("cantidex-tool ") + CANTIDEX_PROJECT_VERSION, "", {}},
        // The folder, in each of getopt's spellings, and "--" before the command.
        {{"--dir=h", "list", "1"}, 0, out, "", "", {"h"}},
        {{"--dir", "h", "list", "1"}, 0, out, "", "", {"h"}},
        {{"-C", "h", "--", "list", "1"}, 0, out, "", "", {"h"}},
        {{"-Ch", "import", "1", csv}, 0, out, "imported 1", "", {"h", "h/HYMNS1.DAT", "h/HYMNS1.K01"}},
        // A command's own options end at "--" too: the word after it is searched for.
        {{"find", "--title"}, 2, err, "cantidex-tool: find --title needs a value",
         "usage: cantidex-tool find [WORDS...] [--title T] [--author A] [--composer C]", {}},
        {{"find", "--", "--title"}, 1, err, "cantidex-tool: no hymns found", "", {}},
        // A command that changes nothing makes no folder.
        {{"--dir=h", "calendar", "2024"}, 1, err, "cantidex-tool: h: No such file or directory", "", {}},
    };
    for (const auto& c : cases) {
        const std::string shown = ::testing::PrintToString(c.arguments);
        std::filesystem::remove_all("h");
        const ToolRun run = runToolWith({.input = "/dev/null"}, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
        const auto lines = linesOf(c.speaks == out ? run.out : run.err);
        EXPECT_EQ(lines.empty() ? "" : lines[0], c.firstLine) << shown;
        if (c.speaks == err) {
            EXPECT_EQ(run.out, "") << shown;
            if (!c.secondLine.empty()) {
                EXPECT_EQ(lines.size() > 1 ? lines[1] : "", c.secondLine) << shown;
                EXPECT_EQ(lines.back(), tryHelp) << shown;
                EXPECT_EQ(run.err.find("commands:"), std::string::npos) << shown << ": not the whole help";
            } else {
                EXPECT_EQ(lines.size(), 1u) << shown << ": " << run.err;
            }
        } else {
            EXPECT_EQ(run.err, "") << shown;
        }
        EXPECT_EQ(madeHere(), c.made) << shown;
    }
}

// The help names every command with its usage and summary, and fits a
// terminal of 80 columns.
TEST_F(ToolTest, TheHelpNamesEveryCommandInEightyColumns) {
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("  rebuild N [--sort-memory BYTES]     rebuild the key file of hymnal N from its\n"),
              std::string::npos) << help.out;
    for (const char* named : {"list N", "get N RECNO", "import N FILE.csv", "export N [FILE]", "update N RECNO", "delete N RECNO",
                              "verify [N", "find [WORDS...]", "index N|all", "calendar YEAR", "repair N", "compact N",
                              "service add DATE", "sung [WORDS...]", "-C, --dir DIR", "--version"})
        EXPECT_NE(help.out.find(named), std::string::npos) << named;
    for (const auto& line : linesOf(help.out)) EXPECT_LT(line.size(), 80u) << line;
}

}  // namespace
}  // namespace cantidex::tool
