#include "files/key_maintenance.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/errors.h"
#include "files/file_io.h"
#include "files/little_endian.h"
#include "files/open_files.h"
#include "files/read_counts.h"

namespace cantidex::files {

namespace {

// An entry apart from its node: the 4-byte pointer, then the key value.
using Entry = std::vector<std::uint8_t>;

Entry makeEntry(std::uint32_t pointer, std::span<const std::uint8_t> value) {
    Entry entry(keyPointerSize + value.size());
    putU32(entry, 0, pointer);
    std::copy(value.begin(), value.end(), entry.begin() + keyPointerSize);
    return entry;
}

Entry entryAt(const KeyNode& node, std::size_t index, std::size_t size) {
    const auto bytes = node.entry(index, size);
    return Entry(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> valueOf(const Entry& entry) { return std::span(entry).subspan(keyPointerSize); }

std::vector<std::uint8_t> lastValue(const KeyNode& node, std::size_t size) {
    const auto value = node.keyValue(node.count() - 1u, size);
    return {value.begin(), value.end()};
}

std::string keyName(const KeyState& key, std::string_view fallback) {
    const std::string name = nameOfOpenFile(key.handle, key.path);
    return name.empty() ? std::string(fallback) : name;
}

[[noreturn]] void addKeyFailure(KeyState& key) { keyFileDamaged(key, keyName(key, subject::addKey)); }

[[noreturn]] void mustBeRebuilt(KeyState& key) {
    raiseFatal(keyName(key, subject::deleteKey), errKeyFileMustBeRebuilt);
}

// Nodes on disk hold zeros after their last entry, whatever the buffer held
// before, so that a file's bytes do not depend on its history.
void zeroTail(KeyNode& node, std::size_t size) {
    const std::size_t used = keyNodePrefixSize + std::size_t{node.count()} * size;
    std::fill(node.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(used, keyNodeSize)), node.bytes.end(), 0);
}

void writeNode(KeyState& key, KeyNode& node, std::uint32_t number) {
    zeroTail(node, key.entrySize());
    PUTNODE(key, node, number);
}

void writeEmptyNode(KeyState& key, std::uint32_t number) {
    KeyNode empty;
    PUTNODE(key, empty, number);
}

void insertAt(KeyNode& node, std::size_t index, const Entry& entry, std::size_t size) {
    auto* base = node.bytes.data() + keyNodePrefixSize;
    std::memmove(base + (index + 1) * size, base + index * size, (node.count() - index) * size);
    std::copy(entry.begin(), entry.end(), base + index * size);
    node.setCount(static_cast<std::uint8_t>(node.count() + 1));
}

void removeAt(KeyNode& node, std::size_t index, std::size_t size) {
    auto* base = node.bytes.data() + keyNodePrefixSize;
    std::memmove(base + index * size, base + (index + 1) * size, (node.count() - index - 1) * size);
    node.setCount(static_cast<std::uint8_t>(node.count() - 1));
    zeroTail(node, size);
}

void setValue(KeyNode& node, std::size_t index, std::span<const std::uint8_t> value, std::size_t size) {
    std::copy(value.begin(), value.end(), node.entry(index, size).begin() + keyPointerSize);
}

int findChild(const KeyNode& parent, std::uint32_t child, std::size_t size) {
    for (std::uint8_t i = 0; i < parent.count(); ++i)
        if (parent.pointer(i, size) == child) return i;
    return -1;
}

// Insertion into the leaf the reading position rests in shifts entries: the
// position is found again by value at the next read.
void noteLeafWritten(FileControlBlock& file, KeyState& key, std::uint32_t number, const KeyNode& node, bool leafLevel) {
    if (!leafLevel || !isPositionLeaf(file, key, number)) return;
    file.statusFlags |= statusLeafChanged;
    storeLeaf(file, node, number);
}

// A node's highest value changed: give its entry in the parent the new
// value, and go on upward while that entry is the parent's last.
void updateSeparator(KeyState& key, std::uint32_t parentNumber, std::uint32_t child, std::span<const std::uint8_t> value) {
    const std::size_t size = key.entrySize();
    NodeWalk walk = NodeWalk::upward(key);
    while (parentNumber != 0) {
        walk.step(key);
        KeyNode parent;
        loadNode(key, parent, parentNumber);
        const int index = findChild(parent, child, size);
        if (index < 0) return;
        setValue(parent, static_cast<std::size_t>(index), value, size);
        writeNode(key, parent, parentNumber);
        if (index != parent.count() - 1) return;
        child = parentNumber;
        parentNumber = parent.parent();
    }
}

void patchField(FileControlBlock& file, KeyState& key, std::uint32_t node, std::size_t offset, std::uint32_t value) {
    if (node == 0 || node > key.header.nodes) keyFileDamaged(key, keyName(key, subject::putNode));
    putNodeField(key, node, offset, value);
    if (isPositionLeaf(file, key, node)) putU32(file.leafBuffer.bytes, offset, value);
}

KeyNode newNode(std::uint32_t previous, std::uint32_t next, std::uint32_t parent) {
    KeyNode node;
    node.setPrevious(previous);
    node.setNext(next);
    node.setParent(parent);
    return node;
}

// The root splits: a new root above the two nodes.
void growRoot(KeyState& key, std::uint32_t left, std::span<const std::uint8_t> leftValue, std::uint32_t right,
              std::span<const std::uint8_t> rightValue) {
    const std::size_t size = key.entrySize();
    key.header.nodes += 1;
    const std::uint32_t number = key.header.nodes;
    KeyNode root = newNode(0, 0, 0);
    insertAt(root, 0, makeEntry(left, leftValue), size);
    insertAt(root, 1, makeEntry(right, rightValue), size);
    key.header.root = number;
    key.header.depth = static_cast<std::uint16_t>(key.header.depth + 1);
    writeNode(key, root, number);
}

// A new node after the full node at the right end of its level, holding the
// one entry. Its number is counted before it is written, so that the write
// finds it in range.
std::uint32_t openNodeAfter(FileControlBlock& file, KeyState& key, std::uint32_t full, KeyNode& fullNode,
                            const Entry& entry) {
    key.header.nodes += 1;
    const std::uint32_t number = key.header.nodes;
    SETNEXT(file, key, full, number);
    fullNode.setNext(number);
    KeyNode fresh = newNode(full, 0, fullNode.parent());
    insertAt(fresh, 0, entry, key.entrySize());
    writeNode(key, fresh, number);
    return number;
}

void appendToLastLeaf(FileControlBlock& file, KeyState& key, std::uint32_t number, KeyNode& leaf, const Entry& entry) {
    insertAt(leaf, leaf.count(), entry, key.entrySize());
    writeNode(key, leaf, number);
    noteLeafWritten(file, key, number, leaf, true);
    updateSeparator(key, leaf.parent(), number, valueOf(entry));
}

// A new rightmost node `child` follows the full node `current`: the parent
// takes an entry for it at its end, or, full too, opens a new rightmost node
// of its own and the climb goes on; past the root a new root grows above.
void linkNewRightmostNode(FileControlBlock& file, KeyState& key, std::uint32_t current, KeyNode currentNode,
                          std::uint32_t child, std::span<const std::uint8_t> value) {
    const std::size_t size = key.entrySize();
    NodeWalk walk = NodeWalk::upward(key);
    for (;;) {
        walk.step(key);
        if (current == key.header.root) {
            SETPARENT(file, key, current, key.header.nodes + 1);
            SETPARENT(file, key, child, key.header.nodes + 1);
            growRoot(key, current, lastValue(currentNode, size), child, value);
            return;
        }
        const std::uint32_t parentNumber = currentNode.parent();
        KeyNode parent;
        loadNode(key, parent, parentNumber);
        const Entry entry = makeEntry(child, value);
        if (parent.count() < key.header.maxEntries) {
            insertAt(parent, parent.count(), entry, size);
            writeNode(key, parent, parentNumber);
            updateSeparator(key, parent.parent(), parentNumber, value);
            return;
        }
        SETPARENT(file, key, child, key.header.nodes + 1);
        child = openNodeAfter(file, key, parentNumber, parent, entry);
        current = parentNumber;
        currentNode = parent;
    }
}

// The entry goes after the last entry of the last leaf. A full node is never
// split here: a new rightmost node is opened on its level.
void appendAtEnd(FileControlBlock& file, KeyState& key, KeySearchResult& at, const Entry& entry) {
    key.header.entries += 1;
    KeyNode& leaf = at.buffer;
    if (leaf.count() < key.header.maxEntries) {
        appendToLastLeaf(file, key, at.node, leaf, entry);
        return;
    }
    const std::uint32_t fresh = openNodeAfter(file, key, at.node, leaf, entry);
    key.header.lastLeaf = fresh;
    linkNewRightmostNode(file, key, at.node, leaf, fresh, valueOf(entry));
}

// An insertion on its way up the tree: the entry goes into node `number`
// (whose contents are `node`) before its entry `index`.
struct PendingInsert {
    std::uint32_t number = 0;
    KeyNode node;
    std::size_t index = 0;
    Entry entry;
    bool leafLevel = true;
};

void insertWithRoom(FileControlBlock& file, KeyState& key, PendingInsert& at) {
    insertAt(at.node, at.index, at.entry, key.entrySize());
    writeNode(key, at.node, at.number);
    noteLeafWritten(file, key, at.number, at.node, at.leafLevel);
}

bool leftNeighbourHasRoom(KeyState& key, const KeyNode& node) {
    return node.previous() != 0 && !NODEFULL(key, node.previous());
}

// The full node passes its first entry (or the new entry itself, when it
// goes first) to the end of its left neighbour, whose separator follows.
void moveIntoLeftNeighbour(FileControlBlock& file, KeyState& key, PendingInsert& at) {
    const std::size_t size = key.entrySize();
    const std::uint32_t previous = at.node.previous();
    Entry moving = at.entry;
    if (at.index > 0) {
        moving = entryAt(at.node, 0, size);
        removeAt(at.node, 0, size);
        insertAt(at.node, at.index - 1, at.entry, size);
        writeNode(key, at.node, at.number);
        noteLeafWritten(file, key, at.number, at.node, at.leafLevel);
    }
    KeyNode neighbour;
    loadNode(key, neighbour, previous);
    insertAt(neighbour, neighbour.count(), moving, size);
    writeNode(key, neighbour, previous);
    noteLeafWritten(file, key, previous, neighbour, at.leafLevel);
    updateSeparator(key, neighbour.parent(), previous, valueOf(moving));
}

// The two nodes a split to the left leaves: the new node `left` before the
// full one, which keeps its number; both under `parentNumber`, a new root
// when the full node was the root.
struct LeftSplit {
    std::uint32_t left = 0;
    KeyNode leftNode;
    KeyNode rightNode;
    std::uint32_t parentNumber = 0;
    bool wasRoot = false;
};

// Split to the left: the new node takes the front of the entries.
LeftSplit splitToTheLeft(FileControlBlock& file, KeyState& key, const PendingInsert& at) {
    const std::size_t size = key.entrySize();
    LeftSplit split;
    key.header.nodes += 1;
    split.left = key.header.nodes;
    split.wasRoot = at.number == key.header.root;
    split.parentNumber = split.wasRoot ? split.left + 1 : at.node.parent();
    std::vector<Entry> all;
    for (std::uint8_t i = 0; i < at.node.count(); ++i) all.push_back(entryAt(at.node, i, size));
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(at.index), at.entry);
    const std::size_t half = key.header.maxEntries / 2u;
    const std::size_t front = at.leafLevel ? (at.index <= half ? half + 1 : half) : 1;
    const std::uint32_t oldPrevious = at.node.previous();
    split.leftNode = newNode(oldPrevious, at.number, split.parentNumber);
    for (std::size_t i = 0; i < front; ++i) insertAt(split.leftNode, i, all[i], size);
    split.rightNode = newNode(split.left, at.node.next(), split.parentNumber);
    for (std::size_t i = front; i < all.size(); ++i) insertAt(split.rightNode, i - front, all[i], size);
    writeNode(key, split.leftNode, split.left);
    writeNode(key, split.rightNode, at.number);
    if (oldPrevious != 0) SETNEXT(file, key, oldPrevious, split.left);
    noteLeafWritten(file, key, at.number, split.rightNode, at.leafLevel);
    return split;
}

// The parent takes one more separator, for the new left node, before the
// entry of the split node; that is the insertion of the next level. When the
// parent is full, the child that will leave it is re-parented first.
void carrySplitToParent(FileControlBlock& file, KeyState& key, PendingInsert& at, const LeftSplit& split) {
    const std::size_t size = key.entrySize();
    KeyNode parent;
    loadNode(key, parent, split.parentNumber);
    const int index = findChild(parent, at.number, size);
    if (index < 0) addKeyFailure(key);
    at.entry = makeEntry(split.left, lastValue(split.leftNode, size));
    at.index = static_cast<std::size_t>(index);
    if (parent.count() >= key.header.maxEntries) {
        const std::uint32_t leaving = at.index > 0 ? parent.pointer(0, size) : split.left;
        if (leftNeighbourHasRoom(key, parent))
            SETPARENT(file, key, leaving, parent.previous());
        else
            SETPARENT(file, key, leaving, key.header.nodes + 1);
    }
    at.number = split.parentNumber;
    at.node = parent;
    at.leafLevel = false;
}

// The entry goes before the entry the search found; full nodes first pass an
// entry to a left neighbour with room, else split to the left.
void insertInside(FileControlBlock& file, KeyState& key, KeySearchResult& at, const Entry& entry) {
    key.header.entries += 1;
    PendingInsert pending{at.node, at.buffer, at.index, entry, true};
    NodeWalk walk = NodeWalk::upward(key);
    for (;;) {
        walk.step(key);
        if (pending.node.count() < key.header.maxEntries) {
            insertWithRoom(file, key, pending);
            return;
        }
        if (leftNeighbourHasRoom(key, pending.node)) {
            moveIntoLeftNeighbour(file, key, pending);
            return;
        }
        const LeftSplit split = splitToTheLeft(file, key, pending);
        if (split.wasRoot) {
            const std::size_t size = key.entrySize();
            growRoot(key, split.left, lastValue(split.leftNode, size), pending.number, lastValue(split.rightNode, size));
            return;
        }
        carrySplitToParent(file, key, pending, split);
    }
}

std::uint32_t lastPointerOf(KeyState& key, std::uint32_t number) {
    KeyNode node;
    loadNode(key, node, number);
    return node.count() == 0 ? 0 : node.pointer(node.count() - 1u, key.entrySize());
}

std::uint32_t firstPointerOf(KeyState& key, std::uint32_t number) {
    KeyNode node;
    loadNode(key, node, number);
    return node.count() == 0 ? 0 : node.pointer(0, key.entrySize());
}

// The first and last record numbers follow the removal of their entry.
void updateEnds(FileControlBlock& file, KeyState& key, const KeyNode& leaf, std::size_t index, std::uint32_t record) {
    const std::size_t size = key.entrySize();
    const bool ordersReading = sequenceKey(file) == &key;
    if (record == key.header.lastRecord) {
        key.header.lastRecord = index > 0 ? leaf.pointer(index - 1, size) : leaf.previous() != 0 ? lastPointerOf(key, leaf.previous()) : 0;
        if (ordersReading && file.seqPosition == key.header.lastRecord) file.statusFlags |= statusAtEnd;
    }
    if (record == key.header.firstRecord) {
        key.header.firstRecord = index + 1 < leaf.count() ? leaf.pointer(index + 1, size)
                          : leaf.next() != 0      ? firstPointerOf(key, leaf.next())
                                                  : 0;
        if (ordersReading && file.seqPosition == key.header.firstRecord) file.statusFlags |= statusAtStart;
    }
}

// The leaf of the reading position empties: the position moves to the next
// leaf's first entry, or else the previous leaf's last. Its own entry is
// gone, so the next read finds the position again by value.
void moveOffEmptiedLeaf(FileControlBlock& file, KeyState& key, std::uint32_t next, std::uint32_t previous) {
    const std::uint32_t target = next != 0 ? next : previous;
    if (target == 0) return;
    KeyNode node;
    loadNode(key, node, target);
    storeLeaf(file, node, target);
    file.leafIndex = next != 0 ? 0 : static_cast<std::uint8_t>(node.count() == 0 ? 0 : node.count() - 1);
    if (node.count() > 0) file.seqPosition = node.pointer(file.leafIndex, key.entrySize());
    file.statusFlags |= statusLeafChanged;
}

// The root has two entries and loses one: the other child, or the first
// node below it that has more than one entry, becomes the root.
void collapseRoot(FileControlBlock& file, KeyState& key, const KeyNode& root, std::size_t removed) {
    const std::size_t size = key.entrySize();
    std::uint32_t candidate = root.pointer(removed == 0 ? 1 : 0, size);
    writeEmptyNode(key, key.header.root);
    KeyNode node;
    loadNode(key, node, candidate);
    key.header.depth = static_cast<std::uint16_t>(key.header.depth - 1);
    NodeWalk walk = NodeWalk::upward(key);
    while (node.count() == 1 && key.header.depth > 1) {
        walk.step(key);
        writeEmptyNode(key, candidate);
        candidate = node.pointer(0, size);
        loadNode(key, node, candidate);
        key.header.depth = static_cast<std::uint16_t>(key.header.depth - 1);
    }
    node.setNext(0);
    node.setPrevious(0);
    node.setParent(0);
    key.header.root = candidate;
    writeNode(key, node, candidate);
    if (isPositionLeaf(file, key, candidate)) storeLeaf(file, node, candidate);
}

// The root loses its only entry: it stays, empty, and so does the reading
// position's copy of it.
void emptyTheRoot(FileControlBlock& file, KeyState& key, std::size_t index) {
    const std::uint32_t number = key.header.root;
    const bool positionOnEntry = isPositionLeaf(file, key, number) && file.leafIndex == index;
    writeEmptyNode(key, number);
    key.header.firstRecord = key.header.lastRecord = 0;
    if (!isPositionLeaf(file, key, number)) return;
    file.leafBuffer = {};
    file.leafIndex = 0;
    if (positionOnEntry) file.statusFlags |= statusLeafChanged;
}

// A removal on its way up the tree: entry `index` leaves node `number`
// (whose contents are `node`).
struct PendingRemoval {
    std::uint32_t number = 0;
    KeyNode node;
    std::size_t index = 0;
    bool leafLevel = true;
};

// A node that would be left empty is unlinked from its level and emptied,
// and the removal goes on with its entry in the parent, until a node keeps
// entries. False when an emptied node has no entry in its parent.
bool unlinkEmptiedNodes(FileControlBlock& file, KeyState& key, PendingRemoval& at) {
    NodeWalk walk = NodeWalk::upward(key);
    while (at.node.count() == 1) {
        walk.step(key);
        if (at.number == key.header.root) mustBeRebuilt(key);
        const std::uint32_t previous = at.node.previous();
        const std::uint32_t next = at.node.next();
        if (previous != 0) SETNEXT(file, key, previous, next);
        if (next != 0) SETPREV(file, key, next, previous);
        if (at.leafLevel && isPositionLeaf(file, key, at.number)) moveOffEmptiedLeaf(file, key, next, previous);
        const std::uint32_t parentNumber = at.node.parent();
        writeEmptyNode(key, at.number);
        if (parentNumber == 0 || parentNumber > key.header.nodes) return false;
        KeyNode parent;
        loadNode(key, parent, parentNumber);
        const int found = findChild(parent, at.number, key.entrySize());
        if (found < 0) return false;
        at = {parentNumber, parent, static_cast<std::size_t>(found), false};
    }
    return true;
}

// The reading position in the leaf that lost an entry: past it, it moves
// back one; on it, it rests on a neighbour entry and is found again by value
// at the next read.
void followRemovalInLeaf(FileControlBlock& file, KeyState& key, const PendingRemoval& at) {
    if (file.leafIndex > at.index) {
        file.leafIndex = static_cast<std::uint8_t>(file.leafIndex - 1);
    } else if (file.leafIndex == at.index) {
        if (file.leafIndex > 0) file.leafIndex = static_cast<std::uint8_t>(file.leafIndex - 1);
        if (file.leafIndex < at.node.count()) file.seqPosition = at.node.pointer(file.leafIndex, key.entrySize());
        file.statusFlags |= statusLeafChanged;
    }
    storeLeaf(file, at.node, at.number);
}

// The entry leaves a node that keeps others; a node's new last entry gives
// its parent a new separator.
void removeFromNode(FileControlBlock& file, KeyState& key, PendingRemoval& at) {
    const std::size_t size = key.entrySize();
    removeAt(at.node, at.index, size);
    writeNode(key, at.node, at.number);
    if (at.leafLevel && isPositionLeaf(file, key, at.number)) followRemovalInLeaf(file, key, at);
    if (at.index == at.node.count() && at.node.count() > 0)
        updateSeparator(key, at.node.parent(), at.number, lastValue(at.node, size));
}

}  // namespace

void SETNEXT(FileControlBlock& file, KeyState& key, std::uint32_t node, std::uint32_t value) {
    patchField(file, key, node, keyNodeNextOffset, value);
}

void SETPREV(FileControlBlock& file, KeyState& key, std::uint32_t node, std::uint32_t value) {
    patchField(file, key, node, keyNodePreviousOffset, value);
}

void SETPARENT(FileControlBlock& file, KeyState& key, std::uint32_t node, std::uint32_t value) {
    patchField(file, key, node, keyNodeParentOffset, value);
}

bool hasRoomForAnother(const KeyState& key) { return key.header.maxEntries >= 2 || key.header.entries == 0; }

bool NODEFULL(KeyState& key, std::uint32_t node) {
    if (node == key.header.root) return key.rootBuffer.count() >= key.header.maxEntries;
    if (node == 0 || node > key.header.nodes) addKeyFailure(key);
    if (const KeyNode* cached = key.nodeCache.find(node)) return cached->count() >= key.header.maxEntries;
    std::array<std::uint8_t, 1> count{};
    ++readCounts().nodeReads;
    if (readAt(key.handle, keyNodePosition(node) + keyNodeCountOffset, count) < 1) addKeyFailure(key);
    return count[0] >= key.header.maxEntries;
}

bool HASKEY(KeyState& key, std::span<const std::uint8_t> value) {
    key.hintLeaf = 0;
    if (key.header.entries == 0) return false;
    const KeySearchResult answer = FINDKEY(key, value, 0, false);
    if (answer.outcome == SearchOutcome::found) return true;
    key.hintLeaf = answer.node;
    return false;
}

KeySearchResult INSERTPOS(KeyState& key, std::span<const std::uint8_t> value, std::uint32_t record) {
    if (key.header.entries == 0) {
        // After a collapse the empty root need not be node 1.
        KeySearchResult result;
        result.node = key.header.root;
        result.buffer = key.rootBuffer;
        return result;
    }
    SearchStart start = rootStart(key);
    // The hint leaf lies at or before the place of the entry, so the search
    // may begin there; one that has lost its entries since is ignored.
    if (key.hintLeaf != 0 && key.hintLeaf != key.header.root && key.hintLeaf <= key.header.nodes) {
        KeyNode hint;
        loadNode(key, hint, key.hintLeaf);
        if (hint.count() > 0) start = {hint, key.hintLeaf, key.header.depth};
    }
    // The first entry above (value, record); one equal in both is passed over.
    return searchTree(key, value, start, [&](std::span<const std::uint8_t> entryValue, std::uint32_t entryRecord) {
        return compareEntries(entryValue, entryRecord, value, record) <= 0 ? LeafVerdict::passOver : LeafVerdict::greater;
    });
}

std::uint16_t ADDKEY(FileControlBlock& file, std::uint8_t keyIndex, std::uint32_t record) {
    KeyState& key = file.keys[keyIndex];
    if (!key.open) return errFileNotOpen;
    std::vector<std::uint8_t> value(key.keyLength());
    MAKEKEY(*file.declaration, *key.declaration, file.record, value);
    if ((key.header.attributes & keyBlanksKept) == 0 && BLANKKEY(*file.declaration, *key.declaration, value)) return 0;
    if (!hasRoomForAnother(key)) raiseFatal(keyName(key, subject::addKey), errInvalidKeyDeclaration);
    KeySearchResult at = INSERTPOS(key, value, record);
    key.hintLeaf = 0;
    if (at.buffer.previous() == 0 && at.index == 0) key.header.firstRecord = record;
    const Entry entry = makeEntry(record, value);
    if (at.outcome == SearchOutcome::pastEnd) {
        appendAtEnd(file, key, at, entry);
        key.header.lastRecord = record;
    } else {
        insertInside(file, key, at, entry);
    }
    WRITEKEYHDR(key);
    return 0;
}

std::uint16_t DELETEKEY(FileControlBlock& file, std::uint8_t keyIndex, std::uint32_t record,
                        std::span<const std::uint8_t> value) {
    KeyState& key = file.keys[keyIndex];
    if (key.isIndex()) raiseFatal(subject::deleteKey, errInvalidRecordDeclaration);
    if ((key.header.attributes & keyBlanksKept) == 0 && BLANKKEY(*file.declaration, *key.declaration, value)) return 0;
    const KeySearchResult at = FINDKEY(key, value, record, true);
    if (at.outcome != SearchOutcome::found) mustBeRebuilt(key);

    key.header.entries -= 1;
    const KeyNode& leaf = at.buffer;
    if (at.node == key.header.lastLeaf && leaf.count() == 1 && leaf.previous() != 0) key.header.lastLeaf = leaf.previous();
    updateEnds(file, key, leaf, at.index, record);
    if (at.node == key.header.root && leaf.count() == 1) {
        emptyTheRoot(file, key, at.index);
        WRITEKEYHDR(key);
        return 0;
    }

    PendingRemoval removal{at.node, leaf, at.index, true};
    if (!unlinkEmptiedNodes(file, key, removal)) return errParentEntryMissing;
    if (removal.number == key.header.root && removal.node.count() == 2 && key.header.depth > 1)
        collapseRoot(file, key, removal.node, removal.index);
    else
        removeFromNode(file, key, removal);
    WRITEKEYHDR(key);
    return 0;
}

}  // namespace cantidex::files
