#include "files/key_tree_writer.h"

#include <algorithm>

#include "files/errors.h"
#include "files/little_endian.h"

namespace cantidex::files {

std::uint32_t TreeShape::firstNodeOf(std::size_t level) const {
    std::uint32_t first = 1;
    for (std::size_t above = level + 1; above < levelNodes.size(); ++above) first += levelNodes[above];
    return first;
}

TreeShape treeShapeFor(std::uint32_t entries, std::uint8_t maxEntries) {
    TreeShape shape;
    // A node of one entry could never narrow a level; the build refuses
    // such keys before it asks for a shape of more than one entry.
    const std::uint32_t perNode = std::max<std::uint32_t>(maxEntries, 2);
    std::uint32_t nodes = std::max<std::uint32_t>(1, (entries + perNode - 1) / perNode);
    shape.levelNodes.push_back(nodes);
    while (nodes > 1) {
        nodes = (nodes + perNode - 1) / perNode;
        shape.levelNodes.push_back(nodes);
    }
    for (const std::uint32_t count : shape.levelNodes) shape.totalNodes += count;
    return shape;
}

namespace keybuild {

namespace {

// Consecutive nodes are written together, up to this many at a time.
constexpr std::size_t nodesPerWrite = 128;

// Gives a node of a level its place: neighbours within the level and the
// parent, the node of the level above that takes every M consecutive nodes.
void link(KeyNode& node, std::uint32_t index, const TreeShape& shape, std::size_t level, std::uint8_t maxEntries) {
    const std::uint32_t first = shape.firstNodeOf(level);
    const std::uint32_t count = shape.levelNodes[level];
    node.setPrevious(index == 0 ? 0 : first + index - 1);
    node.setNext(index + 1 == count ? 0 : first + index + 1);
    const bool root = level + 1 == shape.levelNodes.size();
    node.setParent(root ? 0 : shape.firstNodeOf(level + 1) + index / maxEntries);
}

}  // namespace

NodeWriter::NodeWriter(const BuildFile& file) : file_(file) { allocate(batch_, nodesPerWrite * keyNodeSize); }

void NodeWriter::put(const KeyNode& node, std::uint32_t number) {
    if (count_ > 0 && (number != first_ + count_ || count_ == nodesPerWrite)) flush();
    if (count_ == 0) first_ = number;
    std::copy(node.bytes.begin(), node.bytes.end(), batch_.begin() + static_cast<std::ptrdiff_t>(count_ * keyNodeSize));
    ++count_;
}

void NodeWriter::flush() {
    if (count_ == 0) return;
    putBytes(file_, keyNodePosition(first_), std::span<const std::uint8_t>(batch_).first(count_ * keyNodeSize), 0);
    count_ = 0;
}

void LeafWriter::begin(std::uint32_t total) {
    total_ = total;
    if (total == 0) return;
    // A node must take two entries for the levels to narrow to a root.
    if (maxEntries_ < 2 && total > 1) failBuild(errInvalidKeyDeclaration);
    shape_ = treeShapeFor(total, maxEntries_);
    writer_.emplace(keyFile_);
}

void LeafWriter::take(std::uint32_t record, std::span<const std::uint8_t> value) {
    if (written_ == total_) failBuild(errInvalidKeyDeclaration);
    if (written_ == 0) firstRecord_ = record;
    if (!duplicatesAllowed_ && !duplicates_) {
        if (written_ > 0 && compareKeyValues(value, previousValue_) == 0) duplicates_ = true;
        previousValue_.assign(value.begin(), value.end());
    }
    const auto entry = node_.entry(inLeaf_, entrySize_);
    putU32(entry, 0, record);
    std::copy(value.begin(), value.end(), entry.begin() + keyPointerSize);
    lastRecord_ = record;
    ++written_;
    ++inLeaf_;
    if (inLeaf_ == maxEntries_ || written_ == total_) {
        node_.setCount(inLeaf_);
        link(node_, leaf_, shape_, 0, maxEntries_);
        writer_->put(node_, shape_.firstNodeOf(0) + leaf_);
        node_ = KeyNode{};
        inLeaf_ = 0;
        ++leaf_;
    }
}

void LeafWriter::finish() {
    if (written_ != total_) failBuild(errInvalidKeyDeclaration);
    if (writer_) writer_->flush();
}

// Each node above the leaves holds the last entry of each of its children,
// pointing at the child; the children are read back a group at a time.
void writeUpperLevels(const BuildFile& keyFile, NodeWriter& writer, const TreeShape& shape, std::uint8_t maxEntries,
                      std::size_t entrySize) {
    std::vector<std::uint8_t> group;
    allocate(group, std::size_t{maxEntries} * keyNodeSize);
    for (std::size_t level = 1; level < shape.levelNodes.size(); ++level) {
        const std::uint32_t below = shape.levelNodes[level - 1];
        const std::uint32_t firstBelow = shape.firstNodeOf(level - 1);
        for (std::uint32_t index = 0; index < shape.levelNodes[level]; ++index) {
            const std::uint32_t firstChild = firstBelow + index * maxEntries;
            const std::uint32_t children = std::min<std::uint32_t>(maxEntries, below - index * maxEntries);
            const auto want = std::span(group).first(children * keyNodeSize);
            const auto got = getBytes(keyFile.handle, keyNodePosition(firstChild), want);
            if (!got || *got < want.size()) failWithDosError(errInvalidKeyFile);
            KeyNode node;
            for (std::uint32_t c = 0; c < children; ++c) {
                const auto child = want.subspan(c * keyNodeSize, keyNodeSize);
                const std::uint8_t childCount = child[0];
                if (childCount == 0 || keyNodePrefixSize + childCount * entrySize > keyNodeSize) failBuild(errInvalidKeyFile);
                const auto last = child.subspan(keyNodePrefixSize + (childCount - 1) * entrySize, entrySize);
                std::copy(last.begin(), last.end(), node.entry(c, entrySize).begin());
                node.setPointer(c, entrySize, firstChild + c);
            }
            node.setCount(static_cast<std::uint8_t>(children));
            link(node, index, shape, level, maxEntries);
            writer.put(node, shape.firstNodeOf(level) + index);
        }
        writer.flush();
    }
}

}  // namespace keybuild

}  // namespace cantidex::files
