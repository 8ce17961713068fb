// The service log crashed for real: the tool's `service add` (several hymns
// as one batch, an occasion given to the day's hymns logged already) and
// `service delete` (a whole day, or one hymn with those after it moved up)
// are killed with SIGKILL at random moments, again and again on one folder.
// After every kill the log, opened as the tool's changing commands open it,
// verifies clean and holds every change the tool acknowledged (exit 0), and
// the killed one wholly or not at all.
//
// CANTIDEX_SOAK=1 kills many more times.

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>

#include "child_process.h"
#include "hymnal_inspection.h"
#include "planning/church_calendar.h"
#include "planning/service_log.h"

namespace cantidex::tool {
namespace {

using std::chrono::microseconds;

bool soaking() {
    const char* soak = std::getenv("CANTIDEX_SOAK");
    return soak != nullptr && *soak != '\0' && std::string(soak) != "0";
}

constexpr int hymnsInTheHymnal = 12;
const std::vector<std::string> places{"Entrance", "Gradual", "Offertory", "Communion", "Recessional"};

// What the log must hold: each day's occasion and its hymns in order, each
// its HYMNBOOK number and place.
struct LoggedDay {
    std::string occasion;
    std::vector<std::pair<int, std::string>> hymns;
    bool operator==(const LoggedDay&) const = default;
};
using Log = std::map<std::string, LoggedDay>;

// The lines `service list` gives of a log.
std::string listOf(const Log& log) {
    std::string out;
    for (const auto& [date, day] : log)
        for (std::size_t i = 0; i < day.hymns.size(); ++i)
            out += date + "\t" + std::to_string(i + 1) + "\t" + day.occasion + "\t" + day.hymns[i].second + "\t1\t" +
                   std::to_string(day.hymns[i].first) + "\tHymn " + std::to_string(day.hymns[i].first) + "\n";
    return out;
}

struct Change {
    std::vector<std::string> words;  // after "service"
    Log after;
};

// A random change of the log, and the log it leaves.
Change randomChange(const Log& log, std::mt19937& random) {
    Change change{{}, log};
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    const unsigned kind = log.empty() ? 0 : static_cast<unsigned>(random() % 10);
    if (kind < 6) {
        const std::string date = "2027-0" + std::to_string(1 + pick(3)) + "-1" + std::to_string(pick(4));
        LoggedDay& day = change.after[date];
        change.words = {"add", date};
        if (pick(3) == 0) {
            day.occasion = "Occasion " + std::to_string(pick(100));
            change.words.insert(change.words.end(), {"--occasion", day.occasion});
        } else if (day.occasion.empty()) {
            day.occasion = planning::dayNameWithin(*planning::parseIsoDate(date),
                                                   planning::layoutOf(planning::ServiceField::OCCASION).length);
        }
        for (std::size_t n = 1 + pick(4); n > 0; --n) {
            const int hymn = 1 + static_cast<int>(pick(hymnsInTheHymnal));
            const std::string place = places[pick(places.size())];
            day.hymns.emplace_back(hymn, place);
            change.words.push_back("1:" + std::to_string(hymn) + "@" + place);
        }
        return change;
    }
    auto day = change.after.begin();
    std::advance(day, static_cast<std::ptrdiff_t>(pick(change.after.size())));
    change.words = {"delete", day->first};
    if (kind < 9 && day->second.hymns.size() > 1) {
        const std::size_t order = 1 + pick(day->second.hymns.size());
        change.words.push_back(std::to_string(order));
        day->second.hymns.erase(day->second.hymns.begin() + static_cast<std::ptrdiff_t>(order - 1));
    } else {
        change.after.erase(day);
    }
    return change;
}

class ServiceCrashTest : public HymnalInspectionTest {
protected:
    cantidex::testing::ScratchFolder hymnals;

    std::string errPath() const { return folder.file("child.err"); }

    std::vector<std::string> toolWords(const Change& change) const {
        std::vector<std::string> words{CANTIDEX_TOOL_PATH, "--dir", hymnals.path(), "service"};
        words.insert(words.end(), change.words.begin(), change.words.end());
        return words;
    }

