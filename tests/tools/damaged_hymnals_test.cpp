// Every command of cantidex-tool on hymnals damaged in ways that once made
// it crash, hang or grow a file without end: each run ends in time with the
// tool's own outcome (a success after the tool's repair, a clean error, or
// the fatal report), never a sanitizer report, and no file grows.

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "tool_run.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

// Far more than any of these runs takes, even under the sanitizers.
constexpr unsigned timeLimitSeconds = 60;

struct DamagedCase {
    const char* folder;         // under tests/data/damaged
    const char* verifyProblem;  // what verify's report names
};

std::ostream& operator<<(std::ostream& out, const DamagedCase& c) { return out << c.folder; }

struct CommandCase {
    std::vector<std::string> arguments;
    bool readsOnly;  // changes nothing in the data file
};

const CommandCase commandCases[] = {
    {{"verify", "1"}, true},
    {{"list", "1"}, true},
    {{"get", "1", "1"}, true},
    {{"export", "1"}, true},
    {{"update", "1", "1", "TITLE=Zzz"}, false},
    {{"delete", "1", "1"}, false},
    {{"rebuild", "1"}, false},
};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::size_t sizeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

class DamagedHymnalTest : public ToolTest, public ::testing::WithParamInterface<DamagedCase> {
protected:
    std::string source(const std::string& name) const {
        return std::string(CANTIDEX_DAMAGED_HYMNALS) + "/" + GetParam().folder + "/" + name;
    }

    // A fresh copy of the damaged hymnal in the scratch folder.
    void copyCase() {
        for (const char* name : {"HYMNS1.DAT", "HYMNS1.K01"}) writeWholeFile(folder.file(name), readWholeFile(source(name)));
    }

    ToolRun tool(const std::vector<std::string>& arguments) {
        return runToolOnFolder(arguments, timeLimitSeconds);
    }

    // The key file a rebuild makes from this data file: what any change may
    // grow it to, with a node or two more for the change itself.
    std::size_t keyFileLimit() {
        copyCase();
        const ToolRun rebuilt = tool({"rebuild", "1"});
        EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
        const std::size_t limit = std::max(sizeOf(source("HYMNS1.K01")), sizeOf(folder.file("HYMNS1.K01")));
        return limit + 2 * 512;
    }
};

// The end of a run as the tool means it to end.
void expectCleanEnd(const ToolRun& run) {
    EXPECT_EQ(run.signal, 0) << (run.signal == SIGALRM ? "still running at the time limit" : "ended by a signal");
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    if (run.exitCode == 255) {
        EXPECT_NE(run.err.find("\r\nERROR CODE:"), std::string::npos) << run.err;
    } else if (run.exitCode == 1) {
        const bool countsProblems = run.out.find(" problems\n") != std::string::npos || run.out.find(" problem\n") != std::string::npos;
        EXPECT_FALSE(run.err.empty() && !countsProblems) << "a failure that says nothing";
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
}

TEST_P(DamagedHymnalTest, EveryCommandEndsCleanlyAndGrowsNoFile) {
    const std::size_t keyLimit = keyFileLimit();
    const std::string data = readWholeFile(source("HYMNS1.DAT"));
    const std::string key = readWholeFile(source("HYMNS1.K01"));
    for (const auto& command : commandCases) {
        SCOPED_TRACE(joined(command.arguments));
        copyCase();
        const ToolRun run = tool(command.arguments);
        expectCleanEnd(run);
        const std::string dataAfter = readWholeFile(folder.file("HYMNS1.DAT"));
        EXPECT_EQ(dataAfter.size(), data.size());
        if (command.readsOnly) {
            EXPECT_EQ(dataAfter, data);
        }
        EXPECT_LE(sizeOf(folder.file("HYMNS1.K01")), keyLimit);
        if (command.arguments[0] == "verify") {
            EXPECT_EQ(readWholeFile(folder.file("HYMNS1.K01")), key);
        }
    }
}

TEST_P(DamagedHymnalTest, VerifyNamesTheDamage) {
    copyCase();
    const ToolRun run = tool({"verify", "1"});
    expectCleanEnd(run);
    EXPECT_EQ(run.exitCode, 1);
    std::istringstream lines(run.out);
    std::vector<std::string> named;
    for (std::string line; std::getline(lines, line);)
        if (line.find(GetParam().verifyProblem) != std::string::npos) named.push_back(line);
    EXPECT_EQ(named.size(), 1u) << run.out;
    for (const auto& line : named) EXPECT_EQ(line.rfind("HYMNS1: key: ", 0), 0u) << line;
}

// A key file whose damage shows only while it is read (a leaf chain that
// loops, met by the import's walk over the titles it holds) is set aside
// when it is met, so that the next opening rebuilds it from the data file
// instead of halting on it again. List reads the data file and needs no key.
TEST_F(ToolTest, AKeyFileFoundDamagedWhileReadIsSetAsideAndRebuiltNextTime) {
    const std::string damaged = std::string(CANTIDEX_DAMAGED_HYMNALS) + "/leaf-chain-cycle/";
    for (const char* name : {"HYMNS1.DAT", "HYMNS1.K01"}) writeWholeFile(folder.file(name), readWholeFile(damaged + name));
    const ToolRun listed = runTool({"--dir", folder.path(), "list", "1"}, timeLimitSeconds);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 59);
    writeWholeFile(folder.file("one.csv"), "TITLE\r\nZion Awake\r\n");
    const ToolRun first = runTool({"--dir", folder.path(), "import", "1", folder.file("one.csv")}, timeLimitSeconds);
    EXPECT_EQ(first.exitCode, 255);
    EXPECT_NE(first.err.find("\r\n" + folder.file("HYMNS1.K01") + "\r\nERROR CODE:38 INVALID KEY FILE\r\n"), std::string::npos)
        << first.err;
    EXPECT_EQ(readWholeFile(folder.file("HYMNS1.K01.BAD")), readWholeFile(damaged + "HYMNS1.K01"));
    const ToolRun next = runTool({"--dir", folder.path(), "import", "1", folder.file("one.csv")}, timeLimitSeconds);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    const ToolRun after = runTool({"--dir", folder.path(), "list", "1"}, timeLimitSeconds);
    EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), 60);
    EXPECT_EQ(runTool({"--dir", folder.path(), "verify", "1"}).out, "0 problems\n");
}

INSTANTIATE_TEST_SUITE_P(Hymnals, DamagedHymnalTest,
                         ::testing::Values(DamagedCase{"key-header-max-entries", "the header's 255 entries a node are not the 9"},
                                           DamagedCase{"key-header-node-count", "the header counts 4194000 nodes, the file holds 8"},
                                           DamagedCase{"leaf-chain-cycle", ": next is "}),
                         [](const ::testing::TestParamInfo<DamagedCase>& param) {
                             std::string name = param.param.folder;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace cantidex::tool
