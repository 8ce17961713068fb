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
#include <random>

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

std::vector<std::uint8_t> withLength(std::vector<std::uint8_t> bytes, std::size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

const JournalIdentity someIdentity{"HYMNS1.DAT", 655, 0x12345678};

// The check of every start and entry is CRC-32 (the polynomial of zip and
// PNG): journals written before stay readable. Its known value, and every
// length and split against the plain one-byte-at-a-time reckoning.
TEST(JournalBytesTest, TheCheckIsCrc32AtEveryLengthAndInParts) {
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32({}), 0u);
    const auto plain = [](std::span<const std::uint8_t> bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const std::uint8_t byte : bytes) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < 40; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const auto some = std::span(bytes).first(length);
        EXPECT_EQ(crc32(some), plain(some)) << length;
        for (const std::size_t split : {std::size_t{0}, length / 3, length})
            EXPECT_EQ(crc32(some.subspan(split), crc32(some.first(split))), plain(some)) << length << " split at " << split;
    }
}

TEST(JournalBytesTest, AnUndoJournalGivesItsPiecesUpToTheFirstTornOne) {
    const auto undoBytes = encodeUndoJournal(1116, someIdentity, {{0, bytesOf("old header")}, {461, bytesOf("old slot")}});
    const std::size_t firstPieceEnd = 32 + 12 + 10;
    struct Cut {
        std::size_t length;
        bool holdsChange;
        std::size_t pieces;
        JournalEnd end;
    };
    for (const Cut cut : {Cut{10, false, 0, JournalEnd::cutShort}, Cut{32, true, 0, JournalEnd::endOfBytes},
                          Cut{firstPieceEnd - 1, true, 0, JournalEnd::cutShort}, Cut{firstPieceEnd, true, 1, JournalEnd::endOfBytes},
                          Cut{undoBytes.size() - 1, true, 1, JournalEnd::cutShort}, Cut{undoBytes.size(), true, 2, JournalEnd::endOfBytes}}) {
        const JournalRead partial = decodeJournal(std::span(undoBytes).first(cut.length));
        EXPECT_EQ(partial.layout, JournalLayout::undo) << cut.length;
        EXPECT_EQ(partial.holdsChange(), cut.holdsChange) << cut.length;
        EXPECT_EQ(partial.entries.size(), cut.pieces) << cut.length;
        EXPECT_EQ(partial.endReason, cut.end) << cut.length;
        if (partial.holdsChange()) {
            EXPECT_EQ(partial.lengthBefore, 1116u);
            EXPECT_EQ(partial.identity, someIdentity);
        }
    }
}

