// Power cuts at every commit and between commits. A seeded stream of
// changes (ADD, PUT of titles and of other fields, DELETE, one bulk import
// and one key rebuild, the last two through the tool's own commands) runs
// once with every disk change recorded. Then, for many points of the
// recording, the folder is rebuilt as a cut there could have left it, and
// the real tool opens it: it must verify clean, every change acknowledged
// before the cut must be there, the one in flight wholly there or wholly
// absent, and nothing else may differ.
//
// The normal run cuts one recording at 100 of its points, chosen at random;
// CANTIDEX_SOAK=1 cuts four longer recordings at every one of their points.
//
// Readers are cut too: on each cut state, before anything opens the hymnal
// for changes, `find` (which only reads, through the journal) must see every
// acknowledged change and all or nothing of the next, and leave every file
// as it was.

#include <cstdlib>
#include <limits>
#include <fstream>
#include <memory>
#include <random>

#include "files/change_journal.h"
#include "files/key_build.h"
#include "files/record_access.h"
#include "hymnal_inspection.h"
#include "platform/write_recording.h"
#include "support/declared_file.h"
#include "support/disk_replay.h"
#include "support/scratch_folder.h"
#include "tools/commands.h"
#include "tools/csv.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::CutModel;
using cantidex::testing::CutState;
using cantidex::testing::DeclaredFile;
using cantidex::testing::FolderImage;
using cantidex::testing::ScratchFolder;
using cantidex::testing::StreamHymnal;
using cantidex::testing::StreamStep;
namespace stream = cantidex::testing;

bool soaking() {
    const char* soak = std::getenv("CANTIDEX_SOAK");
    return soak != nullptr && *soak != '\0' && std::string(soak) != "0";
}

// The hymnal as it must be after a change: its hymns and their records.
struct HymnalModel {
    StreamHymns hymns;
    std::map<std::uint32_t, std::uint32_t> recordOfId;
};

// One change of the recorded run: the recorded disk changes [begin, end)
// are its own; it was acknowledged (its call returned) after change end - 1.
struct RecordedChange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string kind;  // add, retitle, refill, delete, import, rebuild
    std::string what;
};

struct Recording {
    FolderImage start;
    std::vector<platform::DiskChange> changes;
    std::vector<RecordedChange> steps;
    std::vector<HymnalModel> after;  // [0] before any change, [k] after step k - 1
};

struct CutCheck {
    std::size_t states = 0;
    std::size_t failed = 0;
    std::size_t failedInOrder = 0;
    std::size_t failedLosing = 0;
    // By the kind of change in flight at the cut ("none" between changes):
    // how many cuts failed, and why the first of them did.
    std::map<std::string, std::size_t> failedDuring;
    std::map<std::string, std::string> firstReasonDuring;

    std::string summary() const {
        std::string text = "power cut: " + std::to_string(states) + " states checked, " + std::to_string(failed) + " failed (" +
                           std::to_string(failedInOrder) + " with every write kept, " + std::to_string(failedLosing) +
                           " with unsynced writes lost)";
        for (const auto& [kind, count] : failedDuring)
            text += "\n  " + std::to_string(count) + " during " + kind + ", the first: " + firstReasonDuring.at(kind);
        return text;
    }
};

// Who looks at a cut state: the tool as a user would after a crash (list,
// which finishes an interrupted change, then verify and export), or a
// reader that changes nothing (find).
enum class Looker : std::uint8_t { reopening, reading };

constexpr std::uint32_t hymnsAtStart = 20;
constexpr std::uint32_t importedRows = 6;

// Hymnal 1 of the current folder, opened through the file layer, with the
// record of each of its hymns.
struct OpenedHymnal {
    DeclaredFile hymns{hymnal::hymnalDeclaration(1)};
    StreamHymnal stream{hymns.file, hymns.record, {}};
};

std::unique_ptr<OpenedHymnal> openHymnal(const StreamHymns& expected) {
    auto opened = std::make_unique<OpenedHymnal>();
    EXPECT_EQ(files::OPEN(opened->hymns.file), 0);
    EXPECT_EQ(stream::readStreamHymns(opened->stream), expected);
    return opened;
}

