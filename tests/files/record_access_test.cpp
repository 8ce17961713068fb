// Single records: reading by number, adding into reused or new slots,
// changing and deleting, the header's counters, and the memo text.

#include <algorithm>
#include <vector>

#include "files/little_endian.h"
#include "files/memo_file.h"
#include "files/open_files.h"
#include "files/record_scan.h"
#include "hymnal_fixture.h"
#include "platform/fault_plan.h"
#include "support/fatal_report.h"

namespace cantidex::files {
namespace {

using cantidex::testing::readWholeFile;

class RecordAccessTest : public HymnalFileTest {
protected:
    void SetUp() override {
        HymnalFileTest::SetUp();
        createHymnal();
    }
    void addNumbered(int count) {
        for (int i = 1; i <= count; ++i) add("Hymn " + std::to_string(i));
    }
};

TEST_F(RecordAccessTest, GetOfARecordThatIsNotLiveIsNotFound) {
    EXPECT_EQ(GET(file(), 1), errRecordNotFound);  // an empty file
    addNumbered(3);
    remove(2);
    for (const std::uint32_t n : {0u, 2u, 4u, 99u}) {
        ASSERT_EQ(GET(file(), 1), 0);
        EXPECT_EQ(GET(file(), n), errRecordNotFound) << n;
        EXPECT_EQ(POINTER(file()), 0u) << n;
        EXPECT_EQ(PUT(file()), errRecordNotAvailable) << n;
    }
    setTitle("untouched");
    EXPECT_EQ(GET(file(), 2), errRecordNotFound);
    EXPECT_EQ(title(), "untouched");
    EXPECT_NE(file().currentPrefix.status & recDeleted, 0);
    ASSERT_EQ(GET(file(), 3), 0);
    EXPECT_EQ(title(), "Hymn 3");
    EXPECT_EQ(POINTER(file()), 3u);
}

TEST_F(RecordAccessTest, AddReusesTheMostRecentlyDeletedSlot) {
    addNumbered(6);
    remove(5);
    EXPECT_EQ(add("New"), 5u);
    EXPECT_EQ(add("Newer"), 7u);
    remove(3);
    remove(5);
    EXPECT_EQ(file().header.deletedHead, 5u);
    EXPECT_EQ(readRecordPrefix(file(), 5).link, 3u);
    EXPECT_EQ(add("A"), 5u);
    EXPECT_EQ(add("B"), 3u);
    EXPECT_EQ(file().header.deletedCount, 0u);
    EXPECT_EQ(file().header.recordSlots, 7u);
}

// A reading of the whole file in record order gives the live records as GET
// does, across transfers, and leaves the current record and the buffer.
TEST_F(RecordAccessTest, AScanOfTheLiveRecordsGivesThemInOrderAndMovesNothing) {
    addNumbered(600);  // more than two transfers of slots
    for (const std::uint32_t gone : {1u, 300u, 600u}) remove(gone);
    ASSERT_EQ(GET(file(), 42), 0);
    const std::vector<std::uint8_t> buffer = hymns->record;
    std::vector<std::uint32_t> seen;
    visitLiveRecords(file(), [&](std::uint32_t record, std::span<const std::uint8_t> data) {
        ASSERT_EQ(data.size(), hymns->record.size());
        const std::string text(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(titleLength()));
        EXPECT_EQ(trimTrailingBlanksOf(text), "Hymn " + std::to_string(record));
        seen.push_back(record);
    });
    ASSERT_EQ(seen.size(), 597u);
    EXPECT_EQ(seen.front(), 2u);
    EXPECT_EQ(seen.back(), 599u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 300u), 0);
    EXPECT_EQ(POINTER(file()), 42u);
    EXPECT_EQ(hymns->record, buffer);
}

TEST_F(RecordAccessTest, TheLiveBoundsStepPastDeletedRecords) {
    addNumbered(5);
    remove(4);
    remove(3);
    remove(5);
    EXPECT_EQ(file().header.highestLive, 2u);
    remove(1);
    EXPECT_EQ(file().header.lowestLive, 2u);
    remove(2);
    EXPECT_EQ(file().header.highestLive, 0u);
    EXPECT_EQ(file().header.lowestLive, 0u);
    EXPECT_TRUE(EOF_(file()));
    EXPECT_TRUE(BOF_(file()));
    // The header on disk says the same.
    reopen();
    EXPECT_EQ(file().header.recordSlots, 5u);
    EXPECT_EQ(file().header.deletedCount, 5u);
    EXPECT_EQ(file().header.deletedHead, 2u);
    EXPECT_EQ(file().header.highestLive, 0u);
    EXPECT_EQ(add("Back"), 2u);
    EXPECT_EQ(file().header.highestLive, 2u);
    EXPECT_EQ(file().header.lowestLive, 2u);
}

TEST_F(RecordAccessTest, ChangesNeedACurrentRecord) {
    addNumbered(1);
    reopen();
    EXPECT_EQ(PUT(file()), errRecordNotAvailable);
    EXPECT_EQ(DELETE(file()), errRecordNotAvailable);
    ASSERT_EQ(GET(file(), 1), 0);
    EXPECT_EQ(DELETE(file()), 0);
    EXPECT_EQ(DELETE(file()), errRecordNotAvailable);
    EXPECT_EQ(PUT(file()), errRecordNotAvailable);
    EXPECT_EQ(POINTER(file()), 0u);
    EXPECT_EQ(file().currentRecord, 1u);
}

TEST_F(RecordAccessTest, AHeldRecordIsReadButNotChanged) {
    addNumbered(1);
    markHeld(file(), 1);
    ASSERT_EQ(GET(file(), 1), 0);
    EXPECT_EQ(PUT(file()), errRecordNotAvailable);
    EXPECT_EQ(DELETE(file()), errRecordNotAvailable);
    markReleased(file(), 1);
    ASSERT_EQ(GET(file(), 1), 0);
    EXPECT_EQ(PUT(file()), 0);
}

TEST_F(RecordAccessTest, AFullDiskDuringAnAddEndsTheProgramAndLosesNothing) {
    addNumbered(3);
    platform::planFault({.call = platform::FileCall::write, .posixErrno = ENOSPC, .pathContains = "HYMNS1.DAT",
                         .transferBefore = 100});
    setTitle("Too Many");
    const FatalReport report = cantidex::testing::fatalReportOf([&] { ADD(file()); });
    EXPECT_EQ(report.lines[2], "ERROR CODE:5 ACCESS DENIED");
    platform::clearFaultPlan();
    reopen();
    EXPECT_EQ(file().header.recordSlots, 3u);
    EXPECT_EQ(key().header.entries, 3u);
    EXPECT_EQ(add("Fits Now"), 4u);
    expectSoundTree();
    EXPECT_EQ(titlesInKeyOrder(), (std::vector<std::string>{"Fits Now", "Hymn 1", "Hymn 2", "Hymn 3"}));
}

TEST_F(RecordAccessTest, AClosedFileIsAtBothEndsAndRefusesChanges) {
    addNumbered(2);
    CLOSE(file());
    EXPECT_TRUE(EOF_(file()));
    EXPECT_TRUE(BOF_(file()));
    EXPECT_EQ(POINTER(file()), 0u);
    EXPECT_EQ(PUT(file()), errRecordNotAvailable);
    EXPECT_EQ(DELETE(file()), errRecordNotAvailable);
    // GET and ADD open it themselves.
    EXPECT_EQ(GET(file(), 2), 0);
    EXPECT_EQ(title(), "Hymn 2");
}

TEST_F(RecordAccessTest, AddWritesAZeroLinkWhateverWasReadBefore) {
    addNumbered(2);
    remove(1);
    remove(2);  // record 2 now links to 1
    EXPECT_EQ(GET(file(), 2), errRecordNotFound);
    ASSERT_EQ(file().currentPrefix.link, 1u);
    EXPECT_EQ(add("Reused"), 2u);
    const RecordPrefix prefix = readRecordPrefix(file(), 2);
    EXPECT_EQ(prefix.status, recAdded);
    EXPECT_EQ(prefix.link, 0u);
    ASSERT_EQ(GET(file(), 2), 0);
    ASSERT_EQ(PUT(file()), 0);
    EXPECT_EQ(readRecordPrefix(file(), 2).status, recAdded | recChanged);
}

TEST_F(RecordAccessTest, ClosedKeysAreOpenedAgainAndOpenOnesLeftAlone) {
    FileDeclaration twoKeys = hymnal::hymnalDeclaration(1);
    twoKeys.fileName = "TWOKEYS.DAT";
    KeyDeclaration byAuthor = twoKeys.keys[0];
    byAuthor.name = "HYM:BY_AUTHOR";
    byAuthor.components[0].fieldNumber = 2;
    byAuthor.components[0].offset = 50;
    twoKeys.keys.push_back(byAuthor);
    create(twoKeys);
    add("Abide With Me", "Lyte");
    for (const int operation : {0, 1, 2}) {
        closeKeyFile(file().keys[1]);
        if (operation == 0) {
            add("Be Thou My Vision", "Byrne");
        } else if (operation == 1) {
            ASSERT_EQ(GET(file(), 1), 0);
            setAuthor("Henry Lyte");
            ASSERT_EQ(PUT(file()), 0);
        } else {
            ASSERT_EQ(GET(file(), 2), 0);
            ASSERT_EQ(DELETE(file()), 0);
        }
        EXPECT_TRUE(file().keys[0].open);
        EXPECT_TRUE(file().keys[1].open);
        for (auto& k : file().keys) {
            const KeyCheck check = checkKeyTree(k);
            EXPECT_TRUE(check.problems.empty());
            EXPECT_EQ(check.entries.size(), operation == 0 ? 2u : operation == 1 ? 2u : 1u) << operation;
        }
    }
}

class MemoTextTest : public HymnalFileTest {
protected:
    std::vector<std::uint8_t> memo;

