// Reading in key order and in file order: where SET puts the position and
// what NEXT, PREVIOUS and SKIP then read, also while the tree changes.

#include <array>
#include <functional>

#include "files/file_io.h"
#include "files/open_close.h"
#include "hymnal_fixture.h"
#include "support/fatal_report.h"

namespace cantidex::files {
namespace {

class SequenceTest : public HymnalFileTest {
protected:
    void SetUp() override {
        HymnalFileTest::SetUp();
        createHymnal();
    }

    // Adds the titles in order; record n gets the n-th title.
    void addAll(const std::vector<std::string>& titles) {
        for (const auto& t : titles) add(t);
    }

    std::string nextTitle() { return NEXT(file()) == 0 ? title() : "<" + std::to_string(ERRORCODE()) + ">"; }
    std::string previousTitle() { return PREVIOUS(file()) == 0 ? title() : "<" + std::to_string(ERRORCODE()) + ">"; }

    // Titles T01 ... Tnn, ascending, so that record n has the n-th title.
    void addAscending(int count) {
        for (int i = 1; i <= count; ++i) add(std::string("T") + (i < 10 ? "0" : "") + std::to_string(i));
    }
};

TEST_F(SequenceTest, AnEmptyHymnalIsAtBothEnds) {
    SET(byTitle());
    EXPECT_TRUE(BOF_(file()));
    EXPECT_TRUE(EOF_(file()));
    EXPECT_EQ(NEXT(file()), errRecordNotAvailable);
    EXPECT_EQ(PREVIOUS(file()), errRecordNotAvailable);
    EXPECT_EQ(RECORDS(byTitle()), 0u);
}

TEST_F(SequenceTest, AKeyWithoutEntriesInAFileWithRecordsReadsNothingAndSkipsNowhere) {
    addAll({"", "  ", ""});
    SET(byTitle());
    EXPECT_TRUE(BOF_(file()));
    EXPECT_TRUE(EOF_(file()));
    EXPECT_EQ(RECORDS(byTitle()), 0u);
    for (const std::int32_t count : {3, -3, 1, -1}) {
        EXPECT_EQ(SKIP(file(), count), 0);
        EXPECT_TRUE(BOF_(file())) << count;
        EXPECT_TRUE(EOF_(file())) << count;
        EXPECT_EQ(NEXT(file()), errRecordNotAvailable) << count;
        EXPECT_EQ(PREVIOUS(file()), errRecordNotAvailable) << count;
    }
    // Once the key has an entry, reading starts at it.
    add("Late Arrival");
    EXPECT_EQ(nextTitle(), "Late Arrival");
}

TEST_F(SequenceTest, EndOfFileIsTrueAsTheLastOfThreeIsRead) {
    addAll({"Beta", "Alpha", "Gamma"});
    SET(byTitle());
    EXPECT_EQ(nextTitle(), "Alpha");
    EXPECT_FALSE(EOF_(file()));
    EXPECT_EQ(nextTitle(), "Beta");
    EXPECT_FALSE(EOF_(file()));
    EXPECT_EQ(nextTitle(), "Gamma");
    EXPECT_TRUE(EOF_(file()));
    EXPECT_EQ(NEXT(file()), errRecordNotAvailable);
    EXPECT_EQ(file().seqPosition, 3u);
    EXPECT_EQ(POINTER(file()), 0u);
    EXPECT_EQ(previousTitle(), "Gamma");
}

TEST_F(SequenceTest, AfterReadingBeforeTheStartNextReadsTheFirstAgain) {
    addAll({"Beta", "Alpha"});
    SET(byTitle());
    EXPECT_EQ(nextTitle(), "Alpha");
    EXPECT_EQ(PREVIOUS(file()), errRecordNotAvailable);
    EXPECT_TRUE(BOF_(file()));
    EXPECT_EQ(nextTitle(), "Alpha");
}

TEST_F(SequenceTest, SetFromAValue) {
    addAll({"Beta", "alpha", "Gamma", "ALPHA", "Delta"});
    struct Case {
        std::string start, next, previous;
    };
    const Case cases[] = {
        {"Zeta", "<33>", "Gamma"},       // above every entry
        {"Alpha", "alpha", "alpha"},     // equal to duplicates: the lowest record number
        {"Al", "alpha", "<33>"},         // before the first: nothing before it
        {"C", "Delta", "Beta"},          // between entries
        {"gamma", "Gamma", "Gamma"},     // the last, exactly
    };
    for (const auto& c : cases) {
        setTitle(c.start);
        SET(byTitle(), byTitle());
        EXPECT_EQ(nextTitle(), c.next) << c.start;
        setTitle(c.start);
        SET(byTitle(), byTitle());
        EXPECT_EQ(previousTitle(), c.previous) << c.start;
    }
    setTitle("ALPHA");
    ASSERT_EQ(GET(file(), byTitle()), 0);
    EXPECT_EQ(file().currentRecord, 2u);
}

TEST_F(SequenceTest, SetFromAnOrdinal) {
    addAll({"Beta", "Alpha", "Gamma"});
    SET(byTitle(), 2);
    EXPECT_EQ(nextTitle(), "Beta");
    SET(byTitle(), 2);
    EXPECT_EQ(previousTitle(), "Beta");
    SET(byTitle(), 9);
    EXPECT_TRUE(EOF_(file()));
    EXPECT_EQ(nextTitle(), "Gamma");
}

TEST_F(SequenceTest, SkipCountsFromTheEnds) {
    addAscending(6);
    SET(byTitle());
    SKIP(file(), -3);
    EXPECT_EQ(nextTitle(), "T04");
    EXPECT_EQ(nextTitle(), "T05");
    EXPECT_EQ(nextTitle(), "T06");
    SET(byTitle());
    SKIP(file(), 2);
    EXPECT_EQ(nextTitle(), "T03");
}

TEST_F(SequenceTest, SkipBeyondEitherEndWaitsAtThatEnd) {
    addAscending(4);
    struct Case {
        std::int32_t count;
        bool atEnd;
    };
    for (const Case c : {Case{10, true}, Case{-10, false}}) {
        for (const bool forward : {true, false}) {
            SET(byTitle());
            NEXT(file());
            NEXT(file());
            SKIP(file(), c.count);
            EXPECT_EQ(c.atEnd ? EOF_(file()) : BOF_(file()), true) << c.count;
            EXPECT_NE(file().statusFlags & statusStartPending, 0) << c.count;
            if (forward)
                EXPECT_EQ(nextTitle(), "T01") << c.count;
            else
                EXPECT_EQ(previousTitle(), "T04") << c.count;
        }
    }
}

TEST_F(SequenceTest, SkipOfNothingOrOnAClosedFileChangesNothing) {
    addAscending(3);
    SET(byTitle());
    NEXT(file());
    const FileControlBlock before = file();
    EXPECT_EQ(SKIP(file(), 0), 0);
    EXPECT_EQ(file().statusFlags, before.statusFlags);
    EXPECT_EQ(file().seqPosition, before.seqPosition);
    EXPECT_EQ(nextTitle(), "T02");
    CLOSE(file());
    EXPECT_EQ(SKIP(file(), 2), 0);
    EXPECT_EQ(NEXT(file()), errRecordNotAvailable);
    EXPECT_TRUE(EOF_(file()));
    EXPECT_TRUE(BOF_(file()));
}

TEST_F(SequenceTest, FileOrderReadsLiveRecordsByNumber) {
    addAll({"C", "B", "A", "D"});
    remove(1);
    remove(4);
    SET(file());
    EXPECT_EQ(nextTitle(), "B");
    SET(file());
    EXPECT_EQ(previousTitle(), "A");
    SET(file(), 99);
    EXPECT_TRUE(EOF_(file()));
    EXPECT_EQ(file().seqPosition, 4u);
    EXPECT_EQ(previousTitle(), "A");
    SET(file());
    SKIP(file(), 1);
    EXPECT_EQ(nextTitle(), "B");  // record 1 counts as the first step whatever its state
    setTitle("B");
    SET(file(), byTitle());
    EXPECT_EQ(nextTitle(), "B");
}

TEST_F(SequenceTest, FileOrderSetWithoutLiveRecordsReadsTheFirstOneAddedLater) {
    addAll({"Gone"});
    remove(1);
    SET(file());
    EXPECT_TRUE(EOF_(file()));
    EXPECT_EQ(NEXT(file()), errRecordNotAvailable);
    EXPECT_EQ(PREVIOUS(file()), errRecordNotAvailable);
    add("Back");
    EXPECT_EQ(nextTitle(), "Back");
}

TEST_F(SequenceTest, GetByKeyAndByPositionLeaveTheSequenceAlone) {
    addAll({"Beta", "Alpha", "", "Gamma"});
    SET(byTitle());
    EXPECT_EQ(nextTitle(), "Alpha");
    setTitle("");
    EXPECT_EQ(GET(file(), byTitle()), errRecordNotFound);
    EXPECT_EQ(POINTER(file()), 0u);
    EXPECT_EQ(GET(byTitle(), 3), 0);
    EXPECT_EQ(title(), "Gamma");
    EXPECT_EQ(POINTER(byTitle()), 3u);
    EXPECT_EQ(GET(byTitle(), 4), errRecordNotFound);
    EXPECT_EQ(GET(byTitle(), 0), errRecordNotFound);
    EXPECT_EQ(nextTitle(), "Beta");
    EXPECT_EQ(RECORDS(byTitle()), 3u);
}

TEST_F(SequenceTest, ABrowsePositionSurvivesAnInsertIntoItsLeafAndTheLossOfItsEntry) {
    addAscending(20);  // leaves of 9, 9 and 2
    SET(byTitle());
    SKIP(file(), 4);
    EXPECT_EQ(nextTitle(), "T05");
    add("T05a");  // into the position's leaf
    EXPECT_EQ(nextTitle(), "T05a");
    EXPECT_EQ(previousTitle(), "T05");
    // The position's own entry goes, then one before it is added.
    remove(file().currentRecord);
    add("T04a");
    EXPECT_EQ(nextTitle(), "T05a");
    EXPECT_EQ(previousTitle(), "T04a");
    expectSoundTree();
}

TEST_F(SequenceTest, SkipFromAVanishedPositionCountsTheEntryAfterItAsTheFirstStep) {
    addAscending(5);
    struct Case {
        int read;             // entries read before the position's record goes
        std::int32_t count;   // then this skip
        std::string next, previous;
    };
    const Case cases[] = {
        {3, 1, "T05", "T02"},     // T04 is the first step forward from where T03 was
        {3, -1, "T04", "T01"},    // T02 is the first step back
        {5, -1, "<33>", "T03"},   // the last went: T04 is one step back, not the start
        {5, 1, "T01", "T04"},     // and forward there is nothing: waiting at the end
    };
    for (const auto& c : cases) {
        CREATE(file());
        addAscending(5);
        SET(byTitle());
        for (int i = 0; i < c.read; ++i) NEXT(file());
        ASSERT_EQ(DELETE(file()), 0);
        add("T0" + std::to_string(c.read));  // the same title again, in the same slot
        remove(file().currentRecord);
        SKIP(file(), c.count);
        const std::uint32_t position = file().seqPosition;
        EXPECT_EQ(nextTitle(), c.next) << c.read << " " << c.count;
        // Back to the same place for the other direction.
        CREATE(file());
        addAscending(5);
        SET(byTitle());
        for (int i = 0; i < c.read; ++i) NEXT(file());
        ASSERT_EQ(DELETE(file()), 0);
        SKIP(file(), c.count);
        EXPECT_EQ(file().seqPosition, position);
        EXPECT_EQ(previousTitle(), c.previous) << c.read << " " << c.count;
    }
}

TEST_F(SequenceTest, APositionWhoseEntryWentLastIsNotFoundAgainAmongEqualTitlesBeforeIt) {
    addAll({"Zion", "Zion"});
    SET(byTitle(), 2);
    remove(2);
    EXPECT_EQ(nextTitle(), "<33>");
    EXPECT_EQ(POINTER(file()), 0u);
    EXPECT_EQ(previousTitle(), "Zion");
    EXPECT_EQ(file().currentRecord, 1u);
}

TEST_F(SequenceTest, NextFollowsANewLeafOpenedBesideThePosition) {
    addAscending(9);  // the root leaf is full
    SET(byTitle());
    SKIP(file(), -1);
    EXPECT_EQ(nextTitle(), "T09");
    EXPECT_TRUE(EOF_(file()));
    add("T10");  // a new leaf on the right, and a new root
    EXPECT_EQ(key().header.depth, 2);
    EXPECT_EQ(nextTitle(), "T10");
}

TEST_F(SequenceTest, NextFollowsTheLinkPastAnEmptiedLeaf) {
    addAscending(27);  // leaves 9, 9, 9
    SET(byTitle(), 9);
    EXPECT_EQ(nextTitle(), "T09");
    for (std::uint32_t r = 10; r <= 18; ++r) remove(r);
    EXPECT_EQ(nextTitle(), "T19");
    expectSoundTree();
}

TEST_F(SequenceTest, RemovingAnEntryBeforeThePositionKeepsItsNeighbours) {
    addAscending(9);
    SET(byTitle(), 6);
    EXPECT_EQ(nextTitle(), "T06");
    remove(3);
    EXPECT_EQ(previousTitle(), "T05");
    EXPECT_EQ(nextTitle(), "T06");
}

TEST_F(SequenceTest, RemovingAnEntryAfterThePositionRefreshesTheLeaf) {
    addAscending(9);
    SET(byTitle(), 2);
    EXPECT_EQ(nextTitle(), "T02");
    remove(5);
    add("A");  // reuses record 5 in another place of the key
    EXPECT_EQ(nextTitle(), "T03");
    EXPECT_EQ(nextTitle(), "T04");
    EXPECT_EQ(nextTitle(), "T06");
}

TEST_F(SequenceTest, AddBeforeTheLastKeepsEndOfFileFalseWhileNextWouldReadIt) {
    addAll({"Beta", "Gamma"});
    setTitle("Gamma");
    SET(byTitle(), byTitle());
    add("Alpha");
    EXPECT_FALSE(EOF_(file()));
    EXPECT_EQ(nextTitle(), "Gamma");
    EXPECT_TRUE(EOF_(file()));
}

TEST_F(SequenceTest, DeletingInKeyOrderSetsNoEndByRecordNumber) {
    addAll({"E", "D", "C", "A", "B"});
    SET(byTitle());
    EXPECT_EQ(nextTitle(), "A");  // record 4
    remove(5);
    EXPECT_FALSE(EOF_(file()));
    EXPECT_EQ(nextTitle(), "C");
}

TEST_F(SequenceTest, AStartKeyOfAnotherFileEndsTheProgram) {
    cantidex::testing::DeclaredFile other(titleKeyedDeclaration(50, keyUpperCase | keyDuplicates, "OTHER.DAT"));
    ASSERT_EQ(CREATE(other.file), 0);
    const FatalReport seen = cantidex::testing::fatalReportOf([&] { SET(byTitle(), keyOf(other.file)); });
    EXPECT_EQ(seen.code, errKeyAndFileMismatch);
    EXPECT_EQ(seen.lines[2], "ERROR CODE:56 KEY AND FILE MISMATCH");
}

// The leaves of the title key from the first, along the next links.
std::vector<std::uint32_t> leafNumbers(KeyState& key) {
    KeyNode node;
    GETNODE(key, node, key.header.root);
    std::uint32_t number = key.header.root;
    for (std::uint16_t level = 1; level < key.header.depth; ++level) {
        number = node.pointer(0, key.entrySize());
        GETNODE(key, node, number);
    }
    std::vector<std::uint32_t> leaves{number};
    while (node.next() != 0) {
        leaves.push_back(node.next());
        GETNODE(key, node, node.next());
    }
    return leaves;
}

TEST_F(SequenceTest, ReadingRoundALeafChainThatLoopsEndsWithInvalidKeyFile) {
    enum class Loop { forward, backward };
    struct Case {
        const char* reading;
        Loop loop;
        bool recordsDeleted;  // every entry names a deleted record: one read walks on and on
        std::function<void()> read;
    } cases[] = {
        {"NEXT", Loop::forward, false, [this] { for (;;) NEXT(file()); }},
        {"PREVIOUS", Loop::backward, false, [this] { for (;;) PREVIOUS(file()); }},
        {"one NEXT over deleted records", Loop::forward, true, [this] { NEXT(file()); }},
        {"one PREVIOUS over deleted records", Loop::backward, true, [this] { PREVIOUS(file()); }},
        {"SKIP forward", Loop::forward, false, [this] { SKIP(file(), 1000000); }},
        {"SKIP back", Loop::backward, false, [this] { SKIP(file(), -1000000); }},
        {"POINTER of the last record", Loop::forward, false, [this] {
             ASSERT_EQ(GET(file(), 40), 0);
             POINTER(byTitle());
         }},
    };
    for (const auto& c : cases) {
        createHymnal();
        addAscending(40);  // five leaves
        const std::vector<std::uint32_t> leaves = leafNumbers(key());
        ASSERT_EQ(leaves.size(), 5u);
        // The second leaf leads back to the first, or the fourth back to the last.
        KeyNode damaged = node(c.loop == Loop::forward ? leaves[1] : leaves[3]);
        if (c.loop == Loop::forward)
            damaged.setNext(leaves[0]);
        else
            damaged.setPrevious(leaves[4]);
        PUTNODE(key(), damaged, c.loop == Loop::forward ? leaves[1] : leaves[3]);
        if (c.recordsDeleted)
            for (std::uint32_t r = 1; r <= 40; ++r) {
                const std::array<std::uint8_t, 1> status{recDeleted};
                writeAt(file().handle, recordPosition(file(), r), status);
            }
        SET(byTitle());
        SCOPED_TRACE(c.reading);
        const FatalReport report = cantidex::testing::fatalReportOf([&] { c.read(); });
        EXPECT_EQ(report.lines[1], folder.file("HYMNS1.K01")) << c.reading;
        EXPECT_EQ(report.lines[2], "ERROR CODE:38 INVALID KEY FILE") << c.reading;
        closeAll();
    }
}

TEST_F(SequenceTest, BrowsingToAndFroAcrossALeafBoundaryNeverRunsOutOfSteps) {
    addAscending(40);
    SET(byTitle(), 9);  // the last entry of the first leaf
    EXPECT_EQ(nextTitle(), "T09");
    // Many more crossings than the key has nodes, but never two in a row in
    // one direction over the same leaves.
    for (int i = 0; i < 3 * static_cast<int>(key().header.nodes); ++i) {
        EXPECT_EQ(nextTitle(), "T10");
        EXPECT_EQ(previousTitle(), "T09");
    }
    std::vector<std::string> titles;
    SET(byTitle());
    while (NEXT(file()) == 0) titles.push_back(title());
    while (PREVIOUS(file()) == 0) titles.push_back(title());
    EXPECT_EQ(titles.size(), 80u);  // forth to the end, and back from the end again
}

TEST_F(SequenceTest, AnEmptyLeafThatLeadsToItselfEndsEveryWalkOverTheLeaves) {
    struct Case {
        const char* walk;
        std::size_t emptied;  // which leaf is emptied into a loop of its own
        std::function<void()> run;
    } cases[] = {
        {"NEXT from the start", 0, [this] { NEXT(file()); }},
        {"GET of the last entry", 1, [this] { GET(byTitle(), key().header.entries); }},
        {"POINTER of the last record", 1, [this] {
             ASSERT_EQ(GET(file(), 40), 0);
             POINTER(byTitle());
         }},
        {"NEXT into it", 1, [this] { for (;;) NEXT(file()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.walk);
        createHymnal();
        addAscending(40);
        const std::uint32_t number = leafNumbers(key())[c.emptied];
        KeyNode emptied = node(number);
        emptied.setCount(0);
        emptied.setNext(number);
        PUTNODE(key(), emptied, number);
        SET(byTitle());
        const FatalReport report = cantidex::testing::fatalReportOf([&] { c.run(); });
        EXPECT_EQ(report.lines[2], "ERROR CODE:38 INVALID KEY FILE");
        closeAll();
    }
}

}  // namespace
}  // namespace cantidex::files