class PowerCutTest : public HymnalInspectionTest {
protected:
    ScratchFolder recorded;  // the folder of the recorded run, and the current folder while it runs
    ScratchFolder inputs;    // the import's CSV file, outside the recorded folder
    ScratchFolder replay;    // each cut state in turn

    void SetUp() override {
        HymnalInspectionTest::SetUp();
        ASSERT_EQ(chdir(recorded.path().c_str()), 0);
        // Room for about two changes, so that the journal is settled every
        // other change and a cut meets every step of settling.
        files::setJournalLogBytes(2048);
    }

    // The recorded run of stream `seed`: `changes` changes after the
    // hymnal's first hymns, the import after a third of them and the
    // rebuild after two thirds.
    Recording record(std::uint32_t seed, std::uint32_t changes) {
        Recording run;
        const std::string here = platform::currentFolder();
        HymnalModel model;
        {
            OpenedHymnal created;
            EXPECT_EQ(files::CREATE(created.hymns.file), 0);
            for (std::uint32_t i = 0; i < hymnsAtStart; ++i) perform(created.stream, stream::streamStep(seed, i, model.hymns), model);
        }
        run.start = stream::readFolderImage(here);
        run.after.push_back(model);
        platform::startWriteRecording();
        auto opened = openHymnal(model.hymns);
        std::uint64_t index = hymnsAtStart;
        for (std::uint32_t n = 0; n < changes; ++n) {
            RecordedChange change{platform::recordedDiskChangeCount(), 0, "", ""};
            if (n == changes / 3 || n == changes * 2 / 3) {
                // The tool's commands work on closed files of the current folder.
                opened.reset();
                change.kind = n == changes / 3 ? "import" : "rebuild";
                change.what = n == changes / 3 ? importRows(seed, index, model) : rebuildKey();
                opened = openHymnal(model.hymns);
                model.recordOfId = opened->stream.recordOfId;
            } else {
                const StreamStep step = stream::streamStep(seed, index++, model.hymns);
                perform(opened->stream, step, model);
                change.kind = stream::stepKindName(step.kind);
                change.what = stream::describeStep(step);
            }
            change.end = platform::recordedDiskChangeCount();
            run.steps.push_back(change);
            run.after.push_back(model);
        }
        opened.reset();
        platform::stopWriteRecording();
        run.changes = platform::recordedDiskChanges();
        return run;
    }

    static void perform(StreamHymnal& hymnal, const StreamStep& step, HymnalModel& model) {
        stream::performStep(hymnal, step);
        stream::applyStep(model.hymns, step);
        model.recordOfId = hymnal.recordOfId;
    }

    // A bulk import of new hymns through the tool's import command.
    std::string importRows(std::uint32_t seed, std::uint64_t& index, HymnalModel& model) {
        std::vector<std::string> names(hymnal::hymnFieldNames.begin(), hymnal::hymnFieldNames.end());
        std::string csv = csvRecord(names);
        for (std::uint32_t row = 0; row < importedRows; ++row) {
            const StreamStep step = stream::addStep(seed, index++);
            csv += csvRecord(std::vector<std::string>(step.fields.begin(), step.fields.end()));
            stream::applyStep(model.hymns, step);
        }
        const std::string path = inputs.file("rows.csv");
        std::ofstream(path, std::ios::binary) << csv;
        const std::vector<std::string> arguments{"1", path};
        EXPECT_EQ(runImport(arguments), 0);
        return "import of " + std::to_string(importedRows) + " hymns";
    }

    // A key rebuild through the tool's command, its sort area small enough
    // for the entries to go through the temporary file.
    static std::string rebuildKey() {
        const std::vector<std::string> arguments{"1", "--sort-memory", "2048"};
        EXPECT_EQ(runRebuild(arguments), 0);
        files::setSortAreaLimit(files::defaultSortAreaBytes);
        return "rebuild of the key";
    }