    void SetUp() override {
        HymnalFileTest::SetUp();
        FileDeclaration declaration = titleKeyedDeclaration(50, keyUpperCase | keyDuplicates, "NOTED.DAT");
        declaration.attributes |= attrMemo;
        declaration.memoName = "NOTES";
        declaration.memoLength = 600;
        hymns = std::make_unique<cantidex::testing::DeclaredFile>(declaration);
        memo.assign(600, ' ');
        file().memoField = memo;
        ASSERT_EQ(CREATE(file()), 0);
    }
    void setMemo(const std::string& text) {
        std::fill(memo.begin(), memo.end(), ' ');
        std::copy(text.begin(), text.end(), memo.begin());
    }
    std::string memoText() const { return trimTrailingBlanksOf(std::string(memo.begin(), memo.end())); }
    std::string memoFile() { return readWholeFile("NOTED.MEM"); }
};

TEST_F(MemoTextTest, TextIsStoredInChainedBlocksAndReadBack) {
    const std::string long_(560, 'x');  // three blocks
    setMemo(long_);
    add("With notes");
    EXPECT_EQ(file().currentPrefix.link, 1u);
    EXPECT_EQ(memoFile().size(), memoHeaderSize + 3 * memoBlockSize);
    setMemo("");
    add("Without");
    EXPECT_EQ(readRecordPrefix(file(), 2).link, 0u);
    ASSERT_EQ(GET(file(), 1), 0);
    EXPECT_EQ(memoText(), long_);
    ASSERT_EQ(GET(file(), 2), 0);
    EXPECT_EQ(memoText(), "");

    // Shorter: the blocks left over go to the free chain.
    ASSERT_EQ(GET(file(), 1), 0);
    setMemo("short");
    ASSERT_EQ(PUT(file()), 0);
    EXPECT_EQ(file().memoFreeHead, 3u);
    ASSERT_EQ(GET(file(), 1), 0);
    EXPECT_EQ(memoText(), "short");
    // Unchanged: nothing is written.
    const std::string before = memoFile();
    setTitle("Renamed");
    ASSERT_EQ(PUT(file()), 0);
    EXPECT_EQ(memoFile(), before);
    // Deleted: its blocks join the free chain too.
    ASSERT_EQ(DELETE(file()), 0);
    EXPECT_EQ(file().memoFreeHead, 1u);
    setMemo(std::string(300, 'y'));
    add("Reuses blocks");
    EXPECT_EQ(memoFile().size(), before.size());
    ASSERT_EQ(GET(file(), file().currentRecord), 0);
    EXPECT_EQ(memoText(), std::string(300, 'y'));
}

TEST_F(MemoTextTest, ARewriteThatGoesBackToTheTextReadIsStillWritten) {
    setMemo("first");
    add("Hymn");
    ASSERT_EQ(GET(file(), 1), 0);
    setMemo("second");
    ASSERT_EQ(PUT(file()), 0);
    setMemo("first");
    ASSERT_EQ(PUT(file()), 0);
    setMemo("");
    ASSERT_EQ(GET(file(), 1), 0);
    EXPECT_EQ(memoText(), "first");
    // Longer than the chain: new blocks at the end.
    setMemo(std::string(500, 'z'));
    ASSERT_EQ(PUT(file()), 0);
    ASSERT_EQ(GET(file(), 1), 0);
    EXPECT_EQ(memoText(), std::string(500, 'z'));
}

TEST_F(MemoTextTest, ARewriteOverAChainThatLoopsWritesNothing) {
    setMemo(std::string(600, 'x'));  // three blocks: 1 -> 2 -> 3
    add("Hymn");
    // Block 2 leads back to block 1: rewriting along the chain would write
    // the third block of the text over its first.
    std::string blocks = memoFile();
    blocks[memoHeaderSize + memoBlockSize] = 1;
    cantidex::testing::writeWholeFile("NOTED.MEM", blocks);
    ASSERT_EQ(GET(file(), 1), 0);
    setMemo(std::string(600, 'y'));
    const FatalReport report = cantidex::testing::fatalReportOf([&] { PUT(file()); });
    EXPECT_EQ(report.lines[2], "ERROR CODE:60 INVALID MEMO FILE");
    EXPECT_EQ(memoFile(), blocks);
}

}  // namespace
}  // namespace cantidex::files
