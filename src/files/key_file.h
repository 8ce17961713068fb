#pragma once
// Key files: a balanced tree of 512-byte nodes beside the data file, with a
// 35-byte header in block 0. The root node is held in memory while the file
// is open, and so are the nodes read or written last (the node cache); every
// write goes to the file at once.

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/declaration.h"
#include "platform/dos_files.h"

namespace cantidex::files {

struct FileControlBlock;

inline constexpr std::size_t keyNodeSize = 512;
inline constexpr std::size_t keyHeaderSize = 35;
inline constexpr std::size_t keyPointerSize = 4;

// The node prefix: the entry count, then the next, previous and parent node
// numbers; the entries follow it.
inline constexpr std::size_t keyNodeCountOffset = 0;
inline constexpr std::size_t keyNodeNextOffset = 1;
inline constexpr std::size_t keyNodePreviousOffset = 5;
inline constexpr std::size_t keyNodeParentOffset = 9;
inline constexpr std::size_t keyNodePrefixSize = 13;

// Where node n starts in the key file: block 0 holds the header, node n is
// block n.
constexpr std::uint64_t keyNodePosition(std::uint32_t number) { return std::uint64_t{number} * keyNodeSize; }

// Codes the key header read gives besides 0 and 38.
inline constexpr std::uint16_t errKeyEntrySizeMismatch = 1018;

struct KeyFileHeader {
    std::uint32_t root = 0;
    std::uint32_t entries = 0;
    std::uint32_t nodes = 0;  // the highest node number in use
    std::uint32_t lastLeaf = 0;
    std::uint32_t lastRecord = 0;   // record number of the last entry in key order
    std::uint32_t firstRecord = 0;  // record number of the first entry in key order
    std::uint8_t attributes = 0;
    std::uint8_t maxEntries = 0;
    std::uint8_t componentCount = 0;
    std::uint16_t entrySize = 0;  // key length + 4
    std::uint16_t depth = 0;      // 1 when the root is a leaf
};

std::array<std::uint8_t, keyHeaderSize> encodeKeyFileHeader(const KeyFileHeader& header);
KeyFileHeader decodeKeyFileHeader(std::span<const std::uint8_t, keyHeaderSize> bytes);

// What in a key file's header contradicts itself or the file's length, each
// as a sentence; none for a sound header. The tree walks trust these fields
// (a node's capacity, the node count as the bound of every walk, the depth
// as the level of the leaves), so opening refuses a header that has any of
// them, and verify names each.
std::vector<std::string> keyHeaderContradictions(const KeyFileHeader& header, std::uint64_t fileLength);

// Entries a node of that entry size holds: the 499 bytes after the node
// prefix divided by the entry size.
constexpr std::uint8_t maxEntriesFor(std::size_t entrySize) {
    return static_cast<std::uint8_t>((keyNodeSize - keyNodePrefixSize) / entrySize);
}

// One node, kept as its 512 bytes: count, next, previous, parent, then the
// entries packed in key order, each a 4-byte pointer (a record number in a
// leaf, a child's node number in a branch) and the key value.
struct KeyNode {
    std::array<std::uint8_t, keyNodeSize> bytes{};

    std::uint8_t count() const { return bytes[keyNodeCountOffset]; }
    void setCount(std::uint8_t count) { bytes[keyNodeCountOffset] = count; }
    std::uint32_t next() const;
    void setNext(std::uint32_t node);
    std::uint32_t previous() const;
    void setPrevious(std::uint32_t node);
    std::uint32_t parent() const;
    void setParent(std::uint32_t node);

    // Entry i (from 0) of a node with the given entry size.
    std::span<std::uint8_t> entry(std::size_t index, std::size_t entrySize);
    std::span<const std::uint8_t> entry(std::size_t index, std::size_t entrySize) const;
    std::uint32_t pointer(std::size_t index, std::size_t entrySize) const;
    void setPointer(std::size_t index, std::size_t entrySize, std::uint32_t pointer);
    std::span<const std::uint8_t> keyValue(std::size_t index, std::size_t entrySize) const;
};

// An entry apart from any node: a record or node number and a key value.
struct KeyEntry {
    std::uint32_t pointer = 0;
    std::vector<std::uint8_t> value;
};

// The nodes of one key file read or written last, other than the root, so
// that a walk that comes back over a node (SKIP back over the page it has
// just crossed, then NEXT over it again; the search after a change down the
// path it took before) takes it from memory. A cached node is always the
// node as the file holds it: every node write goes through PUTNODE or
// putNodeField, which keep the copy in step, and opening, closing, rebuilding
// or setting the file aside empties the cache. Once full, the node used
// longest ago gives way.
//
// It holds the upper levels of a key of some hundred thousand hymns (a few
// hundred nodes), so that a search reads only its leaf, and a change's
// search and its writes find the path in memory. Nodes are found by their
// number, and the order of their use is a list, so that neither a look nor
// a replacement walks the cache.
class NodeCache {
public:
    static constexpr std::size_t capacity = 512;

