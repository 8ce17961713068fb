#pragma once
// The bottom-up writing of a key file's tree: sorted entries in, a key file's
// nodes out. The entries come one by one in key order, after their number;
// they fill the leaves, every leaf but the last full, and the leaves go to
// the file as they fill. Once the last leaf is written, each level above is
// made from the one below it, a node holding the last entry of each of its
// children, until a level of one node, the root. The root is node 1, each
// level follows the ones above it and the leaves are the last nodes; within
// a level the nodes are linked to their neighbours and each names its parent.
// The header block (node 0) is not written here. Any failure ends the build
// (key_build_file.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "files/key_build_file.h"
#include "files/key_file.h"
#include "files/key_sort.h"

namespace cantidex::files {

// The shape of the tree a build writes: the node count of each level from
// the leaves up to the root, and the number of the first node of a level.
struct TreeShape {
    std::vector<std::uint32_t> levelNodes;  // [0] the leaves, back the root
    std::uint32_t totalNodes = 0;

    std::uint16_t depth() const { return static_cast<std::uint16_t>(levelNodes.size()); }
    // Levels are numbered from the top: the root is node 1, each level
    // follows the ones above it, and the leaves are the last nodes.
    std::uint32_t firstNodeOf(std::size_t level) const;
};

// The tree of that many entries (at least one) with that many per node.
TreeShape treeShapeFor(std::uint32_t entries, std::uint8_t maxEntries);

namespace keybuild {

// Writes nodes at their numbers, gathering consecutive ones into one write.
class NodeWriter {
public:
    explicit NodeWriter(const BuildFile& file);

    void put(const KeyNode& node, std::uint32_t number);
    void flush();

private:
    const BuildFile& file_;
    std::vector<std::uint8_t> batch_;
    std::uint32_t first_ = 0;
    std::size_t count_ = 0;
};

// The leaves, written as the sorted entries come, every one but the last
// full. What they tell the header, and whether equal values met, is kept.
class LeafWriter final : public SortOutput {
public:
    LeafWriter(const BuildFile& keyFile, std::uint8_t maxEntries, std::size_t entrySize, bool duplicatesAllowed)
        : keyFile_(keyFile), maxEntries_(maxEntries), entrySize_(entrySize), duplicatesAllowed_(duplicatesAllowed) {}

    void begin(std::uint32_t total) override;
    void take(std::uint32_t record, std::span<const std::uint8_t> value) override;

    // Once the sort has given every entry: the last leaves go to the file.
    void finish();

    std::uint32_t total() const { return total_; }
    const TreeShape& shape() const { return shape_; }
    NodeWriter& writer() { return *writer_; }
    std::uint32_t firstRecord() const { return firstRecord_; }
    std::uint32_t lastRecord() const { return lastRecord_; }
    bool duplicates() const { return duplicates_; }

private:
    const BuildFile& keyFile_;
    std::uint8_t maxEntries_;
    std::size_t entrySize_;
    bool duplicatesAllowed_;
    std::uint32_t total_ = 0;
    TreeShape shape_;
    std::optional<NodeWriter> writer_;
    KeyNode node_;             // the leaf being filled
    std::uint8_t inLeaf_ = 0;  // entries in it
    std::uint32_t leaf_ = 0;   // its place among the leaves
    std::uint32_t written_ = 0;
    std::uint32_t firstRecord_ = 0;
    std::uint32_t lastRecord_ = 0;
    bool duplicates_ = false;
    std::vector<std::uint8_t> previousValue_;
};

// Writes every level above the leaves of a finished LeafWriter (of at least
// one entry), reading the leaves and each level back from the key file.
void writeUpperLevels(const BuildFile& keyFile, NodeWriter& writer, const TreeShape& shape, std::uint8_t maxEntries,
                      std::size_t entrySize);

}  // namespace keybuild

}  // namespace cantidex::files