    // Opens the log as the changing commands do, in a child process, which
    // finishes or undoes what a killed change left; what it said when it
    // failed, else nothing.
    std::optional<std::string> openLogAsAtStart() {
        return openAsAtStartIn(hymnals.path(), [] {
            ToolHymnal log(planning::serviceLogDeclaration(), std::string(planning::serviceLogName));
            return log.openAsAtStart();
        });
    }

    // The log as the tool lists it after the opening, or why it is not sound.
    std::string seenLog(std::string& problem) {
        if (const auto failure = openLogAsAtStart()) {
            problem = *failure;
            return {};
        }
        const ToolRun verified = toolIn(hymnals.path(), {"verify", "services"});
        if (verified.exitCode != 0 || verified.out != "0 problems\n")
            problem = "verify services: " + firstLines(verified.out, 3) + firstLines(verified.err, 3);
        const ToolRun listed = toolIn(hymnals.path(), {"service", "list"});
        if (listed.exitCode != 0) problem = "service list exited " + std::to_string(listed.exitCode) + ": " + firstLines(listed.err, 3);
        return listed.out;
    }
};

TEST_F(ServiceCrashTest, KilledAtRandomTheLogHoldsEveryAcknowledgedChangeAndAllOrNothingOfTheKilledOne) {
    std::string hymnal = "TITLE,HYMNBOOK\r\n";
    for (int n = 1; n <= hymnsInTheHymnal; ++n) hymnal += "Hymn " + std::to_string(n) + "," + std::to_string(n) + "\r\n";
    cantidex::testing::writeWholeFile(folder.file("hymnal.csv"), hymnal);
    ASSERT_EQ(toolIn(hymnals.path(), {"import", "1", folder.file("hymnal.csv")}).exitCode, 0);

    std::mt19937 random(11);
    Log log;
    // How long a change takes here, so that the kills fall within one.
    const Change first = randomChange(log, random);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> words{"service"};
    words.insert(words.end(), first.words.begin(), first.words.end());
    const ToolRun whole = toolIn(hymnals.path(), words);
    const auto took = std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    log = first.after;

    const std::size_t rounds = soaking() ? 600 : 40;
    std::size_t acknowledged = 0, killedLanded = 0, killedLost = 0, failed = 0;
    std::string firstFailure;
    for (std::size_t round = 0; round < rounds; ++round) {
        const Change change = randomChange(log, random);
        const microseconds delay(std::uniform_int_distribution<long>(0, took.count() * 3 / 2)(random));
        const KilledRun run = runAndKill(toolWords(change), errPath(), delay);
        std::string problem;
        if (!run.killed && run.exitCode != 0) problem = "exit " + std::to_string(run.exitCode) + ": " + firstLines(readWholeFile(errPath()), 3);
        const std::string seen = seenLog(problem);
        const bool landed = seen == listOf(change.after);
        if (problem.empty() && !run.killed && !landed) problem = "acknowledged, but the log lists:\n" + seen;
        if (problem.empty() && !landed && seen != listOf(log)) problem = "neither before nor after the change; the log lists:\n" + seen;
        if (!problem.empty()) {
            if (failed++ == 0) firstFailure = "round " + std::to_string(round) + ", service " + change.words[0] + " " + change.words[1] + ": " + problem;
            break;
        }
        acknowledged += run.killed ? 0 : 1;
        if (run.killed) ++(landed ? killedLanded : killedLost);
        if (landed) log = change.after;
    }
    std::printf("service log crash: %zu kills, %zu changes acknowledged, %zu killed changes landed, %zu undone\n", rounds, acknowledged,
                killedLanded, killedLost);
    EXPECT_EQ(failed, 0u) << firstFailure;
    // The kills fell both before and after changes reached the log.
    EXPECT_GT(killedLost, 0u);
    EXPECT_GT(acknowledged + killedLanded, 0u);
}

}  // namespace
}  // namespace cantidex::tool