    // What a cut before recorded change `cut` may leave: the changes
    // acknowledged by then, and the one in flight if there is one.
    static std::vector<const HymnalModel*> allowedAt(const Recording& run, std::size_t cut, const RecordedChange*& inFlight) {
        std::size_t acknowledged = 0;
        while (acknowledged < run.steps.size() && run.steps[acknowledged].end <= cut) ++acknowledged;
        std::vector<const HymnalModel*> allowed{&run.after[acknowledged]};
        if (acknowledged < run.steps.size() && run.steps[acknowledged].begin < cut) {
            allowed.push_back(&run.after[acknowledged + 1]);
            inFlight = &run.steps[acknowledged];
        }
        return allowed;
    }

    // Why the seen hymnal is none of the allowed ones; empty when it is one.
    static std::string mismatch(SeenHymnal& seen, const std::vector<const HymnalModel*>& allowed) {
        const SeenStreamHymns hymns = streamHymnsOf(seen);
        if (!seen.problems.empty()) return seen.problems.front();
        for (const HymnalModel* model : allowed)
            if (hymns.hymns == model->hymns && hymns.recordOfId == model->recordOfId) return {};
        for (const HymnalModel* model : allowed)
            if (hymns.hymns == model->hymns) return "the hymns are right but not in their records";
        const std::string differences = differencesBetween(hymns.hymns, allowed.front()->hymns);
        return allowed.size() == 1 ? differences : "neither as before the change in flight nor as after it: " + differences;
    }

    // What find reads of hymnal 1 in the folder: every hymn with its record.
    SeenHymnal readWithFind(const std::string& dir) {
        SeenHymnal seen;
        const ToolRun found = toolIn(dir, {"find", "--hymnal", "1", "--format", "csv"});
        if (found.exitCode != 0 || !found.err.empty()) {
            seen.problems.push_back("find exited " + std::to_string(found.exitCode) + ": " + firstLines(found.err, 4));
            return seen;
        }
        const CsvParse parsed = parseCsv(found.out);
        for (std::size_t r = 1; r < parsed.rows.size(); ++r) {
            const auto& fields = parsed.rows[r].fields;
            // Hymnal, record, the 13 fields and the day last sung.
            if (fields.size() != 2 + hymnal::hymnFieldCount + 1) {
                seen.problems.push_back("find wrote a row of " + std::to_string(fields.size()) + " fields");
                return seen;
            }
            HymnFields row;
            std::copy(fields.begin() + 2, fields.begin() + 2 + static_cast<std::ptrdiff_t>(hymnal::hymnFieldCount), row.begin());
            seen.rows.push_back(row);
            seen.records.push_back(static_cast<std::uint32_t>(std::stoul(fields[1])));
        }
        return seen;
    }

    // Why the cut state is wrong as the looker sees it; empty when it is right.
    std::string lookAt(const CutState& state, Looker looker, const std::vector<const HymnalModel*>& allowed) {
        if (looker == Looker::reopening) {
            SeenHymnal seen = inspect(replay.path());
            return mismatch(seen, allowed);
        }
        SeenHymnal seen = readWithFind(replay.path());
        const std::string why = mismatch(seen, allowed);
        if (!why.empty()) return why;
        for (const auto& [name, bytes] : stream::readFolderImage(replay.path()))
            if (state.files.count(name) == 0 || state.files.at(name) != bytes) return "find changed or made " + name;
        if (stream::readFolderImage(replay.path()).size() != state.files.size()) return "find removed a file";
        return {};
    }