TEST(JournalBytesTest, ALogGivesItsWholeEntriesOfItsGenerationInOrderAndWhereAndWhyTheyEnd) {
    const std::vector<std::vector<HeldWrite>> changes{{{461, bytesOf("slot")}, {0, bytesOf("header")}}, {}, {{1116, bytesOf("next")}}};
    const auto bytes = encodeLog(7, someIdentity, changes);
    const JournalRead whole = decodeJournal(bytes);
    ASSERT_TRUE(whole.holdsChange());
    EXPECT_EQ(whole.identity, someIdentity);
    EXPECT_EQ(whole.kind, JournalKind::redo);
    ASSERT_EQ(whole.entries.size(), 3u);
    EXPECT_EQ(whole.entries[0][1].bytes, bytesOf("header"));
    EXPECT_EQ(whole.entries[2][0].offset, 1116u);
    EXPECT_EQ(whole.end, bytes.size());
    EXPECT_EQ(whole.endReason, JournalEnd::endOfBytes);

    // Where the log ends: after the start, after each whole entry.
    const std::size_t start = 32, first = start + 16 + 8 + 4 + 8 + 6 + 4, second = first + 16 + 4;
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
    const auto nextStart = encodeLog(8, someIdentity, {});
    std::copy(nextStart.begin(), nextStart.end(), settled.begin());
    EXPECT_EQ(decodeJournal(settled).endReason, JournalEnd::otherGeneration);
    EXPECT_FALSE(decodeJournal(settled).holdsChange());
    auto outOfTurn = encodeLog(7, someIdentity, {changes[0]});
    const auto laterLog = encodeLog(7, someIdentity, {changes[0], changes[1], changes[2]});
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
    hymnal::HymnRecord hymn;
    hymn.setText(hymnal::HymnField::TITLE, title);
    hymn.setText(hymnal::HymnField::AUTHOR, "An author of " + title);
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
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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
                    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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

class BatchTest : public cantidex::testing::WorkingFolderTest {};

// A batch gathers the new slots it appends and writes them a block at a
// time: inside the batch every one of them reads back, after its end every
// one is in the file (across several blocks and a partial last one), and an
// abandoned batch leaves none behind, the written blocks nor the gathered.
TEST_F(BatchTest, ItsNewHymnsReadBackInsideItAreInTheFileAfterItAndGoneWhenItIsAbandoned) {
    constexpr std::uint32_t added = 250;  // some 2.5 blocks of slots
    const auto titleFor = [](std::uint32_t i) { return "Hymn " + std::to_string(1000 + i); };
    {
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(CREATE(hymns.file), 0);
        setTitle(hymns, "Before");
        ASSERT_EQ(ADD(hymns.file), 0);
    }
    const std::string dataBefore = readWholeFile("HYMNS1.DAT");
    for (const bool commits : {false, true}) {
        SCOPED_TRACE(commits ? "committed" : "abandoned");
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(OPEN(hymns.file), 0);
        beginBatch(hymns.file, BatchKeys::rebuiltWhenLarge);
        for (std::uint32_t i = 0; i < added; ++i) {
            setTitle(hymns, titleFor(i));
            ASSERT_EQ(ADD(hymns.file), 0);
        }
        for (const std::uint32_t r : {2u, 101u, 150u, added + 1}) {
            ASSERT_EQ(GET(hymns.file, r), 0) << r;
            EXPECT_EQ(titleOf(hymns), titleFor(r - 2)) << r;
        }
        if (commits)
            commitBatch(hymns.file);
        else
            abandonBatch(hymns.file);
        CLOSE(hymns.file);
        const Audit found = audit();
        ASSERT_TRUE(found.problems.empty()) << found.problems.front();
        if (!commits) {
            EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore);
            EXPECT_EQ(found.titles, std::vector<std::string>{"Before"});
            continue;
        }
        std::vector<std::string> expected{"Before"};
        for (std::uint32_t i = 0; i < added; ++i) expected.push_back(titleFor(i));
        std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
        EXPECT_EQ(found.titles, expected);
        EXPECT_EQ(readWholeFile("HYMNS1.DAT").size(), 461u + (added + 1) * 655u);
    }
}

class RepairTest : public cantidex::testing::WorkingFolderTest {};

