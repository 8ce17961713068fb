// The node cache of a key file: the nodes read or written last come from
// memory, always as the file holds them, and nothing cached outlives the
// opening it was read in. The read counts tell what reached the disk.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

#include "files/key_build.h"
#include "files/read_counts.h"
#include "hymnal_fixture.h"
#include "support/fatal_report.h"

namespace cantidex::files {
namespace {

KeyNode nodeCounting(std::uint8_t count) {
    KeyNode node;
    node.setCount(count);
    return node;
}

TEST(NodeCache, KeepsTheNodesUsedLastAndForgetsOnRequest) {
    NodeCache cache;
    for (std::uint32_t n = 1; n <= NodeCache::capacity; ++n) cache.keep(n, nodeCounting(static_cast<std::uint8_t>(n)));
    ASSERT_NE(cache.find(1), nullptr);  // used again: node 2 is now the one used longest ago
    const std::uint32_t another = NodeCache::capacity + 1;  // a node not cached
    cache.keep(another, nodeCounting(100));
    EXPECT_EQ(cache.size(), NodeCache::capacity);
    EXPECT_EQ(cache.find(2), nullptr);
    ASSERT_NE(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(1)->count(), 1);
    EXPECT_EQ(cache.find(another)->count(), 100);

    cache.keep(1, nodeCounting(7));  // kept again: the copy is replaced, not doubled
    EXPECT_EQ(cache.find(1)->count(), 7);
    EXPECT_EQ(cache.size(), NodeCache::capacity);
    cache.forget(another);
    EXPECT_EQ(cache.find(another), nullptr);
    EXPECT_EQ(cache.size(), NodeCache::capacity - 1);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find(1), nullptr);
}

// Against a plain list of the nodes in the order of their use, over many
// looks, keeps and forgets at random, past the capacity again and again:
// the same nodes are cached, each with the bytes kept last.
TEST(NodeCache, HoldsTheNodesUsedLastAsAListInTheOrderOfUseWould) {
    NodeCache cache;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> model;  // newest first
    const auto inModel = [&](std::uint32_t number) {
        return std::find_if(model.begin(), model.end(), [number](const auto& kept) { return kept.first == number; });
    };
    std::uint32_t state = 5;
    const auto next = [&state](std::uint32_t below) { return (state = state * 1103515245u + 12345u) / 65536u % below; };
    for (int step = 0; step < 20000; ++step) {
        const std::uint32_t number = 1 + next(NodeCache::capacity * 2);
        const auto known = inModel(number);
        switch (next(4)) {
            case 0: {  // a look
                const KeyNode* found = cache.find(number);
                ASSERT_EQ(found != nullptr, known != model.end()) << step;
                if (found == nullptr) break;
                ASSERT_EQ(found->count(), known->second) << step;
                const auto kept = *known;
                model.erase(known);
                model.insert(model.begin(), kept);
                break;
            }
            case 1:  // a node gone from the file
                cache.forget(number);
                if (known != model.end()) model.erase(known);
                break;
            default: {  // a node read or written
                const auto count = static_cast<std::uint8_t>(next(200));
                cache.keep(number, nodeCounting(count));
                if (known != model.end()) model.erase(known);
                model.insert(model.begin(), {number, count});
                if (model.size() > NodeCache::capacity) model.pop_back();
            }
        }
        ASSERT_EQ(cache.size(), model.size()) << step;
    }
    std::size_t visited = 0;
    cache.forEach([&](std::uint32_t number, const KeyNode& node) {
        ++visited;
        const auto known = inModel(number);
        ASSERT_NE(known, model.end()) << number;
        EXPECT_EQ(node.count(), known->second) << number;
    });
    EXPECT_EQ(visited, model.size());
}

std::string numbered(int i) {
    char title[8];
    std::snprintf(title, sizeof title, "T%02d", i);
    return title;
}

// A key of three entries a node, so that forty titles make a tree of five
// levels whose nodes all fit in the cache.
class NodeCacheTest : public HymnalFileTest {
protected:
    std::multiset<std::string> expected;

    void SetUp() override {
        HymnalFileTest::SetUp();
        create(titleKeyedDeclaration(162, keyUpperCase | keyDuplicates));
        for (int i = 1; i <= 40; ++i) addTitle(numbered(i));
        ASSERT_GE(key().header.depth, 3);
        ASSERT_LT(key().header.nodes, NodeCache::capacity);
    }

    void addTitle(const std::string& title) {
        add(title);
        expected.insert(title);
    }
    std::vector<std::string> expectedOrder() const { return {expected.begin(), expected.end()}; }
    static std::uint64_t nodeReads() { return readCounts().nodeReads; }
};

TEST_F(NodeCacheTest, AWalkOverTheKeyReadsEachNodeOnceWhileTheFileStaysOpen) {
    reopen();  // nothing cached
    readCounts() = {};
    EXPECT_EQ(titlesInKeyOrder(), expectedOrder());
    const std::uint64_t firstWalk = nodeReads();
    EXPECT_GE(firstWalk, key().header.depth - 1u);  // at least the way down to the first leaf
    EXPECT_LT(firstWalk, key().header.nodes);       // the root is never read
    EXPECT_EQ(readCounts().recordReads, 40u);
    EXPECT_EQ(titlesInKeyOrder(), expectedOrder());
    std::vector<std::string> backward;
    while (PREVIOUS(file()) == 0) backward.push_back(title());
    EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));
    SET(byTitle());
    SKIP(file(), 25);
    SKIP(file(), -20);
    EXPECT_EQ(nodeReads(), firstWalk);
    expectCacheMatchesFile();
}

