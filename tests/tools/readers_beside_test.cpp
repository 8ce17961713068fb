// Readers beside a writer, for real: a process makes the change stream on
// hymnal 1, one acknowledged change after another (or in batches of a few,
// as imports), while the real tool reads the hymnal again and again (export,
// list, find). No reading is refused, and each shows the hymnal exactly as
// one change (or one batch) of the stream left it: never a hymn whose fields
// mix two changes, never a change or a batch half made, and never fewer
// changes than were acknowledged before the reading began.
//
// CANTIDEX_SOAK=1 reads many more times.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "change_stream.h"
#include "hymnal_inspection.h"
#include "support/scratch_folder.h"
#include "tools/csv.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::ScratchFolder;
namespace stream = cantidex::testing;

bool soaking() {
    const char* soak = std::getenv("CANTIDEX_SOAK");
    return soak != nullptr && *soak != '\0' && std::string(soak) != "0";
}

// The change driver running on a folder: its acknowledgements come through
// a pipe that is read without waiting, so that the readings go on while it
// works.
class RunningDriver {
public:
    RunningDriver(const std::string& dir, std::uint32_t seed, std::uint64_t group, const std::string& errPath) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(ends[1], 1);
            dup2(err, 2);
            execl(CHANGE_DRIVER_PATH, CHANGE_DRIVER_PATH, dir.c_str(), std::to_string(seed).c_str(), "0", std::to_string(group).c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        out_ = ends[0];
    }
    ~RunningDriver() { stop(); }
    RunningDriver(const RunningDriver&) = delete;
    RunningDriver& operator=(const RunningDriver&) = delete;

    // Waits until the driver has the hymnal open; false when it ended first.
    bool waitUntilReady() {
        while (text_.find("ready\n") == std::string::npos)
            if (!readSome()) return false;
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // How many changes the driver has acknowledged so far, as far as its
    // lines have come.
    std::uint64_t acknowledged() {
        while (readSome()) {
        }
        return countAcks();
    }

    // Kills the driver and reads what it wrote to the end: the changes it
    // acknowledged in all. The acknowledgements must count on from 0.
    std::uint64_t stop() {
        if (child_ <= 0) return countAcks();
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) & ~O_NONBLOCK);
        while (readSome()) {
        }
        close(out_);
        return countAcks();
    }

    bool countsInTurn() const {
        std::istringstream in(text_);
        std::uint64_t next = 0;
        for (std::string line; std::getline(in, line) && in.good();) {
            if (line == "ready") continue;
            if (line != "ack " + std::to_string(next)) return false;
            ++next;
        }
        return true;
    }

private:
    // One read of the pipe, waiting or not as the pipe is set: false at its
    // end, or when nothing is there yet.
    bool readSome() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(out_, buffer, sizeof buffer);
            if (got > 0) {
                text_.append(buffer, static_cast<std::size_t>(got));
                return true;
            }
            if (got < 0 && errno == EINTR) continue;
            return false;
        }
    }

    // Whole "ack" lines only: the last may still be on its way.
    std::uint64_t countAcks() const {
        std::uint64_t acks = 0;
        for (std::size_t at = text_.find("ack "); at != std::string::npos; at = text_.find("ack ", at + 1))
            if (text_.find('\n', at) != std::string::npos) ++acks;
        return acks;
    }

    pid_t child_ = -1;
    int out_ = -1;
    std::string text_;
};

// What one reading showed, reduced to what a state of the stream decides:
// the hymns as sorted rows of fields, or (for list) the sorted titles.
using Shown = std::vector<std::string>;

std::string joinedFields(const HymnFields& fields) {
    std::string text;
    for (const auto& field : fields) text += field + '\x1F';
    return text;
}

Shown rowsOf(const StreamHymns& hymns) {
    Shown rows;
    for (const auto& [id, fields] : hymns) rows.push_back(joinedFields(fields));
    std::sort(rows.begin(), rows.end());
    return rows;
}

Shown titlesOf(const StreamHymns& hymns) {
    Shown titles;
    for (const auto& [id, fields] : hymns) titles.push_back(titleOf(fields));
    std::sort(titles.begin(), titles.end());
    return titles;
}

