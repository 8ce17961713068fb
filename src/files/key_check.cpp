/*
 * Walks a key's tree from the root down, one level at a time, and gathers contradictions as text
 * instead of stopping at the first. checkKeyTree judges the header, gives up early only when the
 * root number is out of range, and then feeds each level's children back in as the members of the
 * next. The nodes read and the set of nodes reached last for the whole walk. The leaf entries
 * collected on the way are held against the header's count and ends once the walk is over.
 */
#include "files/key_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "files/file_io.h"

namespace cantidex::files {

namespace {

struct Checker {
    KeyState& key;
    KeyCheck result;
    std::map<std::uint32_t, KeyNode> nodes;

    void problem(std::string text) { result.problems.push_back(std::move(text)); }

    // Reads a node at its first use and gives null once a problem is noted. A rejected node is not
    // kept, so it can be reported for its parent and again on its own level. The caller may hold
    // one node while it asks for others, since inserting into a std::map moves no element.
    const KeyNode* node(std::uint32_t number) {
        if (const auto it = nodes.find(number); it != nodes.end()) return &it->second;
        if (number == 0 || number > key.header.nodes) {
            problem("node " + std::to_string(number) + " is out of range");
            return nullptr;
        }
        KeyNode read;
        // The root is checked as held in memory; checkKeyTree compares that copy with the file.
        if (number == key.header.root) {
            read = key.rootBuffer;
        } else if (readAt(key.handle, keyNodePosition(number), read.bytes) < keyNodeSize) {
            problem("node " + std::to_string(number) + " is cut short");
            return nullptr;
        }
        // The capacity of the entry size, not the header's, which may be
        // damaged and is reported on its own.
        if (read.count() > maxEntriesFor(key.entrySize())) {
            problem("node " + std::to_string(number) + " holds more entries than a node can");
            return nullptr;
        }
        const std::size_t used = keyNodePrefixSize + std::size_t{read.count()} * key.entrySize();
        if (!std::all_of(read.bytes.begin() + static_cast<std::ptrdiff_t>(used), read.bytes.end(),
                         [](std::uint8_t b) { return b == 0; }))
            problem("node " + std::to_string(number) + " has bytes after its last entry");
        return &nodes.emplace(number, read).first->second;
    }

    // Checks one level, left to right; returns the next level's nodes.
    std::vector<std::uint32_t> level(const std::vector<std::uint32_t>& members, bool leaves, std::set<std::uint32_t>& seen) {
        const std::size_t size = key.entrySize();
        std::vector<std::uint32_t> children;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::uint32_t number = members[i];
            const std::string name = "node " + std::to_string(number);
            // A second arrival is reported and then skipped, so that no node gives its entries or
            // children twice.
            if (!seen.insert(number).second) {
                problem(name + " is reached twice");
                continue;
            }
            const KeyNode* n = node(number);
            if (n == nullptr) continue;
            // The members run across all parents of the level above, so the links are checked from
            // one parent's children to the next. With members 4, 7, 9, node 7 must name 4 and 9,
            // node 4 has previous 0 and node 9 has next 0.
            const std::uint32_t expectedPrevious = i == 0 ? 0 : members[i - 1];
            const std::uint32_t expectedNext = i + 1 == members.size() ? 0 : members[i + 1];
            if (n->previous() != expectedPrevious) problem(name + ": previous is " + std::to_string(n->previous()) + ", not " + std::to_string(expectedPrevious));
            if (n->next() != expectedNext) problem(name + ": next is " + std::to_string(n->next()) + ", not " + std::to_string(expectedNext));
            if (n->count() == 0 && !(number == key.header.root && key.header.entries == 0)) problem(name + " is empty but linked");
            for (std::uint8_t e = 0; e < n->count(); ++e) {
                const auto value = n->keyValue(e, size);
                if (leaves) {
                    LeafEntry entry{{value.begin(), value.end()}, n->pointer(e, size)};
                    // The last entry may come from the leaf before, which checks the order across
                    // leaves too. Equal values pass while their record numbers rise; the same
                    // value with the same record does not.
                    if (!result.entries.empty()) {
                        const LeafEntry& last = result.entries.back();
                        if (compareEntries(last.value, last.record, entry.value, entry.record) >= 0)
                            problem(name + ": entry " + std::to_string(e) + " is out of order");
                    }
                    result.entries.push_back(std::move(entry));
                    continue;
                }
                const std::uint32_t child = n->pointer(e, size);
                children.push_back(child);
                const KeyNode* c = node(child);
                if (c == nullptr) continue;
                if (c->parent() != number) problem("node " + std::to_string(child) + ": parent is " + std::to_string(c->parent()) + ", not " + std::to_string(number));
                // The count is tested first because an empty child has no last entry to compare. A
                // separator above the child's highest value is allowed.
                if (c->count() > 0 && compareKeyValues(value, c->keyValue(c->count() - 1u, size)) < 0)
                    problem(name + ": separator " + std::to_string(e) + " is below its child's highest value");
                // Equal neighbours pass, as one value may run over several children.
                if (e > 0 && compareKeyValues(n->keyValue(e - 1u, size), value) > 0)
                    problem(name + ": separators out of order");
            }
        }
        return children;
    }
};

}  // namespace

KeyCheck checkKeyTree(KeyState& key) {
    Checker checker{key, {}, {}};
    for (auto& problem : keyHeaderContradictions(headerAsWritten(key), fileLength(key.handle))) checker.problem(std::move(problem));
    if (key.header.root == 0 || key.header.root > key.header.nodes) {
        checker.problem("root " + std::to_string(key.header.root) + " is out of range");
        return checker.result;
    }
    KeyNode onDisk;
    if (readAt(key.handle, keyNodePosition(key.header.root), onDisk.bytes) < keyNodeSize || onDisk.bytes != key.rootBuffer.bytes)
        checker.problem("the root held in memory differs from the file");
    if (key.rootBuffer.parent() != 0) checker.problem("the root has a parent");
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> members{key.header.root};
    std::uint32_t lastMember = key.header.root;
    // The level whose number equals the depth is read as leaves: with a depth of 3, levels 1 and 2
    // give children and level 3 gives entries. The last member of the deepest level reached must
    // be the header's last leaf.
    for (std::uint16_t level = 1; level <= key.header.depth && !members.empty(); ++level) {
        lastMember = members.back();
        members = checker.level(members, level == key.header.depth, seen);
    }
    if (!members.empty()) checker.problem("the tree is deeper than its depth");
    auto& result = checker.result;
    if (result.entries.size() != key.header.entries)
        checker.problem("the leaves hold " + std::to_string(result.entries.size()) + " entries, the header says " + std::to_string(key.header.entries));
    if (lastMember != key.header.lastLeaf) checker.problem("the last leaf is " + std::to_string(lastMember) + ", the header says " + std::to_string(key.header.lastLeaf));
    // A tree without entries must have 0 for both ends in its header.
    const std::uint32_t first = result.entries.empty() ? 0 : result.entries.front().record;
    const std::uint32_t last = result.entries.empty() ? 0 : result.entries.back().record;
    if (first != key.header.firstRecord) checker.problem("the first record is " + std::to_string(first) + ", the header says " + std::to_string(key.header.firstRecord));
    if (last != key.header.lastRecord) checker.problem("the last record is " + std::to_string(last) + ", the header says " + std::to_string(key.header.lastRecord));
    return result;
}

}  // namespace cantidex::files
