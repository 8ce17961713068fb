// The tool as a new user meets it: file names from the folder it was started
// in, --dir made when missing, "-" for the standard streams, write errors on
// the standard output, every bad row of an import named once, a hymnal held
// by a running Cantidex read beside it and refused to changes in words, the
// smallest sort area, and
// import --replace and the duplicate titles, --version, and the progress line.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "files/key_build.h"
#include "files/open_close.h"
#include "tool_run.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

std::vector<std::string> titlesListed(const std::string& listing) {
    std::vector<std::string> titles;
    for (const auto& line : linesOf(listing)) titles.push_back(line.substr(line.find('\t') + 1));
    return titles;
}

class FirstUseTest : public ToolTest {
protected:
    // Hymnal 1 with that many hymns, imported as a user would.
    void importHymns(int count) {
        std::string csv = "TITLE\r\n";
        for (int i = 0; i < count; ++i) csv += "Hymn " + std::to_string((i * 7919) % 1000) + "\r\n";
        writeWholeFile("hymns.csv", csv);
        const ToolRun run = runTool({"import", "1", "hymns.csv"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
};

TEST_F(FirstUseTest, FileNamesAreTakenFromTheStartingFolderAndDirIsMadeWhenMissing) {
    writeWholeFile("songs.csv", "TITLE\r\nAbide With Me\r\nBe Thou My Vision\r\n");
    const ToolRun imported = runTool({"--dir", "hymnals/mine", "import", "1", "songs.csv"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported 2\n");
    EXPECT_TRUE(std::filesystem::exists("hymnals/mine/HYMNS1.DAT"));
    EXPECT_FALSE(std::filesystem::exists("HYMNS1.DAT"));

    const ToolRun exported = runTool({"--dir", "hymnals/mine", "export", "1", "out.csv"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(readWholeFile("out.csv").find("Be Thou My Vision"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("hymnals/mine/out.csv"));

    // A name that is not there is named as given, with the reason.
    const ToolRun missing = runTool({"--dir", "hymnals/mine", "import", "1", "nothing.csv"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "cantidex-tool: cannot read nothing.csv: No such file or directory\n");
}

TEST_F(FirstUseTest, VerifyMakesNoFolder) {
    const ToolRun run = runTool({"--dir", "nowhere", "verify"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "cantidex-tool: nowhere: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

TEST_F(FirstUseTest, ADashIsTheStandardInputForImportAndTheStandardOutputForExport) {
    writeWholeFile("piped.csv", "TITLE,TUNE\r\nHoly Holy Holy,NICAEA\r\n");
    const ToolRun imported = runToolWith({folder.file("piped.csv"), {}}, {"import", "2", "-"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported 1\n");
    EXPECT_FALSE(std::filesystem::exists("-"));
    const ToolRun exported = runTool({"export", "2", "-"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find("Holy Holy Holy,,,,,,,,,,NICAEA"), std::string::npos) << exported.out;
    EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST_F(FirstUseTest, AWriteErrorOnTheStandardOutputIsAFailureThatSaysSo) {
    importHymns(300);
    const std::vector<std::vector<std::string>> commands = {{"export", "1"}, {"list", "1"}, {"get", "1", "1"}, {"verify", "1"}};
    for (const auto& command : commands) {
        const ToolRun run = runToolWith({{}, "/dev/full"}, command);
        EXPECT_EQ(run.exitCode, 1) << command[0];
        EXPECT_EQ(run.err, "cantidex-tool: standard output: No space left on device\n") << command[0];
    }
}

TEST_F(FirstUseTest, ImportNamesEveryBadRowOnceAndCountsThem) {
    struct Case {
        std::string csv;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        // A quoting error costs its own row only; the rows after it are still read.
        {"TITLE,AUTHOR\r\n\"Open,x\"y\r\nGood,Me\r\n,Empty\r\n\xE2\x82\xAC uro,Sign\r\nA,B,C\r\n",
         {"line 2: text after a closing quote", "line 4: TITLE is empty",
          "line 5: TITLE: \"\xE2\x82\xAC\" (U+20AC) at column 1 is not in code page 437", "line 6: 3 fields, the header names 2"}},
        {"TITLE\r\nA\"b\r\nFine\r\n", {"line 2: a quote inside an unquoted field"}},
        // An unclosed quote runs to the end of the file: reading goes on after its line.
        {"TITLE,AUTHOR\r\n\"never closed,x\r\nFine,y\r\n,z\r\n",
         {"line 2: a quoted field is not closed", "line 4: TITLE is empty"}},
    };
    for (const auto& c : cases) {
        writeWholeFile("bad.csv", c.csv);
        const ToolRun run = runTool({"import", "3", "bad.csv"});
        EXPECT_EQ(run.exitCode, 1);
        std::vector<std::string> expected;
        for (const auto& problem : c.problems) expected.push_back("bad.csv: " + problem);
        expected.push_back("cantidex-tool: " + std::to_string(c.problems.size()) +
                           (c.problems.size() == 1 ? " problem" : " problems") + "; nothing imported");
        EXPECT_EQ(linesOf(run.err), expected) << run.err;
        EXPECT_FALSE(std::filesystem::exists("HYMNS3.DAT"));
    }
}

// Writers started together race for the hymnal: one at a time has it, and
// every other is refused in the same words, whether the hymnal was taken
// before it looked or between its look and its opening.
TEST_F(FirstUseTest, WritersRacingForAHymnalAreRefusedAsInUseEveryTime) {
    importHymns(5);
    constexpr int rounds = 12;
    constexpr int together = 4;
    int updated = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<pid_t> children;
        for (int w = 0; w < together; ++w) {
            const std::string out = "race" + std::to_string(w) + ".out";
            const std::string err = "race" + std::to_string(w) + ".err";
            const std::string value = "AUTHOR=Writer " + std::to_string(round * together + w);
            const pid_t child = fork();
            if (child == 0) {
                dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
                dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
                execl(CANTIDEX_TOOL_PATH, CANTIDEX_TOOL_PATH, "update", "1", "1", value.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            children.push_back(child);
        }
        for (int w = 0; w < together; ++w) {
            int status = 0;
            waitpid(children[static_cast<std::size_t>(w)], &status, 0);
            const std::string err = readWholeFile("race" + std::to_string(w) + ".err");
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                ++updated;
                EXPECT_EQ(readWholeFile("race" + std::to_string(w) + ".out"), "updated 1\n");
                continue;
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
            EXPECT_EQ(err, "cantidex-tool: HYMNS1 is in use by another Cantidex\n") << "round " << round;
        }
    }
    EXPECT_GE(updated, rounds);
    EXPECT_EQ(runTool({"verify", "1"}).out, "0 problems\n");
}

TEST_F(FirstUseTest, AHymnalHeldByARunningCantidexIsReadBesideItAndRefusedToChangesInWords) {
    importHymns(5);
    const std::string keyBefore = readWholeFile("HYMNS1.K01");
    const std::vector<std::vector<std::string>> readings = {{"list", "1"}, {"get", "1", "1"}, {"export", "1"}};
    std::vector<std::string> alone;
    for (const auto& command : readings) alone.push_back(runTool(command).out);
    DeclaredFile holder(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(files::OPEN(holder.file), 0);
    for (std::size_t c = 0; c < readings.size(); ++c) {
        const ToolRun run = runTool(readings[c]);
        EXPECT_EQ(run.exitCode, 0) << readings[c][0] << ": " << run.err;
        EXPECT_EQ(run.out, alone[c]) << readings[c][0];
    }
    writeWholeFile("one.csv", "TITLE\r\nNew\r\n");
    const std::vector<std::vector<std::string>> changes = {
        {"import", "1", "one.csv"}, {"update", "1", "1", "TITLE=X"}, {"delete", "1", "1"}, {"rebuild", "1"}, {"repair", "1"}};
    for (const auto& command : changes) {
        const ToolRun run = runTool(command);
        EXPECT_EQ(run.exitCode, 1) << command[0];
        EXPECT_EQ(run.err, "cantidex-tool: HYMNS1 is in use by another Cantidex\n") << command[0];
    }
    const ToolRun verified = runTool({"verify", "1", "2"});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(verified.out, "HYMNS2: HYMNS2.DAT is missing\n1 problem\n");
    files::CLOSE(holder.file);
    EXPECT_EQ(readWholeFile("HYMNS1.K01"), keyBefore);
    EXPECT_EQ(runTool({"verify", "1"}).out, "0 problems\n");
}

TEST_F(FirstUseTest, ASortAreaBelowOneKeyEntryIsAWrongUseAndLeavesTheKeyFile) {
    importHymns(20);
    const std::string keyBefore = readWholeFile("HYMNS1.K01");
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    const std::size_t smallest = files::smallestSortArea(hymns.file);
    for (const std::size_t bytes : {std::size_t{1}, smallest - 1}) {
        const ToolRun run = runTool({"rebuild", "1", "--sort-memory", std::to_string(bytes)});
        EXPECT_EQ(run.exitCode, 2) << bytes;
        EXPECT_TRUE(run.err.starts_with("cantidex-tool: --sort-memory must be at least " + std::to_string(smallest) +
                                        " bytes"))
            << run.err;
        EXPECT_EQ(readWholeFile("HYMNS1.K01"), keyBefore);
    }
    const ToolRun atTheSmallest = runTool({"rebuild", "1", "--sort-memory", std::to_string(smallest)});
    EXPECT_EQ(atTheSmallest.exitCode, 0) << atTheSmallest.err;
    EXPECT_EQ(atTheSmallest.out.rfind("rebuilt 1: 20 entries", 0), 0u) << atTheSmallest.out;
    EXPECT_EQ(runTool({"verify", "1"}).out, "0 problems\n");
}

TEST_F(FirstUseTest, ImportReplaceEmptiesTheHymnalInTheSameChange) {
    writeWholeFile("first.csv", "TITLE\r\nAlpha\r\nBeta\r\nGamma\r\n");
    writeWholeFile("second.csv", "TITLE\r\nDelta\r\nBeta\r\n");
    writeWholeFile("bad.csv", "TITLE\r\nFine\r\n\"broken\r\n");
    ASSERT_EQ(runTool({"import", "1", "first.csv"}).exitCode, 0);

    // A bad file with --replace leaves every hymn where it was.
    EXPECT_EQ(runTool({"import", "1", "bad.csv", "--replace"}).exitCode, 1);
    EXPECT_EQ(titlesListed(runTool({"list", "1"}).out), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    const ToolRun replaced = runTool({"import", "1", "--replace", "second.csv"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "imported 2\n");
    EXPECT_EQ(replaced.err, "") << "replaced titles are no duplicates";
    EXPECT_EQ(titlesListed(runTool({"list", "1"}).out), (std::vector<std::string>{"Beta", "Delta"}));
    EXPECT_EQ(runTool({"verify", "1"}).out, "0 problems\n");
}

TEST_F(FirstUseTest, ATitleAlreadyInTheHymnalIsWarnedOfOrWithNoDuplicatesRefused) {
    writeWholeFile("first.csv", "TITLE\r\nAlpha\r\nBeta\r\n");
    writeWholeFile("again.csv", "TITLE\r\nBeta\r\nCharlie\r\nAlpha\r\n");
    ASSERT_EQ(runTool({"import", "1", "first.csv"}).exitCode, 0);

    const ToolRun refused = runTool({"import", "1", "again.csv", "--no-duplicates"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(linesOf(refused.err),
              (std::vector<std::string>{"cantidex-tool: 2 titles are in HYMNS1 already (first: line 2 \"Beta\"); nothing imported"}));
    EXPECT_EQ(titlesListed(runTool({"list", "1"}).out), (std::vector<std::string>{"Alpha", "Beta"}));

    const ToolRun warned = runTool({"import", "1", "again.csv"});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_EQ(warned.out, "imported 3\n");
    EXPECT_EQ(linesOf(warned.err), (std::vector<std::string>{"cantidex-tool: warning: 2 titles are in HYMNS1 already (first: line 2 "
                                                             "\"Beta\"); --no-duplicates refuses them, --replace empties the hymnal first"}));
    EXPECT_EQ(titlesListed(runTool({"list", "1"}).out),
              (std::vector<std::string>{"Alpha", "Alpha", "Beta", "Beta", "Charlie"}));
}

TEST_F(FirstUseTest, ImportOptionsOutOfPlaceAreWrongUses) {
    writeWholeFile("a.csv", "TITLE\r\nA\r\n");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"import", "1", "a.csv", "--replaced"}, {"import", "1", "a.csv", "b.csv"},
          {"import", "1", "--replace"}}) {
        const ToolRun run = runTool(command);
        EXPECT_EQ(run.exitCode, 2) << command.back();
        EXPECT_NE(run.err.find("usage: cantidex-tool"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists("HYMNS1.DAT"));
}


TEST_F(FirstUseTest, VersionPrintsTheProjectsVersionAndTouchesNothing) {
    const ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("cantidex-tool ") + CANTIDEX_PROJECT_VERSION + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists("HYMNS1.DAT"));
}


// The tool run with its standard error on a terminal (a pseudo-terminal the
// test reads) and its standard output into a file: what the terminal got.
std::string standardErrorOnATerminal(const std::vector<std::string>& arguments, const std::string& outPath) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pseudo-terminal";
    const std::string slavePath = ptsname(master);
    const pid_t child = fork();
    if (child == 0) {
        const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(slave, 2);
        dup2(out, 1);
        alarm(30);
        std::vector<char*> argv{const_cast<char*>(CANTIDEX_TOOL_PATH)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(CANTIDEX_TOOL_PATH, argv.data());
        _exit(127);
    }
    // Read while it runs, so that a full terminal buffer never holds it up;
    // the end of the child's side reads as an error.
    std::string seen;
    for (;;) {
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    return seen;
}

TEST_F(FirstUseTest, LongWorkShowsAProgressLineOnlyWhereTheStandardErrorIsATerminal) {
    importHymns(400);
    writeWholeFile("more.csv", "TITLE\r\nOne More\r\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"export", "1", "copy.csv"}, "export HYMNS1: 100%"},
        {{"verify", "1"}, "verify HYMNS1: 100%"},
        {{"rebuild", "1"}, "rebuild HYMNS1: 100%"},
        {{"import", "1", "more.csv", "--replace"}, "import HYMNS1: 100%"},  // run twice: no duplicates
    };
    for (const auto& [command, last] : cases) {
        const std::string shown = standardErrorOnATerminal(command, folder.file("out.txt"));
        EXPECT_NE(shown.find("\r" + last + "\r\x1b[K"), std::string::npos) << command[0] << ": " << shown;
        // The same work into files: not a byte of progress.
        const ToolRun quiet = runTool(command);
        EXPECT_EQ(quiet.err, "") << command[0];
        EXPECT_EQ(quiet.exitCode, 0) << command[0];
    }
}

}  // namespace
}  // namespace cantidex::tool
