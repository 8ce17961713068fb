// Crashes for real: a process changing hymnal 1 is killed with SIGKILL at
// a random moment, again and again on the same folder, and after every
// kill the real tool opens the hymnal and finds it sound, with every
// acknowledged change in it and the change in flight wholly there or
// wholly absent. A bulk import killed part-way leaves none of its rows or
// all of them.
//
// CANTIDEX_SOAK=1 kills many more times.

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "child_process.h"
#include "hymnal_inspection.h"
#include "support/disk_replay.h"
#include "support/scratch_folder.h"
#include "tools/csv.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::FolderImage;
using cantidex::testing::ScratchFolder;
using cantidex::testing::StreamStep;
namespace stream = cantidex::testing;
using std::chrono::microseconds;

bool soaking() {
    const char* soak = std::getenv("CANTIDEX_SOAK");
    return soak != nullptr && *soak != '\0' && std::string(soak) != "0";
}

struct RoundCheck {
    std::size_t rounds = 0;
    std::size_t failed = 0;
    std::size_t acknowledged = 0;  // changes acknowledged over all rounds
    std::size_t inFlightLanded = 0;
    // By the kind of change that was in flight: how many rounds failed, and
    // why the first few did.
    std::map<std::string, std::size_t> failedDuring;
    std::vector<std::string> reasons;

    void fail(std::size_t round, const std::string& kind, const std::string& why) {
        ++failed;
        const bool firstOfItsKind = failedDuring[kind]++ == 0;
        if (firstOfItsKind || reasons.size() < 4) reasons.push_back("round " + std::to_string(round) + ": " + why);
    }
    std::string summary(const std::string& what) const {
        std::string text = what + ": " + std::to_string(rounds) + " kills checked, " + std::to_string(failed) + " failed";
        for (const auto& [kind, count] : failedDuring) text += (kind == failedDuring.begin()->first ? " (" : ", ") + std::to_string(count) + " " + kind;
        if (!failedDuring.empty()) text += ")";
        for (const auto& reason : reasons) text += "\n  " + reason;
        return text;
    }
};

// The "ack N" lines of a run, which must count on from `from`; a problem
// when they do not.
std::vector<std::uint64_t> acknowledgements(const std::string& out, std::uint64_t from, std::string& problem) {
    std::vector<std::uint64_t> acks;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line == "ready") continue;
        if (line.rfind("ack ", 0) != 0) {
            problem = "the driver wrote \"" + line + "\"";
            continue;
        }
        const std::uint64_t index = std::stoull(line.substr(4));
        if (index != from + acks.size()) problem = "acknowledged change " + line.substr(4) + " out of turn";
        acks.push_back(index);
    }
    return acks;
}

class CrashTest : public HymnalInspectionTest {
protected:
    ScratchFolder hymnals;  // the folder the killed processes work in
    ScratchFolder inputs;   // CSV files, outside it

    std::string errPath() const { return folder.file("child.err"); }

    // With `replacing`, the rows replace the hymns (import --replace).
    void expectKilledImportsAllOrNothing(std::uint32_t newRows, bool replacing = false);
};

TEST_F(CrashTest, KilledAtRandomTheHymnalHoldsEveryAcknowledgedChangeAndAllOrNothingOfTheNext) {
    const std::size_t rounds = soaking() ? 1000 : 100;
    const std::uint32_t seed = 5;
    std::mt19937 random(seed);
    StreamHymns hymns;         // as the last sound round left them
    std::uint64_t next = 0;    // the first change not yet made
    FolderImage lastSound;     // the folder then
    RoundCheck check;
    for (std::size_t round = 0; round < rounds; ++round) {
        // The kill comes a random while after a random number of changes
        // were acknowledged, so that it falls inside one of them; now and
        // then it comes while the hymnal is being opened, which is when an
        // interrupted change is repaired.
        const bool duringOpening = random() % 8 == 0;
        const unsigned changesFirst = static_cast<unsigned>(random() % 16);
        const microseconds delay(std::uniform_int_distribution<int>(0, duringOpening ? 6000 : 2500)(random));
        const std::string after = changesFirst == 0 ? "ready\n" : "ack " + std::to_string(next + changesFirst - 1) + "\n";
        const KilledRun run = runAndKill({CHANGE_DRIVER_PATH, hymnals.path(), std::to_string(seed), std::to_string(next)},
                                         errPath(), delay, duringOpening ? nullptr : after.c_str());
        ++check.rounds;
        std::string problem;
        const auto acks = acknowledgements(run.out, next, problem);
        if (!run.killed) problem = "the driver ended by itself, exit " + std::to_string(run.exitCode) + ": " + firstLines(readWholeFile(errPath()), 4);
        // What the hymnal must be: the acknowledged changes made, and the
        // next one either made or not.
        StreamHymns acknowledged = hymns;
        for (const auto index : acks) stream::applyStep(acknowledged, stream::streamStep(seed, index, acknowledged));
        const std::uint64_t inFlight = next + acks.size();
        const StreamStep nextStep = stream::streamStep(seed, inFlight, acknowledged);
        StreamHymns withNext = acknowledged;
        stream::applyStep(withNext, nextStep);

        SeenHymnal seen = inspect(hymnals.path());
        const SeenStreamHymns found = streamHymnsOf(seen);
        if (problem.empty() && !seen.problems.empty()) problem = seen.problems.front();
        if (problem.empty() && found.hymns != acknowledged && found.hymns != withNext)
            problem = differencesBetween(found.hymns, acknowledged);
        if (!problem.empty()) {
            check.fail(round, std::string("during ") + stream::stepKindName(nextStep.kind),
                       "killed after " + std::to_string(acks.size()) + " acknowledged changes from " + std::to_string(next) +
                           ", in flight " + stream::describeStep(nextStep) + ": " + problem);
            // Go on from the last sound state, so that one fault is counted once.
            stream::writeFolderImage(hymnals.path(), lastSound);
            continue;
        }
        check.acknowledged += acks.size();
        const bool landed = found.hymns == withNext && withNext != acknowledged;
        check.inFlightLanded += landed ? 1 : 0;
        hymns = landed ? withNext : acknowledged;
        next = inFlight + (landed ? 1 : 0);
        lastSound = stream::readFolderImage(hymnals.path());
    }
    const std::string summary = check.summary("crash") + "\n  " + std::to_string(check.acknowledged) +
                                " changes acknowledged, the change in flight landed after " + std::to_string(check.inFlightLanded) +
                                " kills, " + std::to_string(hymns.size()) + " hymns at the end";
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(check.failed, 0u) << summary;
    // The kills came after changes had been made, not only before the first.
    EXPECT_GT(check.acknowledged, rounds);
}