// The CSV rows of export (13 fields) or of find (hymnal, record, 13 fields,
// the day last sung).
std::optional<Shown> csvRows(const std::string& text, std::size_t skipped, std::size_t trailing) {
    const CsvParse parsed = parseCsv(text);
    if (parsed.problem) return std::nullopt;
    Shown rows;
    for (std::size_t r = 1; r < parsed.rows.size(); ++r) {
        const auto& fields = parsed.rows[r].fields;
        if (fields.size() != skipped + hymnal::hymnFieldCount + trailing) return std::nullopt;
        HymnFields row;
        const auto first = fields.begin() + static_cast<std::ptrdiff_t>(skipped);
        std::copy(first, first + static_cast<std::ptrdiff_t>(hymnal::hymnFieldCount), row.begin());
        rows.push_back(joinedFields(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

Shown listedTitles(const std::string& text) {
    Shown titles;
    for (const auto& line : linesOf(text)) titles.push_back(line.substr(line.find('\t') + 1));
    std::sort(titles.begin(), titles.end());
    return titles;
}

struct Reading {
    std::vector<std::string> command;
    std::uint64_t acknowledgedBefore = 0;
    ToolRun run;
};

// The changes one at a time, and in batches of four.
class ReadersBesideTest : public HymnalInspectionTest, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    ScratchFolder hymnals;  // where the driver works
};

TEST_P(ReadersBesideTest, ReadingsBesideAWriterAreNeverRefusedAndShowWholeChangesOnly) {
    const std::size_t readings = soaking() ? 600 : 24;
    const std::uint32_t seed = 11;
    const std::uint64_t group = GetParam();
    const std::vector<std::vector<std::string>> commands = {
        {"export", "1"}, {"list", "1"}, {"find", "--hymnal", "1", "--format", "csv", "id"}};
    RunningDriver driver(hymnals.path(), seed, group, folder.file("driver.err"));
    ASSERT_TRUE(driver.waitUntilReady()) << readWholeFile(folder.file("driver.err"));
    std::vector<Reading> done;
    for (std::size_t r = 0; r < readings; ++r) {
        Reading& reading = done.emplace_back();
        reading.command = commands[r % commands.size()];
        reading.acknowledgedBefore = driver.acknowledged();
        reading.run = toolIn(hymnals.path(), reading.command);
    }
    const std::uint64_t acknowledged = driver.stop();
    ASSERT_TRUE(driver.countsInTurn());
    // The changes went on while the readings ran.
    EXPECT_GT(done.back().acknowledgedBefore, done.front().acknowledgedBefore);

    // The stream's states in turn, a batch at a time: the one after
    // `applied` changes. Each
    // reading began after the one before it ended, so its state comes no
    // earlier; it comes no earlier than the changes acknowledged before it
    // began, and no later than the change (or batch) in flight when the
    // driver was killed. A state inside a batch is never seen.
    StreamHymns state;
    std::uint64_t applied = 0;
    const auto advance = [&] {
        for (std::uint64_t k = 0; k < group; ++k) {
            stream::applyStep(state, stream::streamStep(seed, applied, state));
            ++applied;
        }
    };
    std::size_t failed = 0;
    std::string firstFailure;
    for (std::size_t r = 0; r < done.size(); ++r) {
        const Reading& reading = done[r];
        const std::string& name = reading.command[0];
        std::string problem;
        std::function<Shown(const StreamHymns&)> expected = rowsOf;
        std::optional<Shown> shown;
        if (name == "list") {
            expected = titlesOf;
            shown = listedTitles(reading.run.out);
        } else {
            shown = csvRows(reading.run.out, name == "find" ? 2 : 0, name == "find" ? 1 : 0);
        }
        // find answers 1 when it finds nothing, as in an empty hymnal.
        const bool refused = reading.run.exitCode != 0 && !(name == "find" && reading.run.exitCode == 1 && reading.run.out.empty());
        if (refused || !reading.run.err.empty()) {
            problem = "exit " + std::to_string(reading.run.exitCode) + ": " + firstLines(reading.run.err, 3);
        } else if (!shown && !reading.run.out.empty()) {
            problem = "wrote no CSV: " + firstLines(reading.run.out, 2);
        } else {
            if (!shown) shown = Shown{};
            while (applied < reading.acknowledgedBefore) advance();
            while (expected(state) != *shown && applied < acknowledged + group) advance();
            if (expected(state) != *shown)
                problem = "after " + std::to_string(reading.acknowledgedBefore) + " acknowledged changes it showed " +
                          std::to_string(shown->size()) + " hymns as no change (or batch) of the stream left them";
        }
        if (problem.empty()) continue;
        if (failed++ == 0) firstFailure = "reading " + std::to_string(r) + " (" + name + "): " + problem;
    }
    EXPECT_EQ(failed, 0u) << firstFailure;
    std::printf("readers beside, changes in groups of %llu: %zu readings over %llu acknowledged changes, %zu failed\n",
                static_cast<unsigned long long>(group), done.size(), static_cast<unsigned long long>(acknowledged), failed);
}

INSTANTIATE_TEST_SUITE_P(Changes, ReadersBesideTest, ::testing::Values(1u, 4u),
                         [](const ::testing::TestParamInfo<std::uint64_t>& param) {
                             return param.param == 1 ? std::string("OneByOne") : "InBatchesOf" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace cantidex::tool
