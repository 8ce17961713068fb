#pragma once
// The searches and leaf walks of a key tree, shared by the reading in key
// order and the key maintenance: find an entry by value or by ordinal, and
// step the file's leaf position along the leaves.

#include <cstdint>
#include <functional>
#include <span>

#include "files/data_file.h"
#include "files/key_file.h"

namespace cantidex::files {

// A key of a declared file, as the operations of the program name it.
struct KeyRef {
    FileControlBlock* file = nullptr;
    std::uint8_t index = 0;  // 0-based place among the file's keys and indexes

    KeyState& state() const { return file->keys[index]; }
    // seqKey names a key by its ordinal; 0 is the file itself.
    std::uint16_t ordinal() const { return static_cast<std::uint16_t>(index + 1); }
};

inline KeyRef keyOf(FileControlBlock& file, std::uint8_t index = 0) { return {&file, index}; }

enum class SearchOutcome : std::uint8_t { found = 1, greater = 2, pastEnd = 4 };

struct KeySearchResult {
    SearchOutcome outcome = SearchOutcome::pastEnd;
    std::uint32_t record = 0;  // the entry's pointer; 0 past the end
    std::uint32_t node = 0;    // the leaf holding the entry (past the end: the last leaf)
    std::uint8_t index = 0;    // the entry's index in it (past the end: the leaf's count)
    KeyNode buffer;            // the leaf's contents
};

// Reads a node and checks that its count fits the node; a damaged node ends
// the program with INVALID KEY FILE.
void loadNode(KeyState& key, KeyNode& node, std::uint32_t number);

// Bounds a walk over the nodes of a key by the counts of its header: a walk
// that takes more steps than a sound tree allows is going round a damaged
// link, and ends the program with INVALID KEY FILE. Down a search and along
// a level a sound tree never meets a node twice, so such a walk takes fewer
// steps than the key has nodes; up the parents it takes fewer than the
// depth.
class NodeWalk {
public:
    explicit NodeWalk(const KeyState& key) : left_(key.header.nodes) {}
    static NodeWalk upward(const KeyState& key) { return NodeWalk(key.header.depth); }
    void step(KeyState& key);

private:
    explicit NodeWalk(std::uint32_t steps) : left_(steps) {}
    std::uint32_t left_;
};

// What a search makes of a leaf entry against the value searched for.
enum class LeafVerdict : std::uint8_t { passOver, found, greater };
using LeafJudge = std::function<LeafVerdict(std::span<const std::uint8_t> entryValue, std::uint32_t entryRecord)>;

// Where a search begins: the root, or a leaf known to be at or before the
// answer.
struct SearchStart {
    KeyNode node;
    std::uint32_t number = 0;
    std::uint16_t level = 1;  // the root is level 1, the leaves level depth
};
SearchStart rootStart(KeyState& key);

// The search the tree operations share: in a branch it descends at the
// first entry not below the value; in a leaf the judge decides; a node used
// up continues with its next neighbour on the same level, which keeps the
// search right where a branch entry is higher than its subtree. Past the
// last entry the answer is the last leaf and its count.
KeySearchResult searchTree(KeyState& key, std::span<const std::uint8_t> value, SearchStart start, const LeafJudge& judge);

// The entry at or after a value: with the record-number flag the search
// value is (record, value) in entry order, else the value alone, the answer
// being the first of equal entries.
KeySearchResult FINDKEY(KeyState& key, std::span<const std::uint8_t> value, std::uint32_t record, bool withRecord);

// The n-th entry (from 1), or past the end.
KeySearchResult FINDPOS(KeyState& key, std::uint32_t n);

// Record number of the first entry of seqKey, positioning the file's leaf
// fields there; 0 for an empty key.
std::uint32_t FIRSTKEY(FileControlBlock& file);

// Record number of the last entry of the key, positioning the file's leaf
// fields there; 0 for an empty key.
std::uint32_t LASTKEY(FileControlBlock& file, KeyState& key);

// One entry forward along the leaves: its record number, or recordSlots + 1
// past the end (the position stays where it was). The leaves crossed are
// counted across calls, so that reading on and on round a leaf chain that
// runs in a circle ends with INVALID KEY FILE.
std::uint32_t NEXTKEY(FileControlBlock& file);

// One entry back: its record number, or 0 before the start.
std::uint32_t PREVKEY(FileControlBlock& file);

// Ordinal (from 1) of the entry whose pointer is the record number, or 0.
std::uint32_t KEYPOS(KeyState& key, std::uint32_t record);

// Makes a node the leaf of the file's position (file.leafBuffer). Storing a
// leaf other than by a step along the chain starts the count of leaves
// crossed afresh.
void storeLeaf(FileControlBlock& file, const KeyNode& node, std::uint32_t number);
// Records read in key order lie anywhere in the data file. As the position
// moves onto an entry of its leaf, the records of the entries a few steps
// ahead of it in the direction of travel are asked of memory, so that their
// fetches overlap the reads before them instead of following one another:
// all of them on arriving at the entry, then the one coming into that
// reach with each step.
void prefetchRecordsAhead(const FileControlBlock& file, const KeyState& key, bool forward, bool arriving);

// The key that orders the file's key-order reading, or null.
KeyState* sequenceKey(FileControlBlock& file);

// Whether a node is the leaf the file's key-order position rests in.
bool isPositionLeaf(const FileControlBlock& file, const KeyState& key, std::uint32_t node);

}  // namespace cantidex::files
