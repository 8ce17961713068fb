// The shape of the title key as hymns are added and deleted: appends that
// fill every node, moves into the left neighbour, splits to the left,
// emptied nodes and the collapse of the root.

#include "files/key_maintenance.h"
#include "files/little_endian.h"
#include "files/open_files.h"
#include "hymnal_fixture.h"
#include "support/fatal_report.h"

namespace cantidex::files {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;
using cantidex::testing::fatalReportOf;

class KeyMaintenanceTest : public HymnalFileTest {
protected:
    void SetUp() override {
        HymnalFileTest::SetUp();
        createHymnal();
    }

    static std::string titleNumber(int i) { return std::string("T") + (i < 10 ? "0" : "") + std::to_string(i); }
    void addAscending(int from, int to) {
        for (int i = from; i <= to; ++i) add(titleNumber(i));
    }

    // The leaves from left to right, each as its entries' titles.
    std::vector<std::vector<std::string>> leaves() {
        KeyNode n = node(key().header.root);
        std::uint32_t number = key().header.root;
        for (std::uint16_t level = 1; level < key().header.depth; ++level) {
            number = n.pointer(0, key().entrySize());
            n = node(number);
        }
        std::vector<std::vector<std::string>> result;
        for (;;) {
            std::vector<std::string> titles;
            for (std::size_t i = 0; i < n.count(); ++i) titles.push_back(entryTitle(n, i));
            result.push_back(titles);
            if (n.next() == 0) return result;
            n = node(n.next());
        }
    }
    std::vector<std::size_t> leafSizes() {
        std::vector<std::size_t> sizes;
        for (const auto& leaf : leaves()) sizes.push_back(leaf.size());
        return sizes;
    }
    std::string keyFile() { return readWholeFile("HYMNS1.K01"); }
};

TEST_F(KeyMaintenanceTest, AscendingTitlesFillEveryLeafWithoutASplit) {
    addAscending(1, 40);
    EXPECT_EQ(leafSizes(), (std::vector<std::size_t>{9, 9, 9, 9, 4}));
    EXPECT_EQ(key().header.depth, 2);
    EXPECT_EQ(key().header.nodes, 6u);  // five leaves and a root: no node was split
    EXPECT_EQ(key().header.entries, 40u);
    EXPECT_EQ(key().header.firstRecord, 1u);
    EXPECT_EQ(key().header.lastRecord, 40u);
    expectSoundTree();
    // Block 0, the header's 35 bytes, then one block per node.
    EXPECT_EQ(keyFile().size(), (1 + 6) * keyNodeSize);
    addAscending(41, 90);  // the root fills too: a third level opens
    EXPECT_EQ(key().header.depth, 3);
    expectSoundTree();
}

TEST_F(KeyMaintenanceTest, AFullLeafPassesItsFirstEntryToALeftNeighbourWithRoom) {
    addAscending(1, 18);  // two full leaves
    remove(4);            // room in the first
    const std::uint32_t nodes = key().header.nodes;
    add("T12a");
    EXPECT_EQ(key().header.nodes, nodes);
    const auto result = leaves();
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].size(), 9u);
    EXPECT_EQ(result[0].back(), "T10");
    EXPECT_EQ(result[1].front(), "T11");
    EXPECT_EQ(result[1].size(), 9u);
    // The first leaf's separator in the root is its new highest title.
    EXPECT_EQ(entryTitle(node(key().header.root), 0), "T10");
    expectSoundTree();
}

TEST_F(KeyMaintenanceTest, AFullLeafWithAFullNeighbourSplitsToTheLeft) {
    struct Case {
        std::string title;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"T11a", {9, 5, 5}},  // among the first four: it goes into the new node
        {"T16a", {9, 4, 6}},  // after them: it stays in the old leaf
    };
    for (const auto& c : cases) {
        CREATE(file());
        addAscending(1, 18);
        add(c.title);
        EXPECT_EQ(leafSizes(), c.sizes) << c.title;
        EXPECT_EQ(key().header.nodes, 4u) << c.title;  // two leaves, the root and the new node
        EXPECT_EQ(node(key().header.root).count(), 3) << c.title;
        expectSoundTree();
    }
}