TEST_F(RepairTest, TheHeaderAndTheDeletedChainAreMadeAgainFromTheRecords) {
    {
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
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

TEST(JournalBytesTest, BytesOfNoJournalOfThisLayoutHoldNoChange) {
    std::vector<std::uint8_t> earlierUndo(17, 0);  // "CXJ1", undo, length before 0: it once emptied a data file
    std::copy_n("CXJ1", 4, earlierUndo.begin());
    earlierUndo[4] = 2;
    putU32(earlierUndo, 13, crc32(std::span(earlierUndo).first(13)));
    auto earlierLog = encodeLog(3, someIdentity, {{{461, bytesOf("slot")}}});
    earlierLog[3] = '2';
    auto damagedStart = encodeLog(3, someIdentity, {{{461, bytesOf("slot")}}});
    damagedStart[10] ^= 0x20;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        JournalLayout layout;
    } cases[] = {
        {"no bytes", {}, JournalLayout::nothing},
        {"laid out, no start yet", std::vector<std::uint8_t>(2048, 0), JournalLayout::nothing},
        {"an earlier undo journal", earlierUndo, JournalLayout::earlierLayout},
        {"an earlier log", earlierLog, JournalLayout::earlierLayout},
        {"a damaged start", damagedStart, JournalLayout::log},
        {"text", bytesOf("HYMNS1.DAT is not a journal"), JournalLayout::unknown},
    };
    for (const Case& c : cases) {
        const JournalRead read = decodeJournal(c.bytes);
        EXPECT_EQ(read.layout, c.layout) << c.what;
        EXPECT_FALSE(read.holdsChange()) << c.what;
        EXPECT_TRUE(read.entries.empty()) << c.what;
    }
}

// Journals made by hand beside a hymnal of five hymns (the fourth deleted):
// the opening applies one that is the hymnal's own and holds only writes
// this program makes, and sets any other aside as HYMNS1.JNL.BAD; either way
// the hymnal opens with every hymn it had.
class CraftedJournalTest : public CrashPointTest {
protected:
    static constexpr std::uint32_t first = 461;
    static constexpr std::uint32_t slotLength = 655;
    std::string data;
    JournalIdentity identity;

    void SetUp() override {
        CrashPointTest::SetUp();
        makeHymnal();
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(OPEN(hymns.file), 0);
        identity = dataFileIdentity(hymns.file).value();
        CLOSE(hymns.file);
        data = readWholeFile("HYMNS1.DAT");
        ASSERT_EQ(data.size(), first + 5 * slotLength);
    }

    static std::uint32_t slotAt(std::uint32_t record) { return first + (record - 1) * slotLength; }

    // Record n's slot as on disk with a new title.
    HeldWrite retitled(std::uint32_t record, const std::string& title) const {
        std::string slot = data.substr(slotAt(record), slotLength);
        std::string field = title;
        field.resize(50, ' ');
        slot.replace(5, 50, field);
        return {slotAt(record), {slot.begin(), slot.end()}};
    }

    HeldWrite header() const { return {0, {data.begin(), data.begin() + 85}}; }
};

TEST_F(CraftedJournalTest, AJournalIsAppliedOnlyWhenItIsTheHymnalsOwnAndHoldsOnlyWritesThisProgramMakes) {
    const std::vector<std::string> before{"Abide with Me", "Be Thou My Vision", "Come Down, O Love Divine", "Eternal Father"};
    const std::vector<std::string> zion{"Abide with Me", "Come Down, O Love Divine", "Eternal Father", "Zion"};
    const auto log = [&](const std::vector<std::vector<HeldWrite>>& entries) { return encodeLog(7, identity, entries); };
    const HeldWrite toZion = retitled(2, "Zion");
    JournalIdentity otherHymnal = identity;
    otherHymnal.dataFileName = "HYMNS2.DAT";
    JournalIdentity otherDeclarations = identity;
    otherDeclarations.declaredCheck ^= 1;

    auto torn = log({{toZion}, {retitled(3, "Torn")}});
    torn.resize(torn.size() - 9);
    auto wrongCheck = log({{toZion}, {retitled(3, "Flipped")}});
    wrongCheck[wrongCheck.size() - 30] ^= 0x01;
    auto otherGeneration = log({{toZion}});
    {
        std::vector<std::uint8_t> stale;
        appendLogEntry(stale, 8, 2, {retitled(3, "Stale")});
        otherGeneration.insert(otherGeneration.end(), stale.begin(), stale.end());
    }
    auto gap = log({{toZion}});
    appendLogEntry(gap, 7, 3, {retitled(3, "Gap")});
    std::vector<std::uint8_t> earlierUndo(17, 0);
    std::copy_n("CXJ1", 4, earlierUndo.begin());
    earlierUndo[4] = 2;
    putU32(earlierUndo, 13, crc32(std::span(earlierUndo).first(13)));
    auto earlierLog = log({{toZion}});
    earlierLog[3] = '2';
    HeldWrite overDeclarations = header();
    overDeclarations.bytes[19] = 0x10;  // another record length
    HeldWrite otherAttributes = header();
    otherAttributes.bytes[2] |= 0x10;  // one this engine cannot open
    HeldWrite locked = header();
    locked.bytes[2] |= 0x01;  // the lock mark alone
    HeldWrite shifted = toZion;
    shifted.offset += slotLength / 2;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> journal;
        bool setAside;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"a whole log", log({{toZion, header()}}), false, zion},
        {"a log whose last entry is torn", torn, false, zion},
        {"a log whose last entry fails its check", wrongCheck, false, zion},
        {"a log followed by an entry of another generation", otherGeneration, false, zion},
        {"a log with a gap in its numbers", gap, false, zion},
        {"an undo journal", encodeUndoJournal(slotAt(4), identity, {header()}), false, {"Abide with Me", "Be Thou My Vision", "Come Down, O Love Divine"}},
        {"a slot ten past the end", log({{retitled(2, "Far")}, {{slotAt(15), toZion.bytes}}}), true, before},
        {"half a slot off", log({{shifted}}), true, before},
        {"a piece that is neither slot nor prefix", log({{{slotAt(2), bytesOf("Zion")}}}), true, before},
        {"over the declarations after the header", log({{{100, std::vector<std::uint8_t>(slotLength, 'x')}}}), true, before},
        {"over the declarations in the header", log({{overDeclarations}}), true, before},
        {"other attributes in the header", log({{toZion, otherAttributes}}), true, before},
        {"an undo journal putting other attributes back", encodeUndoJournal(slotAt(4), identity, {otherAttributes}), true, before},
        {"a header with the lock mark", log({{toZion, locked}}), false, zion},
        {"across 4 GiB", log({{{0xFFFFFF00u, toZion.bytes}}}), true, before},
        {"another hymnal's log", encodeLog(7, otherHymnal, {{retitled(1, "Other")}}), true, before},
        {"another hymnal's undo journal", encodeUndoJournal(first, otherHymnal, {}), true, before},
        {"a log of another file of the name", encodeLog(7, otherDeclarations, {{toZion}}), true, before},
        {"an undo journal of length 0", encodeUndoJournal(0, identity, {}), true, before},
        {"an undo journal that lengthens the file", encodeUndoJournal(slotAt(9), identity, {}), true, before},
        {"an undo piece past its length before", encodeUndoJournal(slotAt(3), identity, {retitled(4, "Old")}), true, before},
        {"an earlier undo journal", earlierUndo, true, before},
        {"an earlier log", earlierLog, true, before},
    };
    const std::string key = readWholeFile("HYMNS1.K01");
    writeWholeFile("HYMNS1.JNL.BAD", "an older journal set aside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeFile("HYMNS1.DAT", data);
        writeWholeFile("HYMNS1.K01", key);
        writeWholeFile("HYMNS1.JNL", std::string(c.journal.begin(), c.journal.end()));
        {
            DeclaredFile hymns(hymnal::hymnalDeclaration(1));
            const std::uint16_t code = OPEN(hymns.file);
            EXPECT_TRUE(code == 0 || code == errKeyFileMustBeRebuilt) << code;
            EXPECT_EQ(hymns.file.journalSetAside.has_value(), c.setAside);
            if (hymns.file.journalSetAside) {
                EXPECT_FALSE(hymns.file.journalSetAside->reason.empty());
                EXPECT_EQ(hymns.file.journalSetAside->badPath, hymns.file.fullPath.substr(0, hymns.file.fullPath.size() - 4) + ".JNL.BAD");
            }
        }
        EXPECT_FALSE(platform::dosExists("HYMNS1.JNL"));
        if (c.setAside) {
            EXPECT_EQ(readWholeFile("HYMNS1.JNL.BAD"), std::string(c.journal.begin(), c.journal.end()));
            EXPECT_EQ(readWholeFile("HYMNS1.DAT"), data);
            EXPECT_EQ(readWholeFile("HYMNS1.K01"), key);
        }
        const Audit found = audit();
        EXPECT_TRUE(found.problems.empty()) << found.problems.front();
        EXPECT_EQ(found.titles, c.titles);
    }
}

}  // namespace
}  // namespace cantidex::files