    void checkCut(const Recording& run, std::size_t cut, CutModel model, std::uint32_t seed, CutCheck& check,
                  Looker looker = Looker::reopening) {
        std::mt19937 coin(seed * 100003u + static_cast<std::uint32_t>(cut));
        const CutState state = stream::replayUpToCut(run.start, run.changes, cut, platform::currentFolder(), model, coin);
        stream::writeFolderImage(replay.path(), state.files);
        const RecordedChange* inFlight = nullptr;
        const auto allowed = allowedAt(run, cut, inFlight);
        const std::string why = lookAt(state, looker, allowed);
        ++check.states;
        if (why.empty()) return;
        ++check.failed;
        ++(model == CutModel::inOrder ? check.failedInOrder : check.failedLosing);
        const std::string kind = inFlight ? inFlight->kind : "none";
        if (check.failedDuring[kind]++ > 0) return;
        std::string where = "seed " + std::to_string(seed) + ", cut after disk change " + std::to_string(cut) + " of " +
                            std::to_string(run.changes.size());
        if (cut > 0) where += " (" + stream::describeChange(run.changes[cut - 1]) + ")";
        where += model == CutModel::inOrder ? ", every write kept" : ", " + std::to_string(state.lostWrites) + " unsynced writes lost";
        if (inFlight) where += ", in flight " + inFlight->what;
        check.firstReasonDuring[kind] = where + ": " + why;
    }

    void cutEverywhere(const Recording& run, std::uint32_t seed, std::size_t cuts, CutCheck& check,
                       Looker looker = Looker::reopening) {
        std::mt19937 random(seed);
        for (const std::size_t cut : stream::cutPoints(run.changes, 1, cuts, random)) {
            checkCut(run, cut, CutModel::inOrder, seed, check, looker);
            checkCut(run, cut, CutModel::losesUnsynced, seed, check, looker);
        }
    }
};

TEST_F(PowerCutTest, TheWholeRecordingReplaysToTheFolderAsTheRunLeftIt) {
    const Recording run = record(11, 24);
    ASSERT_FALSE(HasFailure());
    std::mt19937 unused;
    const CutState replayed =
        stream::replayUpToCut(run.start, run.changes, run.changes.size(), platform::currentFolder(), CutModel::inOrder, unused);
    const FolderImage actual = stream::readFolderImage(platform::currentFolder());
    ASSERT_EQ(replayed.files.size(), actual.size());
    for (const auto& [name, bytes] : actual) {
        ASSERT_EQ(replayed.files.count(name), 1u) << name;
        EXPECT_TRUE(replayed.files.at(name) == bytes) << name << " differs after replaying " << run.changes.size() << " changes";
    }
    // A cut before anything was written is the folder as it started.
    const CutState none = stream::replayUpToCut(run.start, run.changes, 0, platform::currentFolder(), CutModel::inOrder, unused);
    EXPECT_TRUE(none.files == run.start);
}

TEST_F(PowerCutTest, AfterACutAnywhereTheHymnalHoldsEveryAcknowledgedChangeAndAllOrNothingOfTheNext) {
    const bool soak = soaking();
    const std::uint32_t seeds = soak ? 4 : 1;
    const std::uint32_t changes = soak ? 60 : 40;
    const std::size_t cuts = soak ? std::numeric_limits<std::size_t>::max() : 100;
    CutCheck check;
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        // Each recording starts from an empty folder.
        stream::writeFolderImage(recorded.path(), {});
        const Recording run = record(seed, changes);
        ASSERT_FALSE(HasFailure()) << "the recorded run itself failed";
        cutEverywhere(run, seed, cuts, check);
    }
    const std::string summary = check.summary();
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(check.failed, 0u) << summary;
}

TEST_F(PowerCutTest, AReaderAfterACutAnywhereSeesEveryAcknowledgedChangeAndChangesNoFile) {
    const bool soak = soaking();
    const std::uint32_t seeds = soak ? 4 : 1;
    const std::uint32_t changes = soak ? 60 : 40;
    const std::size_t cuts = soak ? std::numeric_limits<std::size_t>::max() : 100;
    CutCheck check;
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        stream::writeFolderImage(recorded.path(), {});
        const Recording run = record(seed + 20, changes);
        ASSERT_FALSE(HasFailure()) << "the recorded run itself failed";
        cutEverywhere(run, seed + 20, cuts, check, Looker::reading);
    }
    const std::string summary = "read by find: " + check.summary();
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(check.failed, 0u) << summary;
}

}  // namespace
}  // namespace cantidex::tool
