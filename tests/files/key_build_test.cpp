#include "files/key_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/errors.h"
#include "files/key_tree_writer.h"
#include "files/open_files.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "platform/fault_plan.h"
#include "platform/program_exit.h"
#include "support/declared_file.h"
#include "support/fatal_report.h"
#include "support/working_folder.h"

namespace cantidex::files {
namespace {

using cantidex::testing::DeclaredFile;
using cantidex::testing::fatalReportOf;
using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

// A hymn as the tests lay it down: its title, or a deleted slot.
struct Slot {
    std::string title;
    bool deleted = false;
};

// An entry as the key must hold it: the upper-cased title and the record.
struct Expected {
    std::string value;
    std::uint32_t record;
};

std::string keyValueOf(const std::string& title) {
    std::string value = title;
    value.resize(hymnal::hymnFieldLength, ' ');
    for (char& c : value)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return value;
}

std::vector<Expected> expectedEntries(const std::vector<Slot>& slots) {
    std::vector<Expected> entries;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        const auto& slot = slots[i];
        if (slot.deleted || slot.title.find_first_not_of(' ') == std::string::npos) continue;
        entries.push_back({keyValueOf(slot.title), i + 1});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Expected& a, const Expected& b) {
        return std::lexicographical_compare(a.value.begin(), a.value.end(), b.value.begin(), b.value.end(),
                                            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    return entries;
}

std::vector<Slot> numberedTitles(int count) {
    std::vector<Slot> slots;
    for (int i = 1; i <= count; ++i) slots.push_back({"Hymn " + std::to_string(1000 + i)});
    return slots;
}

std::string text(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

class KeyBuildTest : public cantidex::testing::WorkingFolderTest {
protected:
    // Lays the slots down in HYMNS1.DAT through the record writer and closes
    // the file; its key file is left empty, as CREATE made it.
    void writeHymnal(const std::vector<Slot>& slots, FileDeclaration declaration = hymnal::hymnalDeclaration(1)) {
        DeclaredFile hymns(std::move(declaration));
        ASSERT_EQ(CREATE(hymns.file), 0);
        hymnal::HymnRecord hymn;
        for (const auto& slot : slots) {
            hymn.clear();
            hymn.setText(hymnal::HymnField::TITLE, slot.title);
            hymn.setText(hymnal::HymnField::AUTHOR, "Author of " + slot.title);
            std::copy(hymn.bytes.begin(), hymn.bytes.end(), hymns.record.begin());
            hymns.file.currentPrefix = {static_cast<std::uint8_t>(slot.deleted ? recDeleted : recAdded), 0};
            writeRecord(hymns.file, 0);
            if (slot.deleted) hymns.file.header.deletedCount += 1;
        }
        writeHeader(hymns.file);
        CLOSE(hymns.file);
    }

    std::string here(const std::string& name) { return folder.path() + "/" + name; }
};

// Reads the rebuilt tree back node by node and checks that it is the compact
// tree of exactly these entries: levels numbered from the top, every node but
// the last of a level full, links and parents right, branch entries the last
// entry of each child, the leaves holding every entry in key order.
void expectCompactTree(KeyState& key, const std::vector<Expected>& entries) {
    ASSERT_EQ(READKEYHDR(key), 0);
    key.open = true;
    const std::size_t size = key.entrySize();
    const std::uint8_t m = key.header.maxEntries;
    ASSERT_EQ(m, maxEntriesFor(size));
    EXPECT_EQ(key.header.entries, entries.size());
    EXPECT_EQ(key.header.root, 1u);
    EXPECT_EQ(key.header.firstRecord, entries.empty() ? 0 : entries.front().record);
    EXPECT_EQ(key.header.lastRecord, entries.empty() ? 0 : entries.back().record);
    EXPECT_EQ(key.header.lastLeaf, key.header.nodes);
    EXPECT_EQ(readWholeFile(key.path).size(), (key.header.nodes + 1) * keyNodeSize);

    // The levels from the top: each starts right after the one above and
    // runs along its next links.
    std::vector<std::uint32_t> firstOfLevel;
    std::vector<std::uint32_t> sizes;
    std::uint32_t total = 0;
    for (std::uint32_t first = 1; sizes.size() < key.header.depth; first += sizes.back()) {
        firstOfLevel.push_back(first);
        std::uint32_t count = 0;
        KeyNode node;
        for (std::uint32_t n = first; n != 0 && total + count < key.header.nodes; n = node.next()) {
            GETNODE(key, node, n);
            EXPECT_EQ(n, first + count) << "level " << sizes.size() + 1;
            ++count;
        }
        sizes.push_back(count);
        total += count;
    }
    EXPECT_EQ(total, key.header.nodes);
    const auto levelCount = static_cast<std::uint32_t>(sizes.size());

    std::size_t leafEntry = 0;
    for (std::uint32_t level = 0; level < levelCount; ++level) {
        const bool leaves = level + 1 == levelCount;
        const std::uint32_t first = firstOfLevel[level];
        const auto below = static_cast<std::uint32_t>(leaves ? entries.size() : sizes[level + 1]);
        for (std::uint32_t i = 0; i < sizes[level]; ++i) {
            const std::uint32_t n = first + i;
            KeyNode node;
            GETNODE(key, node, n);
            const std::uint32_t expectedCount = i + 1 < sizes[level] ? m : below - i * m;
            EXPECT_EQ(node.count(), entries.empty() ? 0 : expectedCount) << "node " << n;
            EXPECT_EQ(node.previous(), i == 0 ? 0 : n - 1) << "node " << n;
            EXPECT_EQ(node.next(), i + 1 == sizes[level] ? 0 : n + 1) << "node " << n;
            EXPECT_EQ(node.parent(), level == 0 ? 0 : firstOfLevel[level - 1] + i / m) << "node " << n;
            for (std::size_t e = 0; e < node.count(); ++e) {
                if (leaves) {
                    ASSERT_LT(leafEntry, entries.size());
                    EXPECT_EQ(node.pointer(e, size), entries[leafEntry].record) << "node " << n;
                    EXPECT_EQ(text(node.keyValue(e, size)), entries[leafEntry].value) << "node " << n;
                    ++leafEntry;
                } else {
                    const std::uint32_t child = node.pointer(e, size);
                    EXPECT_EQ(child, firstOfLevel[level + 1] + i * m + e) << "node " << n;
                    KeyNode childNode;
                    GETNODE(key, childNode, child);
                    EXPECT_EQ(text(node.keyValue(e, size)), text(childNode.keyValue(childNode.count() - 1u, size)));
                }
            }
            const auto unused = std::span(node.bytes).subspan(keyNodePrefixSize + node.count() * size);
            EXPECT_TRUE(std::all_of(unused.begin(), unused.end(), [](std::uint8_t b) { return b == 0; })) << "node " << n;
        }
    }
    EXPECT_EQ(leafEntry, entries.size());
}

TEST(TreeShape, CountsLevelsFromTheLeavesAndNumbersThemFromTheTop) {
    const TreeShape hundred = treeShapeFor(100, 9);
    EXPECT_EQ(hundred.levelNodes, (std::vector<std::uint32_t>{12, 2, 1}));
    EXPECT_EQ(hundred.totalNodes, 15u);
    EXPECT_EQ(hundred.depth(), 3);
    EXPECT_EQ(hundred.firstNodeOf(2), 1u);
    EXPECT_EQ(hundred.firstNodeOf(1), 2u);
    EXPECT_EQ(hundred.firstNodeOf(0), 4u);
    EXPECT_EQ(treeShapeFor(9, 9).levelNodes, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(treeShapeFor(10, 9).levelNodes, (std::vector<std::uint32_t>{2, 1}));
    EXPECT_EQ(treeShapeFor(81, 9).levelNodes, (std::vector<std::uint32_t>{9, 1}));
    EXPECT_EQ(treeShapeFor(82, 9).levelNodes, (std::vector<std::uint32_t>{10, 2, 1}));
}

TEST_F(KeyBuildTest, HundredHymnsMakeFifteenNodesOnThreeLevels) {
    const auto slots = numberedTitles(100);
    writeHymnal(slots);
    ASSERT_EQ(std::remove("HYMNS1.K01"), 0);
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(OPEN(hymns.file), errKeyFileMustBeRebuilt);
    EXPECT_EQ(BUILD(hymns.file), 0);
    EXPECT_EQ(ERRORCODE(), 0);

    KeyState& key = hymns.file.keys[0];
    EXPECT_TRUE(key.open);
    EXPECT_EQ(key.header.nodes, 15u);
    EXPECT_EQ(key.header.depth, 3);
    EXPECT_EQ(key.header.lastLeaf, 15u);
    EXPECT_EQ(key.header.attributes, 0x30);
    KeyNode node;
    struct NodeCase {
        std::uint32_t number;
        std::uint8_t count;
        std::uint32_t next, previous, parent;
    } cases[] = {
        {1, 2, 0, 0, 0}, {2, 9, 3, 0, 1}, {3, 3, 0, 2, 1}, {4, 9, 5, 0, 2},
        {12, 9, 13, 11, 2}, {13, 9, 14, 12, 3}, {15, 1, 0, 14, 3},
    };
    for (const auto& c : cases) {
        GETNODE(key, node, c.number);
        EXPECT_EQ(node.count(), c.count) << c.number;
        EXPECT_EQ(node.next(), c.next) << c.number;
        EXPECT_EQ(node.previous(), c.previous) << c.number;
        EXPECT_EQ(node.parent(), c.parent) << c.number;
    }
    expectCompactTree(key, expectedEntries(slots));
    EXPECT_FALSE(platform::dosExists(here("HYMNS1.KTP")));
}

TEST_F(KeyBuildTest, SmallFilesFitOneRootLeafOrNone) {
    struct Case {
        std::vector<Slot> slots;
        std::uint32_t nodes;
    } cases[] = {
        {numberedTitles(9), 1},
        {numberedTitles(10), 3},
        {{{""}, {"   "}, {""}}, 1},
        {{}, 1},
    };
    for (const auto& c : cases) {
        writeHymnal(c.slots);
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(BUILD(hymns.file), 0);
        KeyState& key = hymns.file.keys[0];
        EXPECT_EQ(key.header.nodes, c.nodes);
        expectCompactTree(key, expectedEntries(c.slots));
        if (key.header.entries == 0) {
            // An empty key is the header and one zero node, as CREATE writes it.
            const auto initial = initialKeyFile(hymns.declaration.keys[0]);
            EXPECT_EQ(readWholeFile("HYMNS1.K01"), std::string(initial.begin(), initial.end()));
        }
    }
}

TEST_F(KeyBuildTest, DeletedRecordsGetNoEntryAndTheOthersKeepTheirSlots) {
    std::vector<Slot> slots = numberedTitles(30);
    for (std::size_t i : {0u, 4u, 5u, 17u, 29u}) slots[i].deleted = true;
    slots[7].title = "";
    writeHymnal(slots);
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(BUILD(hymns.file), 0);
    const auto expected = expectedEntries(slots);
    ASSERT_EQ(expected.size(), 24u);
    EXPECT_EQ(expected.front().record, 2u);
    expectCompactTree(hymns.file.keys[0], expected);
}

TEST_F(KeyBuildTest, EqualTitlesGoLowerRecordFirstAndAreDuplicatesOnlyWhereForbidden) {
    // Upper-casing makes the first and third equal.
    const std::vector<Slot> slots{{"Abide with me"}, {"Zion"}, {"ABIDE WITH ME"}, {"Abide With Me"}, {"Amen"}};
    writeHymnal(slots);
    const auto expected = expectedEntries(slots);
    ASSERT_EQ(expected[0].record, 1u);
    ASSERT_EQ(expected[1].record, 3u);
    ASSERT_EQ(expected[2].record, 4u);

    // The key file's stored attributes allow duplicates.
    DeclaredFile opened(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(OPEN(opened.file), 0);
    EXPECT_EQ(BUILD(opened.file), 0);
    expectCompactTree(opened.file.keys[0], expected);
    CLOSE(opened.file);

    // A control block that never opened the key knows no stored attributes,
    // so the same titles are reported, and the key is built all the same.
    DeclaredFile fresh(hymnal::hymnalDeclaration(1));
    EXPECT_EQ(BUILD(fresh.file), errDuplicateKey);
    EXPECT_EQ(ERROR(), "CREATES DUPLICATE KEY");
    expectCompactTree(fresh.file.keys[0], expected);
    EXPECT_EQ(BUILD(fresh.file), 0);  // now the stored attributes are the declared ones
}

TEST_F(KeyBuildTest, LeavesTheRecordBufferAndCountersAndStartsTheSequenceAfresh) {
    const auto slots = numberedTitles(40);
    writeHymnal(slots);
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(OPEN(hymns.file), 0);
    hymnal::HymnRecord held;
    held.setText(hymnal::HymnField::TITLE, "Held in the buffer");
    std::copy(held.bytes.begin(), held.bytes.end(), hymns.record.begin());
    FileControlBlock& file = hymns.file;
    file.statusFlags |= statusCurrentLoaded | statusLeafChanged;
    file.currentRecord = 7;
    file.seqMode = SequenceMode::keyOrder;
    file.seqKey = 1;
    file.seqPosition = 12;
    file.leafNode = 5;
    file.leafIndex = 3;
    const std::uint32_t slotsBefore = file.header.recordSlots;

    ASSERT_EQ(BUILD(file), 0);
    EXPECT_TRUE(std::equal(held.bytes.begin(), held.bytes.end(), hymns.record.begin()));
    EXPECT_EQ(file.statusFlags & statusCurrentLoaded, 0);
    EXPECT_EQ(file.header.recordSlots, slotsBefore);
    EXPECT_EQ(file.seqMode, SequenceMode::keyOrder);
    EXPECT_EQ(file.statusFlags & (statusStartPending | statusRepeatOnNext | statusRepeatOnPrevious | statusLeafChanged |
                                  statusAtStart | statusAtEnd),
              statusStartPending | statusRepeatOnNext | statusRepeatOnPrevious);
    EXPECT_EQ(file.leafNode, 0u);

    // A sequence in file order does not rest on the tree and is kept.
    file.seqMode = SequenceMode::recordOrder;
    file.seqPosition = 12;
    file.statusFlags = statusAtEnd | statusRepeatOnNext;
    ASSERT_EQ(BUILD(file), 0);
    EXPECT_EQ(file.seqPosition, 12u);
    EXPECT_EQ(file.statusFlags, statusAtEnd | statusRepeatOnNext);
}

TEST_F(KeyBuildTest, IndexesAreBuiltOnlyOnTheirOwn) {
    FileDeclaration declaration = hymnal::hymnalDeclaration(1);
    KeyDeclaration byAuthor{"HYM:BY_AUTHOR", keyKindIndex | keyDuplicates, 50, {{fieldTypeString, 2, 50, 50}}};
    declaration.keys.push_back(byAuthor);
    const std::vector<Slot> slots{{"b"}, {"c"}, {"a"}};
    writeHymnal(slots, declaration);
    DeclaredFile hymns(declaration);
    ASSERT_EQ(BUILD(hymns.file), 0);
    EXPECT_FALSE(platform::dosExists(here("HYMNS1.I02")));
    ASSERT_EQ(BUILD(keyOf(hymns.file, 1)), 0);
    KeyState& index = hymns.file.keys[1];
    EXPECT_TRUE(index.open);
    EXPECT_EQ(index.path, here("HYMNS1.I02"));
    EXPECT_EQ(index.header.attributes, keyKindIndex | keyDuplicates);
    // Not upper-cased: the index's attributes do not ask for it.
    expectCompactTree(index, {{"Author of a" + std::string(39, ' '), 3},
                              {"Author of b" + std::string(39, ' '), 1},
                              {"Author of c" + std::string(39, ' '), 2}});

    const auto report = fatalReportOf([&] { BUILD(keyOf(hymns.file, 2)); });
    EXPECT_EQ(report.code, errInvalidRecordDeclaration);
    EXPECT_EQ(report.lines[1], "ERROR IN BUILD");
}

TEST_F(KeyBuildTest, BuildsEveryKeyOfAnEncryptedFileAndKeepsBlanksWhereAsked) {
    FileDeclaration declaration = hymnal::hymnalDeclaration(1);
    declaration.attributes |= attrOwner | attrEncrypt;
    declaration.ownerName = "St Cecilia";
    // A second key, on the (blank) first verse line, that keeps blank values.
    declaration.keys.push_back({"HYM:BY_VERSE", keyBlanksKept | keyDuplicates, 50, {{fieldTypeString, 12, 550, 50}}});
    const std::vector<Slot> slots{{"Lo, He Comes"}, {""}, {"All Glory"}, {"x", true}};
    writeHymnal(slots, declaration);
    ASSERT_EQ(readWholeFile("HYMNS1.DAT").find("All Glory"), std::string::npos);  // scrambled on disk

    DeclaredFile hymns(declaration);
    ASSERT_EQ(OPEN(hymns.file), 0);  // so that the stored attributes allow the equal blanks
    ASSERT_EQ(BUILD(hymns.file), 0);
    expectCompactTree(hymns.file.keys[0], expectedEntries(slots));
    const std::string blank(50, ' ');
    expectCompactTree(hymns.file.keys[1], {{blank, 1}, {blank, 2}, {blank, 3}});
    EXPECT_EQ(hymns.file.keys[1].path, here("HYMNS1.K02"));
}

TEST_F(KeyBuildTest, AKeyTooLongForTwoEntriesANodeIsRefusedOnceItHasTwoEntries) {
    // 499 / (250 + 4) = 1 entry a node: no level would ever narrow to a root.
    FileDeclaration declaration;
    declaration.fileName = "WIDE.DAT";
    declaration.attributes = attrCreate;
    declaration.recordName = "RECORD";
    declaration.prefix = "WID";
    declaration.recordLength = 250;
    declaration.fields.push_back({fieldTypeString, "WID:TEXT", 0, 250});
    declaration.keys.push_back({"WID:BY_TEXT", keyDuplicates, 250, {{fieldTypeString, 1, 0, 250}}});
    DeclaredFile wide(declaration);
    ASSERT_EQ(CREATE(wide.file), 0);
    std::fill(wide.record.begin(), wide.record.end(), 'a');
    wide.file.currentPrefix = {recAdded, 0};
    writeRecord(wide.file, 0);
    writeHeader(wide.file);
    ASSERT_EQ(BUILD(wide.file), 0);
    EXPECT_EQ(wide.file.keys[0].header.entries, 1u);
    EXPECT_EQ(wide.file.keys[0].header.nodes, 1u);

    writeRecord(wide.file, 0);
    writeHeader(wide.file);
    const auto report = fatalReportOf([&] { BUILD(wide.file); });
    EXPECT_EQ(report.code, errInvalidKeyDeclaration);
    EXPECT_EQ(report.lines[1], "ERROR IN BUILD");
}

TEST_F(KeyBuildTest, AKeyWornByChangesIsRebuiltCompactAndReadsThroughInOrder) {
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(CREATE(hymns.file), 0);
    std::mt19937 random(5);
    std::vector<Slot> slots;
    hymnal::HymnRecord hymn;
    for (int i = 0; i < 400; ++i) {
        slots.push_back({"Hymn " + std::to_string(random() % 150)});
        hymn.setText(hymnal::HymnField::TITLE, slots.back().title);
        std::copy(hymn.bytes.begin(), hymn.bytes.end(), hymns.record.begin());
        ASSERT_EQ(ADD(hymns.file), 0);
    }
    for (std::uint32_t record = 3; record <= 400; record += 3) {
        ASSERT_EQ(GET(hymns.file, record), 0);
        ASSERT_EQ(DELETE(hymns.file), 0);
        slots[record - 1].deleted = true;
    }
    const std::uint32_t wornNodes = hymns.file.keys[0].header.nodes;

    ASSERT_EQ(BUILD(hymns.file), 0);
    const auto expected = expectedEntries(slots);
    expectCompactTree(hymns.file.keys[0], expected);
    EXPECT_LT(hymns.file.keys[0].header.nodes, wornNodes);

    ASSERT_EQ(SET(keyOf(hymns.file)), 0);
    std::vector<std::uint32_t> read;
    while (NEXT(hymns.file) == 0) read.push_back(hymns.file.currentRecord);
    std::vector<std::uint32_t> inKeyOrder;
    for (const auto& entry : expected) inKeyOrder.push_back(entry.record);
    EXPECT_EQ(read, inKeyOrder);
}

TEST_F(KeyBuildTest, ManyRunsThroughTheTemporaryFileGiveTheSameKeyFileAsMemory) {
    // 200,000 hymns with many equal, lower-case, blank and deleted titles,
    // laid down as one file written on purpose.
    constexpr std::uint32_t count = 200000;
    std::mt19937 random(20261222);
    std::vector<Slot> slots(count);
    for (auto& slot : slots) {
        const auto draw = static_cast<std::uint32_t>(random() % 1000);
        slot.deleted = draw < 20;
        slot.title = draw < 40 ? "" : (draw < 500 ? "hymn " : "Hymn ") + std::to_string(random() % 60000);
    }
    {
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        ASSERT_EQ(CREATE(hymns.file), 0);
        std::string bytes = readWholeFile("HYMNS1.DAT");
        hymnal::HymnRecord hymn;
        for (const auto& slot : slots) {
            hymn.clear();
            hymn.setText(hymnal::HymnField::TITLE, slot.title);
            bytes += static_cast<char>(slot.deleted ? recDeleted : recAdded);
            bytes += std::string(4, '\0');
            bytes.append(hymn.bytes.begin(), hymn.bytes.end());
        }
        CLOSE(hymns.file);
        writeWholeFile("HYMNS1.DAT", bytes);
        ASSERT_EQ(OPEN(hymns.file), 0);
        hymns.file.header.recordSlots = count;
        writeHeader(hymns.file);
        CLOSE(hymns.file);
    }

    setSortAreaLimit(64u << 20);
    DeclaredFile inMemory(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(BUILD(inMemory.file), errDuplicateKey);  // a fresh control block knows no stored attributes
    CLOSE(inMemory.file);
    const std::string fromMemory = readWholeFile("HYMNS1.K01");

    setSortAreaLimit(64u << 10);  // about a thousand entries a run: some 190 runs
    DeclaredFile external(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(BUILD(external.file), errDuplicateKey);
    EXPECT_FALSE(platform::dosExists(here("HYMNS1.KTP")));
    EXPECT_TRUE(readWholeFile("HYMNS1.K01") == fromMemory);
    expectCompactTree(external.file.keys[0], expectedEntries(slots));
}

TEST_F(KeyBuildTest, TitlesAlikeTillTheirLastLettersSortByThemInMemoryAndInRunsAlike) {
    // Titles that agree in their first 40 to 49 letters and differ only in
    // the last ones, many of them equal: more than one stretch of the sort
    // area in memory, and runs through the temporary file.
    std::mt19937 random(1611);
    std::vector<Slot> slots(20000);
    const std::string alike = "Glory be to the Father and to the Son and to th";
    for (auto& slot : slots) {
        slot.title = alike.substr(0, 40 + random() % 8);
        for (std::size_t letter = slot.title.size(); letter < hymnal::hymnFieldLength; ++letter)
            slot.title += static_cast<char>("eEf"[random() % 3]);
        slot.deleted = random() % 50 == 0;
    }
    writeHymnal(slots);

    setSortAreaLimit(64u << 20);
    DeclaredFile inMemory(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(BUILD(inMemory.file), errDuplicateKey);
    CLOSE(inMemory.file);
    const std::string fromMemory = readWholeFile("HYMNS1.K01");

    setSortAreaLimit(64u << 10);
    DeclaredFile external(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(BUILD(external.file), errDuplicateKey);
    setSortAreaLimit(defaultSortAreaBytes);
    EXPECT_TRUE(readWholeFile("HYMNS1.K01") == fromMemory);
    expectCompactTree(external.file.keys[0], expectedEntries(slots));
}

TEST_F(KeyBuildTest, FailuresStopTheProgramCleanlyAndLeaveTheOldKeyFile) {
    struct Case {
        const char* what;
        std::optional<platform::PlannedFault> fault;
        std::size_t sortArea;
        std::uint16_t code;
    } cases[] = {
        {"key file cannot be created", platform::PlannedFault{platform::FileCall::create, 1, EACCES, ".K01"}, 4096, 5},
        {"disk full writing nodes", platform::PlannedFault{platform::FileCall::write, 1, ENOSPC, ".K01", 100}, 4096, 5},
        // The first read of the data file is its header, made by the opening.
        {"input/output error reading records", platform::PlannedFault{platform::FileCall::read, 2, EIO, ".DAT"}, 4096, 14},
        {"temporary file cannot be created", platform::PlannedFault{platform::FileCall::create, 1, ENOSPC, ".KTP"}, 4096, 42},
        {"disk full writing a run", platform::PlannedFault{platform::FileCall::write, 3, ENOSPC, ".KTP"}, 4096, 42},
        {"input/output error reading a run", platform::PlannedFault{platform::FileCall::read, 5, EIO, ".KTP"}, 4096, 42},
        {"sort area too small for one entry", std::nullopt, 40, 8},
        {"the new key file cannot take the old one's name", platform::PlannedFault{platform::FileCall::rename, 1, EIO, ".K01"}, 4096, 14},
    };
    const auto slots = numberedTitles(500);
    writeHymnal(slots);
    const std::string dataBefore = readWholeFile("HYMNS1.DAT");
    const std::string keyBefore = readWholeFile("HYMNS1.K01");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setSortAreaLimit(c.sortArea);
        if (c.fault) platform::planFault(*c.fault);
        {
            DeclaredFile hymns(hymnal::hymnalDeclaration(1));
            const auto report = fatalReportOf([&] { BUILD(hymns.file); });
            EXPECT_EQ(report.code, c.code);
            EXPECT_EQ(report.lines[1], "ERROR IN BUILD");
            EXPECT_FALSE(hymns.file.keys[0].open);
        }
        platform::clearFaultPlan();
        setSortAreaLimit(defaultSortAreaBytes);
        EXPECT_FALSE(platform::dosExists(here("HYMNS1.KTP")));
        EXPECT_FALSE(platform::dosExists(here("HYMNS1.K01.NEW")));
        // The new key file takes the old one's place only when it is whole.
        EXPECT_EQ(readWholeFile("HYMNS1.K01"), keyBefore);
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), dataBefore);
        closeAll();
        EXPECT_EQ(platform::openHandleCount(), 0u);
    }
    DeclaredFile again(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(BUILD(again.file), 0);
    expectCompactTree(again.file.keys[0], expectedEntries(slots));
    EXPECT_FALSE(platform::dosExists(here("HYMNS1.K01.NEW")));
    CLOSE(again.file);
}

TEST_F(KeyBuildTest, ADataFileShorterThanItsHeaderSaysIsInvalid) {
    writeHymnal(numberedTitles(20));
    const std::string bytes = readWholeFile("HYMNS1.DAT");
    const std::string keyBefore = readWholeFile("HYMNS1.K01");
    // Cut short while open: opening would refuse the file before the build.
    DeclaredFile hymns(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(OPEN(hymns.file), 0);
    writeWholeFile("HYMNS1.DAT", bytes.substr(0, bytes.size() - 100));
    const auto report = fatalReportOf([&] { BUILD(hymns.file); });
    EXPECT_EQ(report.code, errInvalidDataFile);
    EXPECT_EQ(report.lines[1], here("HYMNS1.DAT"));
    EXPECT_EQ(report.lines[3], "DOS ERROR :0 ");
    EXPECT_EQ(readWholeFile("HYMNS1.K01"), keyBefore);
    EXPECT_FALSE(platform::dosExists(here("HYMNS1.K01.NEW")));
}

TEST_F(KeyBuildTest, RefusesBesideALogFileAndOnAFileOpenOnlyForReading) {
    writeHymnal(numberedTitles(3));
    {
        writeWholeFile("HYMNS1.LOG", "");
        DeclaredFile hymns(hymnal::hymnalDeclaration(1));
        const auto report = fatalReportOf([&] { BUILD(hymns.file); });
        EXPECT_EQ(report.code, errLogoutAlreadyActive);
        EXPECT_EQ(report.lines[1], here("HYMNS1.LOG"));
        ASSERT_EQ(std::remove("HYMNS1.LOG"), 0);
    }
    // A file this program could open only for reading may be in use
    // elsewhere: its keys are not rebuilt.
    platform::planFault({.call = platform::FileCall::open, .posixErrno = EACCES, .pathContains = "HYMNS1.DAT"});
    DeclaredFile reader(hymnal::hymnalDeclaration(1));
    ASSERT_EQ(OPEN(reader.file), errFileOpenedReadOnly);
    const std::string keyBefore = readWholeFile("HYMNS1.K01");
    const auto report = fatalReportOf([&] { BUILD(reader.file); });
    EXPECT_EQ(report.code, errExclusiveAccessRequired);
    EXPECT_EQ(report.lines[1], "ERROR IN BUILD");
    EXPECT_EQ(readWholeFile("HYMNS1.K01"), keyBefore);
}

}  // namespace
}  // namespace cantidex::files