namespace cantidex::files {
namespace {

// Byte i of `from` where the mask has a 1 at i, of `onto` elsewhere: a write
// of `from` over `onto` torn by a power cut.
std::vector<std::uint8_t> tornOver(const std::vector<std::uint8_t>& onto, const std::vector<std::uint8_t>& from, std::uint32_t mask) {
    std::vector<std::uint8_t> bytes = onto;
    for (std::size_t i = 0; i < from.size(); ++i)
        if ((mask >> i & 1u) != 0) bytes[i] = from[i];
    return bytes;
}

// A start this program's own writes leave torn holds nothing to apply: the
// journal goes without a word, and the hymnal opens as its data file stands.
// Every way a start is written is torn at many byte masks: a new log's start
// over zeros, settling's over the log (its old entries behind it: the data
// file held them before the start was written), a batch's undo start over
// zeros and over a settled log.
TEST_F(CraftedJournalTest, AStartTornByThisProgramsOwnWriteGoesWithoutAWord) {
    const HeldWrite toZion = retitled(2, "Zion");
    const std::vector<std::uint8_t> zeros(32, 0);
    const std::vector<std::uint8_t> settledLog = encodeLog(7, identity, {{toZion}, {retitled(3, "Settled")}});
    const std::vector<std::uint8_t> settledStart(settledLog.begin(), settledLog.begin() + 32);
    struct Write {
        const char* what;
        std::vector<std::uint8_t> onto;  // the start before
        std::vector<std::uint8_t> start;
        std::vector<std::uint8_t> behind;  // the bytes after the start
    };
    const std::vector<std::uint8_t> undoHeader = [&] {
        const auto undo = encodeUndoJournal(static_cast<std::uint32_t>(data.size()), identity, {header()});
        return std::vector<std::uint8_t>(undo.begin() + 32, undo.end());
    }();
    const Write writes[] = {
        {"a new log's start", zeros, encodeLogStart(7, identity), std::vector<std::uint8_t>(512, 0)},
        {"settling's start", settledStart, encodeLogStart(8, identity), {settledLog.begin() + 32, settledLog.end()}},
        {"a batch's start on a new journal", zeros, encodeUndoStart(static_cast<std::uint32_t>(data.size()), identity), undoHeader},
        {"a batch's start over the log", encodeLogStart(8, identity), encodeUndoStart(static_cast<std::uint32_t>(data.size()), identity),
         {settledLog.begin() + 32, settledLog.end()}},
    };
    std::mt19937 coin(11);
    std::vector<std::uint32_t> masks{0x1u, 0x7u, 0xFFFFu, 0x7FFFFFFFu, 0x55555555u, 0xAAAAAAAAu, 0xF0u, 0xF0000000u, 0x0FFFFFFFu};
    for (int i = 0; i < 6; ++i) masks.push_back(static_cast<std::uint32_t>(coin()));

    std::vector<std::vector<std::uint8_t>> journals;
    for (const Write& write : writes) {
        for (const std::uint32_t mask : masks) {
            auto journal = tornOver(write.onto, write.start, mask);
            if (decodeJournal(journal).startSound) continue;  // the mask left one start whole
            journal.insert(journal.end(), write.behind.begin(), write.behind.end());
            journals.push_back(journal);
        }
        // A journal made anew whose first write reached the disk only in part.
        if (write.onto == zeros)
            for (const std::size_t length : {1u, 3u, 4u, 20u, 31u}) journals.push_back(withLength(write.start, length));
    }
    ASSERT_GE(journals.size(), 50u);

    const std::string key = readWholeFile("HYMNS1.K01");
    for (const auto& journal : journals) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(journal.begin(), journal.begin() + std::min<std::size_t>(journal.size(), 32))));
        writeWholeFile("HYMNS1.DAT", data);
        writeWholeFile("HYMNS1.K01", key);
        writeWholeFile("HYMNS1.JNL", std::string(journal.begin(), journal.end()));
        {
            DeclaredFile hymns(hymnal::hymnalDeclaration(1));
            ASSERT_EQ(OPEN(hymns.file), 0);
            EXPECT_FALSE(hymns.file.journalSetAside.has_value());
        }
        EXPECT_FALSE(platform::dosExists("HYMNS1.JNL"));
        EXPECT_FALSE(platform::dosExists("HYMNS1.JNL.BAD"));
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), data);
        EXPECT_EQ(readWholeFile("HYMNS1.K01"), key);
    }
}

