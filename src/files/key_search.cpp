/*
 * Searches a key tree and walks its leaf chain, by value, by ordinal position or entry by entry in
 * key order. Searches descend from the checked root to a leaf, follow next links to the right
 * where needed, and return a copy of the node they end in. Sequential reading keeps its place in
 * the file control block instead: a leaf copy, its number and an index, which FIRSTKEY or LASTKEY
 * set up before NEXTKEY and PREVKEY move them. Step budgets and crossing counts end walks over
 * links that form a circle.
 */
#include "files/key_search.h"

#include <algorithm>

#include "files/errors.h"
#include "files/open_files.h"
#include "platform/dos_files.h"

namespace cantidex::files {

namespace {

// Callers rely on this not returning: the code after a failed check would go on to read entries
// from the bad node.
[[noreturn]] void damagedKey(KeyState& key) { keyFileDamaged(key, key.path); }

// A header whose node capacity does not fit a node, or a root holding more
// entries than that, would send the entry accessors past the node.
void checkShape(KeyState& key, const KeyNode& node) {
    if (key.header.maxEntries == 0 || std::size_t{key.header.maxEntries} * key.entrySize() > keyNodeSize - keyNodePrefixSize ||
        node.count() > key.header.maxEntries)
        damagedKey(key);
}

// The root comes from the buffer in memory and not through loadNode, so it gets its shape check
// here, before a descent reads its entries.
const KeyNode& checkedRoot(KeyState& key) {
    checkShape(key, key.rootBuffer);
    return key.rootBuffer;
}

// Follows entry 0 down from the root and leaves the leaf in node. The root is level 1, so depth 1
// returns the root itself and depth 3 reads two more nodes. An empty node above the leaves has no
// child to follow and counts as damage.
std::uint32_t firstLeafNumber(KeyState& key, KeyNode& node) {
    std::uint32_t number = key.header.root;
    node = checkedRoot(key);
    NodeWalk walk(key);
    for (std::uint16_t level = 1; level < key.header.depth; ++level) {
        if (node.count() == 0) damagedKey(key);
        number = node.pointer(0, key.entrySize());
        walk.step(key);
        loadNode(key, node, number);
    }
    return number;
}

// The answer is the last leaf with index equal to its count, one past its final entry, so the
// index must not be used to read an entry. The node in hand is copied when it is already that
// leaf, which saves a read.
KeySearchResult pastTheEnd(KeyState& key, const KeyNode& inHand, std::uint32_t inHandNumber) {
    KeySearchResult result;
    result.outcome = SearchOutcome::pastEnd;
    result.node = key.header.lastLeaf;
    if (key.header.lastLeaf == inHandNumber)
        result.buffer = inHand;
    else
        loadNode(key, result.buffer, key.header.lastLeaf);
    result.index = result.buffer.count();
    return result;
}

KeySearchResult answer(SearchOutcome outcome, const KeyNode& node, std::uint32_t number, std::uint8_t index,
                       std::size_t entrySize) {
    KeySearchResult result;
    result.outcome = outcome;
    result.node = number;
    result.index = index;
    result.record = node.pointer(index, entrySize);
    result.buffer = node;
    return result;
}

// The position steps into the neighbour leaf. A sound chain read in one
// direction meets each leaf once, so a run of crossings as long as the key
// has nodes is going round a circle.
void crossToLeaf(FileControlBlock& file, KeyState& key, std::uint32_t number, bool forward) {
    // Worked out before storeLeaf, which sets the count to zero; the new count is put back after
    // it. A change of direction starts again at 1. With 3 nodes, two crossings in one direction
    // pass and the third is refused.
    const std::uint32_t crossings = file.leafCrossingsForward == forward ? file.leafCrossings + 1 : 1;
    if (crossings >= key.header.nodes) damagedKey(key);
    KeyNode node;
    loadNode(key, node, number);
    storeLeaf(file, node, number);
    file.leafCrossings = crossings;
    file.leafCrossingsForward = forward;
}

KeySearchResult emptyKeyAnswer(KeyState& key) {
    KeySearchResult result;
    result.node = key.header.root;
    result.buffer = checkedRoot(key);
    return result;
}

}  // namespace

// Spends one step of the walk's budget. Callers do this before loading the next node, so a
// circular chain ends as damage instead of looping forever.
void NodeWalk::step(KeyState& key) {
    if (left_ == 0) damagedKey(key);
    --left_;
}

void loadNode(KeyState& key, KeyNode& node, std::uint32_t number) {
    GETNODE(key, node, number);
    checkShape(key, node);
}

SearchStart rootStart(KeyState& key) { return {checkedRoot(key), key.header.root, 1}; }

// The start level must be the real level of the start node, since level against depth alone
// decides whether pointers are read as child nodes or as records. Above the leaves the first entry
// not less than the value leads down; at the leaves the judge decides. When a node has no fitting
// entry, the search moves to its right neighbour on the same level, and past the end if there is
// none.
KeySearchResult searchTree(KeyState& key, std::span<const std::uint8_t> value, SearchStart start, const LeafJudge& judge) {
    const std::size_t size = key.entrySize();
    KeyNode node = start.node;
    std::uint32_t number = start.number;
    std::uint16_t level = start.level;
    NodeWalk walk(key);
    for (;;) {
        const bool leaf = level >= key.header.depth;
        // Once set, this ends the scan of entries, because node then holds the child and i still
        // counts in the parent.
        bool descended = false;
        for (std::uint8_t i = 0; i < node.count() && !descended; ++i) {
            if (!leaf) {
                if (compareKeyValues(node.keyValue(i, size), value) < 0) continue;
                number = node.pointer(i, size);
                walk.step(key);
                loadNode(key, node, number);
                ++level;
                descended = true;
                continue;
            }
            const LeafVerdict verdict = judge(node.keyValue(i, size), node.pointer(i, size));
            if (verdict == LeafVerdict::found) return answer(SearchOutcome::found, node, number, i, size);
            if (verdict == LeafVerdict::greater) return answer(SearchOutcome::greater, node, number, i, size);
        }
        if (descended) continue;
        if (node.next() == 0) return pastTheEnd(key, node, number);
        number = node.next();
        walk.step(key);
        loadNode(key, node, number);
    }
}

KeySearchResult FINDKEY(KeyState& key, std::span<const std::uint8_t> value, std::uint32_t record, bool withRecord) {
    if (key.header.entries == 0) return emptyKeyAnswer(key);
    // The judge takes the search by one reference, which the judge's
    // function holds in place instead of allocating room for it.
    const struct {
        std::span<const std::uint8_t> value;
        std::uint32_t record;
        bool withRecord;
    } sought{value, record, withRecord};
    // Equal values are ordered by record number. With entries (A,3) and (A,7), seeking (A,5)
    // passes over 3 and stops at 7 as greater, which is where (A,5) would belong. Without the
    // record, the first equal entry met is the answer.
    return searchTree(key, value, rootStart(key), [&sought](std::span<const std::uint8_t> entryValue, std::uint32_t entryRecord) {
        const int order = compareKeyValues(entryValue, sought.value);
        if (order < 0) return LeafVerdict::passOver;
        if (order > 0) return LeafVerdict::greater;
        if (!sought.withRecord || entryRecord == sought.record) return LeafVerdict::found;
        return entryRecord < sought.record ? LeafVerdict::passOver : LeafVerdict::greater;
    });
}

// Positions count from 1; 0 or a number beyond the entries gives past the end. With leaves of 5
// and 4 entries, n = 7 passes the first leaf with counted = 5 and ends in the second at index 7 -
// 5 - 1 = 1.
KeySearchResult FINDPOS(KeyState& key, std::uint32_t n) {
    if (key.header.entries == 0) return emptyKeyAnswer(key);
    KeyNode node;
    std::uint32_t number = firstLeafNumber(key, node);
    std::uint32_t counted = 0;
    NodeWalk walk(key);
    for (;;) {
        if (n >= 1 && counted + node.count() >= n)
            return answer(SearchOutcome::found, node, number, static_cast<std::uint8_t>(n - counted - 1), key.entrySize());
        counted += node.count();
        if (node.next() == 0) return pastTheEnd(key, node, number);
        number = node.next();
        walk.step(key);
        loadNode(key, node, number);
    }
}

// Replaces the leaf copy and its number together and restarts the crossing count. The index is
// left alone, so the caller must set it to suit the new leaf.
void storeLeaf(FileControlBlock& file, const KeyNode& node, std::uint32_t number) {
    file.leafBuffer = node;
    file.leafNode = number;
    file.leafCrossings = 0;
}

// The sequence key number counts from 1, and 0 means none. Null tells the readers that there is no
// key order to follow.
KeyState* sequenceKey(FileControlBlock& file) {
    if (file.seqMode != SequenceMode::keyOrder || file.seqKey == 0 || file.seqKey > file.keys.size()) return nullptr;
    return &file.keys[file.seqKey - 1u];
}

// Keys are compared by address, so key must be the element of file.keys itself; a copy would not
// match.
bool isPositionLeaf(const FileControlBlock& file, const KeyState& key, std::uint32_t node) {
    return file.seqMode == SequenceMode::keyOrder && file.seqKey >= 1 && file.seqKey <= file.keys.size() &&
           &file.keys[file.seqKey - 1u] == &key && file.leafNode == node && node != 0;
}

std::uint32_t FIRSTKEY(FileControlBlock& file) {
    KeyState* key = sequenceKey(file);
    if (key == nullptr || key->header.entries == 0) return 0;
    KeyNode node;
    std::uint32_t number = firstLeafNumber(*key, node);
    NodeWalk walk(*key);
    // Empty leaves at the front are skipped, so index 0 names a real entry unless the whole chain
    // is empty.
    while (node.count() == 0 && node.next() != 0) {
        number = node.next();
        walk.step(*key);
        loadNode(*key, node, number);
    }
    storeLeaf(file, node, number);
    file.leafIndex = 0;
    return node.count() == 0 ? 0 : node.pointer(0, key->entrySize());
}

std::uint32_t LASTKEY(FileControlBlock& file, KeyState& key) {
    if (key.header.entries == 0) return 0;
    KeyNode node;
    loadNode(key, node, key.header.lastLeaf);
    storeLeaf(file, node, key.header.lastLeaf);
    if (node.count() == 0) {
        file.leafIndex = 0;
        return 0;
    }
    file.leafIndex = static_cast<std::uint8_t>(node.count() - 1);
    return node.pointer(file.leafIndex, key.entrySize());
}

namespace {

// How many entries ahead of a position in key order their records are
// asked for (prefetchRecordsAhead).
constexpr int recordsAhead = 8;

// An index outside the leaf is ignored, so callers may reckon past either end. Record numbers
// outside 1 to recordSlots are ignored too, which keeps the request within the file's records.
void prefetchRecordOfEntry(const FileControlBlock& file, const KeyState& key, int index) {
    const KeyNode& leaf = file.leafBuffer;
    if (index < 0 || index >= static_cast<int>(leaf.count())) return;
    const std::uint32_t record = leaf.pointer(static_cast<unsigned>(index), key.entrySize());
    if (record == 0 || record > file.header.recordSlots) return;
    platform::dosPrefetch(file.handle, recordPosition(file, record), file.header.recordLength);
}

}  // namespace

// On arriving in a leaf, the next eight entries are asked for at once; after that one more per
// move keeps the lead. Going forward, arriving at index 0 asks for 1 to 8, and the move to index 1
// asks only for 9. The leaf index must already be at its new place.
void prefetchRecordsAhead(const FileControlBlock& file, const KeyState& key, bool forward, bool arriving) {
    const int step = forward ? 1 : -1;
    const int at = file.leafIndex;
    if (!arriving) {
        prefetchRecordOfEntry(file, key, at + step * recordsAhead);
        return;
    }
    for (int ahead = 1; ahead <= recordsAhead; ++ahead) prefetchRecordOfEntry(file, key, at + step * ahead);
}

std::uint32_t NEXTKEY(FileControlBlock& file) {
    KeyState* key = sequenceKey(file);
    // One more than the last record slot, so it cannot be mistaken for a record in the file.
    const std::uint32_t pastEnd = file.header.recordSlots + 1;
    if (key == nullptr || key->header.entries == 0) return pastEnd;
    // A reference to the file's own copy, so after crossToLeaf it shows the new leaf, and the loop
    // goes on past empty ones.
    const KeyNode& leaf = file.leafBuffer;
    unsigned index = file.leafIndex + 1u;
    bool arriving = false;
    while (index >= leaf.count()) {
        // The position stays on the last entry when there is no next leaf.
        if (leaf.next() == 0) return pastEnd;
        crossToLeaf(file, *key, leaf.next(), true);
        index = 0;
        file.leafIndex = 0;
        arriving = true;
    }
    file.leafIndex = static_cast<std::uint8_t>(index);
    prefetchRecordsAhead(file, *key, true, arriving);
    return leaf.pointer(index, key->entrySize());
}

std::uint32_t PREVKEY(FileControlBlock& file) {
    KeyState* key = sequenceKey(file);
    if (key == nullptr || key->header.entries == 0) return 0;
    const KeyNode& leaf = file.leafBuffer;
    // The index may stand at or beyond the count, so it is cut down to the count; the step back
    // then lands on the last entry.
    unsigned index = std::min<unsigned>(file.leafIndex, leaf.count());
    bool arriving = false;
    while (index == 0) {
        if (leaf.previous() == 0) return 0;
        crossToLeaf(file, *key, leaf.previous(), false);
        index = leaf.count();
        // One past the last entry for the moment; the subtraction after the loop brings it onto
        // that entry, or the loop crosses again if the leaf is empty.
        file.leafIndex = static_cast<std::uint8_t>(index);
        arriving = true;
    }
    file.leafIndex = static_cast<std::uint8_t>(index - 1);
    prefetchRecordsAhead(file, *key, false, arriving);
    return leaf.pointer(file.leafIndex, key->entrySize());
}

// The tree is ordered by value and not by record number, so the leaves are read from the first
// until the record turns up. The result counts from 1 and can be handed to FINDPOS; 0 means the
// key is not open, is empty or has no entry for the record.
std::uint32_t KEYPOS(KeyState& key, std::uint32_t record) {
    if (!key.open || key.header.entries == 0) return 0;
    KeyNode node;
    firstLeafNumber(key, node);
    std::uint32_t counted = 0;
    NodeWalk walk(key);
    for (;;) {
        for (std::uint8_t i = 0; i < node.count(); ++i) {
            ++counted;
            if (node.pointer(i, key.entrySize()) == record) return counted;
        }
        if (node.next() == 0) return 0;
        const std::uint32_t number = node.next();
        walk.step(key);
        loadNode(key, node, number);
    }
}

}  // namespace cantidex::files