// Imports `newRows` rows into the 59 of the sample, killed at random
// moments, and checks after each kill that none of them or all are there.
void CrashTest::expectKilledImportsAllOrNothing(std::uint32_t newRows, bool replacing) {
    const std::size_t rounds = soaking() ? 300 : 30;
    const ToolRun sample = toolIn(hymnals.path(), {"import", "1", CANTIDEX_SAMPLE_CSV});
    ASSERT_EQ(sample.exitCode, 0) << sample.err;
    SeenHymnal before = inspect(hymnals.path());
    ASSERT_TRUE(before.problems.empty()) << before.problems.front();
    ASSERT_EQ(before.rows.size(), 59u);
    const FolderImage start = stream::readFolderImage(hymnals.path());

    std::vector<std::string> names(hymnal::hymnFieldNames.begin(), hymnal::hymnFieldNames.end());
    std::string csv = csvRecord(names);
    std::vector<HymnFields> all = replacing ? std::vector<HymnFields>{} : before.rows;
    for (std::uint32_t row = 0; row < newRows; ++row) {
        const StreamStep step = stream::addStep(3, row);
        csv += csvRecord(std::vector<std::string>(step.fields.begin(), step.fields.end()));
        all.push_back(step.fields);
    }
    std::vector<std::string> importing{"import", "1", inputs.file("rows.csv")};
    if (replacing) importing.push_back("--replace");
    const std::string csvPath = inputs.file("rows.csv");
    std::ofstream(csvPath, std::ios::binary) << csv;
    const auto none = sorted(before.rows);
    const auto every = sorted(all);

    // How long a whole import takes here, so that the kills fall within one.
    ScratchFolder trial;
    stream::writeFolderImage(trial.path(), start);
    const auto started = std::chrono::steady_clock::now();
    const ToolRun whole = toolIn(trial.path(), importing);
    const auto took = std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;

    std::mt19937 random(17);
    RoundCheck check;
    std::size_t finished = 0;
    for (std::size_t round = 0; round < rounds; ++round) {
        stream::writeFolderImage(hymnals.path(), start);
        const microseconds delay(std::uniform_int_distribution<long>(0, took.count() * 6 / 5)(random));
        std::vector<std::string> command{CANTIDEX_TOOL_PATH, "--dir", hymnals.path()};
        command.insert(command.end(), importing.begin(), importing.end());
        const KilledRun run = runAndKill(command, errPath(), delay);
        ++check.rounds;
        finished += run.killed ? 0 : 1;
        std::string problem;
        if (!run.killed && run.exitCode != 0) problem = "the import ended with exit " + std::to_string(run.exitCode) + ": " + firstLines(readWholeFile(errPath()), 4);
        SeenHymnal seen = inspect(hymnals.path());
        const auto rows = sorted(seen.rows);
        if (problem.empty() && !seen.problems.empty()) problem = seen.problems.front();
        if (problem.empty() && !run.killed && rows != every) problem = "the import finished, but " + std::to_string(rows.size()) + " hymns are there";
        if (problem.empty() && rows != none && rows != every)
            problem = std::to_string(rows.size()) + " hymns are there, neither the 59 before nor the " + std::to_string(every.size()) + " after";
        if (!problem.empty()) check.fail(round, "imports", "killed after " + std::to_string(delay.count()) + " us: " + problem);
    }
    const std::string summary = check.summary("killed import") + "\n  " + std::to_string(finished) + " imports finished before the kill";
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(check.failed, 0u) << summary;
}