// What no cut of this program's writes leaves is still set aside and told:
// a start torn or whole that names another data file or another file of the
// name, a start of an earlier layout or another signature, and bytes that
// are no journal.
TEST_F(CraftedJournalTest, AStartNoCutOfThisProgramsWritesLeavesIsSetAside) {
    JournalIdentity otherHymnal = identity;
    otherHymnal.dataFileName = "HYMNS2.DAT";
    JournalIdentity otherDeclarations = identity;
    otherDeclarations.declaredCheck ^= 0x100;
    const auto damaged = [](std::vector<std::uint8_t> bytes, std::size_t at) {
        bytes[at] ^= 0x01;
        return bytes;
    };
    const auto log = [&](const JournalIdentity& of) { return encodeLog(7, of, {{retitled(2, "Zion")}}); };
    auto earlier = damaged(log(identity), 30);
    earlier[3] = '2';
    auto otherSignature = log(identity);
    otherSignature[3] = '5';
    struct Case {
        const char* what;
        std::vector<std::uint8_t> journal;
    };
    const Case cases[] = {
        {"another hymnal's whole log", log(otherHymnal)},
        {"another hymnal's log, its start torn", damaged(log(otherHymnal), 29)},
        {"a log of another file of the name, its start torn", damaged(log(otherDeclarations), 5)},
        {"another hymnal's undo start cut short", withLength(encodeUndoStart(1000, otherHymnal), 24)},
        {"an earlier layout's start, damaged", earlier},
        {"a start of another signature", otherSignature},
        {"bytes that are no journal", bytesOf("notes on the hymns of the second hymnal\n")},
    };
    const std::string key = readWholeFile("HYMNS1.K01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeFile("HYMNS1.DAT", data);
        writeWholeFile("HYMNS1.K01", key);
        writeWholeFile("HYMNS1.JNL", std::string(c.journal.begin(), c.journal.end()));
        {
            DeclaredFile hymns(hymnal::hymnalDeclaration(1));
            ASSERT_EQ(OPEN(hymns.file), 0);
            ASSERT_TRUE(hymns.file.journalSetAside.has_value());
            EXPECT_FALSE(hymns.file.journalSetAside->reason.empty());
        }
        EXPECT_EQ(readWholeFile("HYMNS1.JNL.BAD"), std::string(c.journal.begin(), c.journal.end()));
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), data);
    }
}

}  // namespace
}  // namespace cantidex::files