TEST_F(KeyMaintenanceTest, RandomOrderKeepsTheTreeSound) {
    for (int i = 0; i < 200; ++i) add(titleNumber((i * 37) % 100) + "-" + std::to_string(i));
    expectSoundTree();
    EXPECT_EQ(key().header.entries, 200u);
}

TEST_F(KeyMaintenanceTest, EqualTitlesAreOrderedByRecordNumber) {
    add("Amazing Grace");   // 1
    add("Zion");            // 2
    add("AMAZING GRACE");   // 3
    remove(2);
    add("amazing grace");   // reuses 2: comes between the other two
    const auto result = leaves();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], (std::vector<std::string>{"AMAZING GRACE", "AMAZING GRACE", "AMAZING GRACE"}));
    const KeyNode root = node(key().header.root);
    EXPECT_EQ(root.pointer(0, key().entrySize()), 1u);
    EXPECT_EQ(root.pointer(1, key().entrySize()), 2u);
    EXPECT_EQ(root.pointer(2, key().entrySize()), 3u);
}

TEST_F(KeyMaintenanceTest, BlankTitlesHaveNoEntry) {
    add("Abide With Me");
    const std::string before = keyFile();
    add("");
    EXPECT_EQ(keyFile(), before);
    EXPECT_EQ(key().header.entries, 1u);
    remove(2);
    EXPECT_EQ(keyFile(), before);
}

TEST_F(KeyMaintenanceTest, DeletingTheOnlyHymnLeavesAnEmptyRoot) {
    add("Abide With Me");
    remove(1);
    EXPECT_EQ(key().header.entries, 0u);
    EXPECT_EQ(key().header.firstRecord, 0u);
    EXPECT_EQ(key().header.lastRecord, 0u);
    EXPECT_EQ(keyFile().substr(keyNodeSize, keyNodeSize), std::string(keyNodeSize, '\0'));
}

TEST_F(KeyMaintenanceTest, ALeafRootWithTwoEntriesLosesOneWithoutCollapsing) {
    add("Alpha");
    add("Beta");
    remove(1);
    EXPECT_EQ(key().header.root, 1u);
    EXPECT_EQ(key().header.depth, 1);
    EXPECT_EQ(leaves(), (std::vector<std::vector<std::string>>{{"BETA"}}));
    expectSoundTree();
}

TEST_F(KeyMaintenanceTest, EmptyingALeafUnlinksItAndTheRootCollapses) {
    addAscending(1, 10);  // leaves 9 and 1 under a root
    ASSERT_EQ(key().header.depth, 2);
    for (std::uint32_t r = 1; r <= 9; ++r) remove(r);
    EXPECT_EQ(key().header.depth, 1);
    EXPECT_EQ(key().header.root, 2u);  // the right leaf is the root now
    EXPECT_EQ(key().header.lastLeaf, 2u);
    EXPECT_EQ(key().header.nodes, 3u);  // emptied nodes keep their numbers
    const std::string blocks = keyFile();
    EXPECT_EQ(blocks.substr(1 * keyNodeSize, keyNodeSize), std::string(keyNodeSize, '\0'));
    EXPECT_EQ(blocks.substr(3 * keyNodeSize, keyNodeSize), std::string(keyNodeSize, '\0'));
    expectSoundTree();
    // Empty again, then filled: the root that took over gets the entries.
    remove(10);
    add("Again");
    add("Beyond");
    EXPECT_EQ(key().header.root, 2u);
    EXPECT_EQ(titlesInKeyOrder(), (std::vector<std::string>{"Again", "Beyond"}));
    expectSoundTree();
}

TEST_F(KeyMaintenanceTest, ChangingOnlyAnotherFieldLeavesTheKeyFileAsItWas) {
    add("Abide With Me", "Lyte");
    const std::string before = keyFile();
    ASSERT_EQ(GET(file(), 1), 0);
    setAuthor("H. F. Lyte");
    ASSERT_EQ(PUT(file()), 0);
    EXPECT_EQ(keyFile(), before);
    setTitle("Abide With Me, Fast Falls");
    ASSERT_EQ(PUT(file()), 0);
    EXPECT_EQ(leaves(), (std::vector<std::vector<std::string>>{{"ABIDE WITH ME, FAST FALLS"}}));
}