TEST_F(CrashTest, AKilledBulkImportLeavesNoneOfItsRowsOrAllOfThem) {
    // Few rows: their entries are added one by one.
    expectKilledImportsAllOrNothing(40);
}

TEST_F(CrashTest, AKilledLargeBulkImportWhoseKeyIsRebuiltAtItsEndLeavesNoneOfItsRowsOrAllOfThem) {
    // Rows many beside the hymnal: the import rebuilds the key at its end.
    expectKilledImportsAllOrNothing(400);
}

TEST_F(CrashTest, AKilledReplacingImportLeavesTheOldHymnsOrTheNewOnes) {
    // The rows are written into a new data file beside the old one, which
    // takes its place only when it is complete.
    expectKilledImportsAllOrNothing(400, true);
}

// A compact killed at random moments, again and again from the same
// hymnal: afterwards the hymnal is sound and holds every hymn, in the old
// data file or in the new one, and no new file is left beside it.
TEST_F(CrashTest, AKilledCompactLeavesTheOldHymnalOrTheNewOneWholeWithEveryHymn) {
    const std::size_t rounds = soaking() ? 300 : 40;
    std::vector<std::string> names(hymnal::hymnFieldNames.begin(), hymnal::hymnFieldNames.end());
    std::string csv = csvRecord(names);
    for (std::uint32_t row = 0; row < 1500; ++row) {
        const StreamStep step = stream::addStep(7, row);
        csv += csvRecord(std::vector<std::string>(step.fields.begin(), step.fields.end()));
    }
    const std::string csvPath = inputs.file("rows.csv");
    std::ofstream(csvPath, std::ios::binary) << csv;
    ASSERT_EQ(toolIn(hymnals.path(), {"import", "1", csvPath}).exitCode, 0);
    std::vector<std::string> remove{"delete", "1"};
    for (std::uint32_t r = 2; r <= 1500; r += 3) remove.push_back(std::to_string(r));
    ASSERT_EQ(toolIn(hymnals.path(), remove).exitCode, 0);
    SeenHymnal before = inspect(hymnals.path());
    ASSERT_TRUE(before.problems.empty()) << before.problems.front();
    ASSERT_EQ(before.rows.size(), 1000u);
    const auto every = sorted(before.rows);
    const FolderImage start = stream::readFolderImage(hymnals.path());
    const std::uint64_t oldLength = start.at("HYMNS1.DAT").size();

    ScratchFolder trial;
    stream::writeFolderImage(trial.path(), start);
    const auto started = std::chrono::steady_clock::now();
    const ToolRun whole = toolIn(trial.path(), {"compact", "1"});
    const auto took = std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(whole.out, "compacted 1: 1000 hymns in 1000 slots (500 deleted slots removed)\n");
    const std::uint64_t newLength = stream::readFolderImage(trial.path()).at("HYMNS1.DAT").size();

    std::mt19937 random(23);
    RoundCheck check;
    std::size_t oldFound = 0, newFound = 0;
    for (std::size_t round = 0; round < rounds; ++round) {
        stream::writeFolderImage(hymnals.path(), start);
        const microseconds delay(std::uniform_int_distribution<long>(0, took.count() * 6 / 5)(random));
        const KilledRun run = runAndKill({CANTIDEX_TOOL_PATH, "--dir", hymnals.path(), "compact", "1"}, errPath(), delay);
        ++check.rounds;
        std::string problem;
        if (!run.killed && run.exitCode != 0) problem = "the compact ended with exit " + std::to_string(run.exitCode) + ": " + firstLines(readWholeFile(errPath()), 4);
        SeenHymnal seen = inspect(hymnals.path());
        if (problem.empty() && !seen.problems.empty()) problem = seen.problems.front();
        if (problem.empty() && sorted(seen.rows) != every) problem = std::to_string(seen.rows.size()) + " hymns are there, or other ones";
        const std::uint64_t length = readWholeFile(hymnals.file("HYMNS1.DAT")).size();
        if (problem.empty() && length != oldLength && length != newLength)
            problem = "the data file holds " + std::to_string(length) + " bytes, neither the old file's nor the new one's";
        if (problem.empty() && std::filesystem::exists(hymnals.file("HYMNS1.DAT.NEW"))) problem = "HYMNS1.DAT.NEW is left after the opening";
        if (!problem.empty()) check.fail(round, "compacts", "killed after " + std::to_string(delay.count()) + " us: " + problem);
        (length == newLength ? newFound : oldFound) += 1;
    }
    const std::string summary = check.summary("killed compact") + "\n  the old file after " + std::to_string(oldFound) +
                                " kills, the new one after " + std::to_string(newFound);
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(check.failed, 0u) << summary;
    // The kills fell on both sides of the rename.
    EXPECT_GT(oldFound, 0u) << summary;
    EXPECT_GT(newFound, 0u) << summary;
}

}  // namespace
}  // namespace cantidex::tool