// Each change writes nodes of a tree whose every node is cached: splits,
// moves to a neighbour, a new last leaf, a new root, emptied leaves and a
// root that collapses. After each, the cache is the file and the reading
// in key order is the titles expected.
TEST_F(NodeCacheTest, EveryChangeOfTheTreeLeavesTheCachedNodesAsTheFileHoldsThem) {
    const auto removeTitle = [this](int number) {
        ASSERT_EQ(GET(file(), static_cast<std::uint32_t>(number)), 0);
        expected.erase(expected.find(title()));
        ASSERT_EQ(DELETE(file()), 0);
    };
    const auto renameTitle = [this](int number, const std::string& to) {
        ASSERT_EQ(GET(file(), static_cast<std::uint32_t>(number)), 0);
        expected.erase(expected.find(title()));
        setTitle(to);
        ASSERT_EQ(PUT(file()), 0);
        expected.insert(to);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"an entry before every other", [&] { addTitle("A"); }},
        {"an entry after every other", [&] { addTitle("Z"); }},
        {"entries inside full leaves", [&] { for (const char* t : {"T10a", "T10b", "T10c", "T20a"}) addTitle(t); }},
        {"a title moved from the front to the back", [&] { renameTitle(1, "ZZ"); }},
        {"a title moved from the back to the front", [&] { renameTitle(40, "AA"); }},
        {"a leaf emptied", [&] { for (int r = 11; r <= 14; ++r) removeTitle(r); }},
        {"all but two removed", [&] {
             for (int r = 2; r <= 39; ++r)
                 if (r < 11 || r > 14) removeTitle(r);
             for (std::uint32_t r = 41; r <= file().header.recordSlots; ++r)
                 if (GET(file(), r) == 0 && title() != "ZZ" && title() != "AA") removeTitle(static_cast<int>(r));
         }},
        {"the tree grown again", [&] { for (int i = 50; i < 80; ++i) addTitle(numbered(i)); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        EXPECT_EQ(titlesInKeyOrder(), expectedOrder());  // every node cached
        change();
        if (HasFatalFailure()) return;
        expectCacheMatchesFile();
        expectSoundTree();
        EXPECT_EQ(titlesInKeyOrder(), expectedOrder());
        std::vector<std::string> backward;
        while (PREVIOUS(file()) == 0) backward.push_back(title());
        EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));
    }
    EXPECT_GE(key().header.depth, 3);  // grown again after it had collapsed
}

TEST_F(NodeCacheTest, OpeningClosingRebuildingAndDamageStartTheCacheEmpty) {
    titlesInKeyOrder();
    EXPECT_GT(key().nodeCache.size(), 0u);
    CLOSE(file());
    EXPECT_EQ(key().nodeCache.size(), 0u);
    ASSERT_EQ(OPEN(file()), 0);
    EXPECT_EQ(key().nodeCache.size(), 0u);

    titlesInKeyOrder();
    ASSERT_EQ(BUILD(file()), 0);  // a new file of other nodes in the old one's place
    EXPECT_EQ(key().nodeCache.size(), 0u);
    readCounts() = {};
    EXPECT_EQ(titlesInKeyOrder(), expectedOrder());
    EXPECT_GT(nodeReads(), 0u);
    expectCacheMatchesFile();

    EXPECT_GT(key().nodeCache.size(), 0u);
    const FatalReport report = cantidex::testing::fatalReportOf([&] { node(key().header.nodes + 1); });
    EXPECT_EQ(report.code, errInvalidKeyFile);
    EXPECT_EQ(key().nodeCache.size(), 0u);
}

TEST_F(NodeCacheTest, AKeyFileChangedWhileClosedIsReadAfresh) {
    titlesInKeyOrder();  // every node cached
    const std::uint32_t leaf = key().header.lastLeaf;
    const std::string path = key().path;
    CLOSE(file());
    // Another program rewrites the last leaf's first key value.
    std::string blocks = cantidex::testing::readWholeFile(path);
    blocks[std::size_t{leaf} * keyNodeSize + keyNodePrefixSize + keyPointerSize] = 'Y';
    cantidex::testing::writeWholeFile(path, blocks);
    ASSERT_EQ(OPEN(file()), 0);
    EXPECT_EQ(entryTitle(node(leaf), 0).front(), 'Y');
}

// The walk over the key that a locate of the browse used to make: SET to
// a value, the entry found and back one, fourteen on and fourteen back
// over the page, then the page read. Each node is read once on the way;
// going over the page again reads none.
TEST_F(NodeCacheTest, WalkingBackOverAPageReadsNoNodeAgain) {
    reopen();
    readCounts() = {};
    setTitle("T07");
    ASSERT_EQ(SET(byTitle(), byTitle()), 0);
    ASSERT_EQ(NEXT(file()), 0);
    for (const std::int32_t count : {-1, 14, -14}) SKIP(file(), count);
    for (int row = 0; row < 15; ++row) ASSERT_EQ(NEXT(file()), 0);
    EXPECT_EQ(title(), "T21");
    const ReadCounts page = readCounts();
    EXPECT_EQ(page.recordReads, 16u);
    // Three entries a leaf, T01 to T03 in the first: the way down to T07's
    // leaf, then T06's leaf before it and the four after it up to T21's.
    EXPECT_EQ(page.nodeReads, key().header.depth - 1u + 5u);

    for (const std::int32_t count : {-15, 14, -14}) SKIP(file(), count);
    for (int row = 0; row < 15; ++row) ASSERT_EQ(NEXT(file()), 0);
    EXPECT_EQ(title(), "T21");
    EXPECT_EQ(readCounts().nodeReads, page.nodeReads);
    EXPECT_EQ(readCounts().recordReads, 31u);
}

}  // namespace
}  // namespace cantidex::files