TEST_F(KeyMaintenanceTest, AMissingEntryEndsTheProgramAskingForARebuild) {
    add("Abide With Me");
    CLOSE(file());
    // The key file loses its entry behind the program's back.
    writeWholeFile("HYMNS1.K01", std::string(reinterpret_cast<const char*>(initialKeyFile(hymns->declaration.keys[0]).data()), 2 * keyNodeSize));
    ASSERT_EQ(OPEN(file()), 0);
    ASSERT_EQ(GET(file(), 1), 0);
    const FatalReport report = fatalReportOf([&] { DELETE(file()); });
    EXPECT_EQ(report.code, errKeyFileMustBeRebuilt);
    EXPECT_NE(report.lines[1].find("HYMNS1.K01"), std::string::npos);
}

TEST_F(KeyMaintenanceTest, AnEmptiedNodeMissingFromItsParentIs1019) {
    addAscending(1, 18);
    // Leaf 2 claims to be its own parent.
    KeyNode leaf = node(2);
    leaf.setParent(2);
    PUTNODE(key(), leaf, 2);
    for (std::uint32_t r = 10; r < 18; ++r) remove(r);
    ASSERT_EQ(GET(file(), 18), 0);
    const FatalReport report = fatalReportOf([&] { DELETE(file()); });
    EXPECT_EQ(report.code, errParentEntryMissing);
    EXPECT_EQ(report.lines[2], "ERROR CODE:1019 ** INTERNAL ERROR **");
}

TEST_F(KeyMaintenanceTest, AKeyOfOneEntryANodeRefusesASecondBeforeAnythingIsWritten) {
    create(titleKeyedDeclaration(246, keyUpperCase | keyDuplicates));  // 250-byte entries
    ASSERT_EQ(key().header.maxEntries, 1);
    add("The only one");
    const std::string data = readWholeFile("TITLES.DAT");
    setTitle("A second");
    const FatalReport report = fatalReportOf([&] { ADD(file()); });
    EXPECT_EQ(report.code, errInvalidKeyDeclaration);
    EXPECT_NE(report.lines[1].find("TITLES.K01"), std::string::npos);
    EXPECT_EQ(readWholeFile("TITLES.DAT"), data);
}

TEST_F(KeyMaintenanceTest, AHeaderWhoseNodesCannotHoldItsCountIsAnInvalidKeyFile) {
    add("Abide With Me");
    CLOSE(file());
    std::string blocks = keyFile();
    blocks[29] = static_cast<char>(200);  // entries a node: more than 512 bytes hold
    writeWholeFile("HYMNS1.K01", blocks);
    EXPECT_EQ(OPEN(file()), errInvalidKeyFile);
    EXPECT_EQ(file().openState, 0);
    EXPECT_EQ(readWholeFile("HYMNS1.K01.BAD"), blocks);  // set aside, to be rebuilt

    // Opened as verify opens it, the header is taken as it stands: the
    // search still refuses to read entries past the node.
    writeWholeFile("HYMNS1.K01", blocks);
    key().lenientHeader = true;
    ASSERT_EQ(OPEN(file()), 0);
    setTitle("Abide With Me");
    const FatalReport report = fatalReportOf([&] { GET(file(), byTitle()); });
    EXPECT_EQ(report.code, errInvalidKeyFile);
    EXPECT_NE(report.lines[1].find("HYMNS1.K01"), std::string::npos);
}

TEST_F(KeyMaintenanceTest, AKeyWithoutDuplicatesRefusesASecondEqualTitle) {
    create(titleKeyedDeclaration(50, keyUpperCase));
    add("Abide With Me");
    const std::uint32_t slots = file().header.recordSlots;
    setTitle("ABIDE WITH ME");
    EXPECT_EQ(ADD(file()), errDuplicateKey);
    EXPECT_EQ(file().header.recordSlots, slots);
    EXPECT_EQ(readWholeFile("TITLES.DAT").size(), file().header.firstRecordOffset + slots * file().header.recordLength);
    add("Be Thou My Vision");
    setTitle("abide with me");
    EXPECT_EQ(PUT(file()), errDuplicateKey);
    ASSERT_EQ(GET(file(), 2), 0);
    EXPECT_EQ(title(), "Be Thou My Vision");
}

}  // namespace
}  // namespace cantidex::files