    // The node's cached copy, or null; good until the cache next changes.
    const KeyNode* find(std::uint32_t number);
    // The node's bytes as the file now holds them.
    void keep(std::uint32_t number, const KeyNode& node);
    void forget(std::uint32_t number);
    void clear();
    std::size_t size() const { return where_.size(); }
    // Each cached node, for checks that compare them with the file.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (const auto& [number, at] : where_) visit(number, slots_[at].node);
    }

private:
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    struct Slot {
        std::uint32_t number = 0;
        std::uint32_t newer = none, older = none;  // the list of use, newest first
        KeyNode node;
    };
    void unlink(std::uint32_t at);
    void makeNewest(std::uint32_t at);
    // A deque, so that a slot stays where it is as others are added.
    std::deque<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::unordered_map<std::uint32_t, std::uint32_t> where_;  // node number to slot
    std::uint32_t newest_ = none, oldest_ = none;
};

// The run-time state of one key of an open file.
struct KeyState {
    const KeyDeclaration* declaration = nullptr;
    std::uint8_t ordinal = 0;  // 1-based place among the file's keys and indexes
    std::string path;          // of the key file, once formed
    platform::FileHandle handle = 0;
    std::uint8_t declaredAttributes = 0;
    bool open = false;  // the key file is open and its header valid
    // Set by verify before it opens the file: a header that contradicts
    // itself or the file's length, and a root that cannot be read, are taken
    // as they stand for verify to report, instead of being refused.
    bool lenientHeader = false;
    // Inside a batch that rebuilds its large changes' keys: the key's entries
    // are no longer kept up to date, and the batch's end rebuilds it.
    bool rebuiltAtBatchEnd = false;

    // The header as read, the authority while the file is open. Its
    // component count and entry size are written from the declaration.
    KeyFileHeader header;

    std::uint32_t hintLeaf = 0;  // where the last unsuccessful exact search ended

    // Allocated while the data file is open.
    KeyNode rootBuffer;
    NodeCache nodeCache;
    std::vector<std::uint8_t> currentValue;   // key length bytes
    std::vector<std::uint8_t> positionValue;  // record number then key value

    std::uint8_t keyLength() const { return declaration->keyLength; }
    std::uint16_t entrySize() const { return static_cast<std::uint16_t>(declaration->keyLength + keyPointerSize); }
    bool isIndex() const { return declaration->isIndex(); }
};

// The key file's path: the data file's path with its extension replaced by
// "K" (or "I" for an index) and the ordinal in two base-36 digits.
std::string keyFileName(const std::string& dataFilePath, unsigned ordinal, bool index);

// The two blocks of a new key file: the header of an empty key and node 1,
// an empty leaf that is also the root.
std::vector<std::uint8_t> initialKeyFile(const KeyDeclaration& key);

// Loads the header copy; 0, 38 for a short header or one that contradicts
// itself or the file's length (unless lenientHeader), or 1018 when the entry
// size does not fit the declared key length (the key is then marked closed).
std::uint16_t READKEYHDR(KeyState& key);

// The header WRITEKEYHDR writes: the copy, with the component count and
// entry size the declaration gives.
KeyFileHeader headerAsWritten(const KeyState& key);

// Writes the header copy to block 0. It reaches the disk when the journal is
// next settled (change_journal.h), or at the end of a batch (commitKeys).
void WRITEKEYHDR(KeyState& key);

// A key file found damaged while it is read (a node beyond the node count,
// a node cut short, a walk that loops): it is the data file's derived index,
// so it is set aside as HYMNS1.K01.BAD and the next opening rebuilds it
// instead of halting on it again; then the program ends with INVALID KEY
// FILE, naming the key file (or the operation text when it has no name).
[[noreturn]] void keyFileDamaged(KeyState& key, std::string_view operationText);

// Gives a damaged key file another name, HYMNS1.K01.BAD beside HYMNS1.K01
// (replacing an older one), forced to the disk; a key opened leniently, for
// a check that changes nothing, is left. Best effort, and the error state
// stays as it was.
void setKeyFileAside(const KeyState& key);

// Closes the key file if it is open; what it may become before it is opened
// again is read afresh.
void closeKeyFile(KeyState& key);

// Node input and output; a node number of 0 or beyond the node count ends
// the program with INVALID KEY FILE. GETNODE takes the root and cached
// nodes from memory and reads only the others.
void GETNODE(KeyState& key, KeyNode& node, std::uint32_t number);
void PUTNODE(KeyState& key, const KeyNode& node, std::uint32_t number);

// Writes one 4-byte field of a node (its next, previous or parent link) in
// place, and keeps the root buffer and the node cache in step. The caller
// has checked the node number.
void putNodeField(KeyState& key, std::uint32_t number, std::size_t offset, std::uint32_t value);

// Reads the root node into the root buffer; a root that cannot be read, or
// that counts more entries than a node holds, ends the program with INVALID
// KEY FILE and the key file's path (with lenientHeader it is kept as read,
// or left empty when it cannot be read).
void readRootNode(KeyState& key);

// The key value of a record, made from the record buffer.
void MAKEKEY(const FileDeclaration& file, const KeyDeclaration& key, std::span<const std::uint8_t> record,
             std::span<std::uint8_t> value);

// Whether every component of a key value is empty.
bool BLANKKEY(const FileDeclaration& file, const KeyDeclaration& key, std::span<const std::uint8_t> value);

// Key order: unsigned bytes over the key length; ties by record number.
int compareKeyValues(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right);
int compareEntries(std::span<const std::uint8_t> leftValue, std::uint32_t leftRecord,
                   std::span<const std::uint8_t> rightValue, std::uint32_t rightRecord);

}  // namespace cantidex::files
