// A change happens wholly or not at all when the process ends part-way: the
// journal's bytes, every point at which a change or a batch can be cut off,
// and the repair that the next opening runs.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/change_batch.h"
#include "files/change_journal.h"
#include "files/journal_format.h"
#include "files/key_build.h"
#include "files/little_endian.h"
#include "files/open_close.h"
#include "files/record_access.h"
#include "files/repair.h"
#include "files/sequence.h"
#include "platform/critical_error.h"
#include "platform/fault_plan.h"
#include "support/declared_file.h"
#include "support/working_folder.h"

namespace cantidex::files {
namespace {

using cantidex::testing::DeclaredFile;
using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(JournalBytesTest, AnUndoJournalGivesItsPiecesUpToTheFirstTornOne) {
    const auto undoBytes = encodeUndoJournal(1116, {{0, bytesOf("old header")}, {461, bytesOf("old slot")}});
    const std::size_t firstPieceEnd = 17 + 12 + 10;
    struct Cut {
        std::size_t length;
        bool holdsChange;
        std::size_t pieces;
        JournalEnd end;
    };
    for (const Cut cut : {Cut{10, false, 0, JournalEnd::cutShort}, Cut{17, true, 0, JournalEnd::endOfBytes},
                          Cut{firstPieceEnd - 1, true, 0, JournalEnd::cutShort}, Cut{firstPieceEnd, true, 1, JournalEnd::endOfBytes},
                          Cut{undoBytes.size() - 1, true, 1, JournalEnd::cutShort}, Cut{undoBytes.size(), true, 2, JournalEnd::endOfBytes}}) {
        const JournalRead partial = decodeJournal(std::span(undoBytes).first(cut.length));
        EXPECT_EQ(partial.layout, JournalLayout::undo) << cut.length;
        EXPECT_EQ(partial.holdsChange(), cut.holdsChange) << cut.length;
        EXPECT_EQ(partial.entries.size(), cut.pieces) << cut.length;
        EXPECT_EQ(partial.endReason, cut.end) << cut.length;
        if (partial.holdsChange()) {
            EXPECT_EQ(partial.lengthBefore, 1116u);
        }
    }
}

TEST(JournalBytesTest, ALogGivesItsWholeEntriesOfItsGenerationInOrderAndWhereAndWhyTheyEnd) {
    const std::vector<std::vector<HeldWrite>> changes{{{461, bytesOf("slot")}, {0, bytesOf("header")}}, {}, {{1116, bytesOf("next")}}};
    const auto bytes = encodeLog(7, changes);
    const JournalRead whole = decodeJournal(bytes);
    ASSERT_TRUE(whole.holdsChange());
    EXPECT_EQ(whole.kind, JournalKind::redo);
    ASSERT_EQ(whole.entries.size(), 3u);
    EXPECT_EQ(whole.entries[0][1].bytes, bytesOf("header"));
    EXPECT_EQ(whole.entries[2][0].offset, 1116u);
    EXPECT_EQ(whole.end, bytes.size());
    EXPECT_EQ(whole.endReason, JournalEnd::endOfBytes);

    // Where the log ends: after the start, after each whole entry.
    const std::size_t start = 16, first = start + 16 + 8 + 4 + 8 + 6 + 4, second = first + 16 + 4;
    struct Cut {
        std::size_t length;
        std::size_t entries;
        JournalEnd end;
    };
    for (const Cut cut : {Cut{start, 0, JournalEnd::endOfBytes}, Cut{first - 1, 0, JournalEnd::cutShort}, Cut{first, 1, JournalEnd::endOfBytes},
                          Cut{second - 1, 1, JournalEnd::cutShort}, Cut{second, 2, JournalEnd::endOfBytes},
                          Cut{bytes.size() - 1, 2, JournalEnd::cutShort}}) {
        const JournalRead partial = decodeJournal(std::span(bytes).first(cut.length));
        EXPECT_EQ(partial.entries.size(), cut.entries) << cut.length;
        EXPECT_EQ(partial.holdsChange(), cut.entries > 0) << cut.length;
        EXPECT_EQ(partial.endReason, cut.end) << cut.length;
    }

    // An entry left from an earlier log, or out of turn, or damaged, ends the log too.
    auto settled = bytes;
    const auto nextStart = encodeLog(8, {});
    std::copy(nextStart.begin(), nextStart.end(), settled.begin());
    EXPECT_EQ(decodeJournal(settled).endReason, JournalEnd::otherGeneration);
    EXPECT_FALSE(decodeJournal(settled).holdsChange());
    auto outOfTurn = encodeLog(7, {changes[0]});
    const auto laterLog = encodeLog(7, {changes[0], changes[1], changes[2]});
    outOfTurn.insert(outOfTurn.end(), laterLog.begin() + static_cast<std::ptrdiff_t>(second), laterLog.end());
    const JournalRead firstOnly = decodeJournal(outOfTurn);
    EXPECT_EQ(firstOnly.entries.size(), 1u);
    EXPECT_EQ(firstOnly.endReason, JournalEnd::outOfNumber);
    EXPECT_EQ(firstOnly.end, first);
    auto flipped = bytes;
    flipped[second + 20] ^= 0x01;
    EXPECT_EQ(decodeJournal(flipped).entries.size(), 2u);
    EXPECT_EQ(decodeJournal(flipped).endReason, JournalEnd::checkFailed);
}

void setTitle(DeclaredFile& hymns, const std::string& title) {
    app::HymnRecord hymn;
    hymn.setText(app::HymnField::TITLE, title);
    hymn.setText(app::HymnField::AUTHOR, "An author of " + title);
    std::copy(hymn.bytes.begin(), hymn.bytes.end(), hymns.record.begin());
}

std::string titleOf(const DeclaredFile& hymns) {
    std::string title(hymns.record.begin(), hymns.record.begin() + 50);
    return title.substr(0, title.find_last_not_of(' ') + 1);
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    return text;
}

// What a fresh opening sees of a hymnal, and whether it holds together: the
// key holds exactly the live records in title order, and the header's
// counters and deleted chain agree with the records.
struct Audit {
    std::vector<std::string> titles;  // in key order
    std::vector<std::string> problems;
};

Audit audit() {
    Audit result;
    DeclaredFile hymns(app::hymnalDeclaration(1));
    std::uint16_t code = OPEN(hymns.file);
    if (code == errKeyFileMustBeRebuilt) code = BUILD(hymns.file);
    if (code != 0) {
        result.problems.push_back("opening gives " + std::to_string(code));
        return result;
    }
    if (platform::dosExists("HYMNS1.JNL")) result.problems.push_back("a journal is left after the opening");
    std::vector<std::pair<std::string, std::uint32_t>> live;
    std::uint32_t deleted = 0, highest = 0, lowest = 0;
    for (std::uint32_t r = 1; r <= hymns.file.header.recordSlots; ++r) {
        if (GET(hymns.file, r) != 0) {
            ++deleted;
            continue;
        }
        live.emplace_back(upper(titleOf(hymns)), r);
        highest = r;
        if (lowest == 0) lowest = r;
    }
    if (deleted != hymns.file.header.deletedCount) result.problems.push_back("deleted count");
    if (highest != hymns.file.header.highestLive || lowest != hymns.file.header.lowestLive) result.problems.push_back("live bounds");
    std::uint32_t chained = 0;
    for (std::uint32_t r = hymns.file.header.deletedHead; r != 0 && chained <= deleted; ++chained)
        r = readRecordPrefix(hymns.file, r).link;
    if (chained != deleted) result.problems.push_back("deleted chain");
    std::sort(live.begin(), live.end());
    SET(keyOf(hymns.file));
    std::size_t at = 0;
    while (NEXT(hymns.file) == 0 && at <= live.size()) {
        if (at >= live.size() || live[at].second != hymns.file.currentRecord) result.problems.push_back("key order");
        result.titles.push_back(titleOf(hymns));
        ++at;
    }
    if (at != live.size()) result.problems.push_back("the key holds " + std::to_string(at) + " of " + std::to_string(live.size()));
    return result;
}

constexpr int processCutOff = 77;
constexpr int changeFinished = 0;

// Runs the change in a child process that ends, as if killed, at its nth
// write to any file (after `tornBytes` of that write, or before it when 0).
int runCutOffAt(unsigned nth, std::size_t tornBytes, const std::function<void()>& change) {
    const pid_t child = fork();
    if (child == 0) {
        platform::setCriticalErrorHandler([](const platform::CriticalError&) -> platform::CriticalAnswer { _exit(processCutOff); });
        platform::planFault({.call = platform::FileCall::write, .nth = nth, .posixErrno = EIO, .transferBefore = tornBytes});
        change();
        _exit(changeFinished);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CrashPointTest : public cantidex::testing::WorkingFolderTest {
protected:
    // Five hymns, the fourth deleted so that an ADD reuses its slot.
    void makeHymnal() {
        DeclaredFile hymns(app::hymnalDeclaration(1));
        ASSERT_EQ(CREATE(hymns.file), 0);
        for (const char* title : {"Abide with Me", "Be Thou My Vision", "Come Down, O Love Divine", "Doomed", "Eternal Father"}) {
            setTitle(hymns, title);
            ASSERT_EQ(ADD(hymns.file), 0);
        }
        ASSERT_EQ(GET(hymns.file, 4), 0);
        ASSERT_EQ(DELETE(hymns.file), 0);
    }

    // Cuts the change off at every write of it in turn, whole and torn, and
    // checks after each that the next opening finds the hymnal either as
    // before or as after the change, and sound.
    void expectEveryCutOffRepaired(const std::function<void(DeclaredFile&)>& change, std::vector<std::string> after) {
        makeHymnal();
        const std::string dataBefore = readWholeFile("HYMNS1.DAT");
        const std::string keyBefore = readWholeFile("HYMNS1.K01");
        const Audit before = audit();
        ASSERT_TRUE(before.problems.empty());
        int finishedRuns = 0;
        for (unsigned nth = 1; finishedRuns < 2 && nth < 100; ++nth) {
            for (const std::size_t torn : {std::size_t{0}, std::size_t{7}}) {
                writeWholeFile("HYMNS1.DAT", dataBefore);
                writeWholeFile("HYMNS1.K01", keyBefore);
                const int outcome = runCutOffAt(nth, torn, [&] {
                    DeclaredFile hymns(app::hymnalDeclaration(1));
                    if (OPEN(hymns.file) != 0 || GET(hymns.file, 2) != 0) _exit(1);
                    change(hymns);
                });
                ASSERT_TRUE(outcome == processCutOff || outcome == changeFinished) << nth;
                if (outcome == changeFinished) ++finishedRuns;
                const Audit found = audit();
                EXPECT_TRUE(found.problems.empty()) << "cut off at write " << nth << " after " << torn << " bytes: " << found.problems.front();
                EXPECT_TRUE(found.titles == before.titles || found.titles == after) << "cut off at write " << nth;
                if (outcome == changeFinished) {
                    EXPECT_EQ(found.titles, after);
                }
            }
        }
        EXPECT_EQ(finishedRuns, 2);
    }
};

TEST_F(CrashPointTest, AnAddCutOffAnywhereIsWhollyThereOrNot) {
    expectEveryCutOffRepaired([](DeclaredFile& hymns) { setTitle(hymns, "All Creatures"), ADD(hymns.file); },
                              {"Abide with Me", "All Creatures", "Be Thou My Vision", "Come Down, O Love Divine", "Eternal Father"});
}

TEST_F(CrashPointTest, APutOfTheTitleCutOffAnywhereIsWhollyThereOrNot) {
    expectEveryCutOffRepaired([](DeclaredFile& hymns) { setTitle(hymns, "Zion"), PUT(hymns.file); },
                              {"Abide with Me", "Come Down, O Love Divine", "Eternal Father", "Zion"});
}

TEST_F(CrashPointTest, ADeleteCutOffAnywhereIsWhollyThereOrNot) {
    expectEveryCutOffRepaired([](DeclaredFile& hymns) { DELETE(hymns.file); },
                              {"Abide with Me", "Come Down, O Love Divine", "Eternal Father"});
}

TEST_F(CrashPointTest, ABatchCutOffAnywhereIsUndoneWhole) {
    std::vector<std::string> after{"Abide with Me", "Be Thou My Vision", "Come Down, O Love Divine", "Eternal Father"};
    const std::vector<std::string> added{"New 1", "New 2", "New 3"};
    after.insert(after.end(), added.begin(), added.end());
    expectEveryCutOffRepaired(
        [&](DeclaredFile& hymns) {
            beginBatch(hymns.file);
            for (const auto& title : added) {
                setTitle(hymns, title);
                ADD(hymns.file);
            }
            commitBatch(hymns.file);
        },
        after);
}

class RepairTest : public cantidex::testing::WorkingFolderTest {};

TEST_F(RepairTest, TheHeaderAndTheDeletedChainAreMadeAgainFromTheRecords) {
    {
        DeclaredFile hymns(app::hymnalDeclaration(1));
        ASSERT_EQ(CREATE(hymns.file), 0);
        for (int i = 1; i <= 6; ++i) {
            setTitle(hymns, "Hymn " + std::to_string(i));
            ASSERT_EQ(ADD(hymns.file), 0);
        }
        for (const std::uint32_t r : {1u, 3u, 6u}) {
            ASSERT_EQ(GET(hymns.file, r), 0);
            ASSERT_EQ(DELETE(hymns.file), 0);
        }
    }
    const std::string sound = readWholeFile("HYMNS1.DAT");
    const std::size_t slot3 = 461 + 2 * 655;
    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        bool chainRebuilt;
    };
    const Damage damages[] = {
        {"deleted count", 9, 7, false},
        {"highest live", 25, 6, false},
        {"lowest live", 29, 0, false},
        {"chain head on a live record", 33, 2, true},
        {"chain in a circle", slot3 + 1, 3, true},
        {"chain beyond the file", slot3 + 1, 900, true},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bytes = sound;
        putU32(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), damage.offset, damage.value);
        writeWholeFile("HYMNS1.DAT", bytes + "half a slot");
        DeclaredFile hymns(app::hymnalDeclaration(1));
        hymns.file.lenientHeader = true;  // as the repair command opens it
        ASSERT_EQ(OPEN(hymns.file), 0);
        const RepairOutcome outcome = REPAIR(hymns.file);
        EXPECT_EQ(outcome.slots, 6u);
        EXPECT_EQ(outcome.live, 3u);
        EXPECT_EQ(outcome.deleted, 3u);
        EXPECT_TRUE(outcome.headerRewritten);
        EXPECT_EQ(outcome.chainRebuilt, damage.chainRebuilt);
        EXPECT_EQ(outcome.bytesCut, 11u);
        BUILD(hymns.file);
        CLOSE(hymns.file);
        const Audit repaired = audit();
        EXPECT_TRUE(repaired.problems.empty()) << repaired.problems.front();
        EXPECT_EQ(repaired.titles, (std::vector<std::string>{"Hymn 2", "Hymn 4", "Hymn 5"}));
        // The records' data stays as it was.
        const std::string after = readWholeFile("HYMNS1.DAT");
        for (std::size_t r = 0; r < 6; ++r)
            EXPECT_EQ(after.substr(461 + r * 655 + 5, 650), sound.substr(461 + r * 655 + 5, 650)) << r + 1;
    }
}

}  // namespace
}  // namespace cantidex::files
