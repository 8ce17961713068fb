#pragma once
// Checks the tree of an open key against the rules every change keeps:
// levels linked both ways, parents right, separators at least the highest
// value below them, leaves in entry order, and the header's counts and ends.

#include <cstdint>
#include <string>
#include <vector>

#include "files/key_file.h"

namespace cantidex::files {

struct LeafEntry {
    std::vector<std::uint8_t> value;
    std::uint32_t record = 0;
};

struct KeyCheck {
    std::vector<std::string> problems;
    std::vector<LeafEntry> entries;  // the leaves' entries in order
};

// Checks the header copy against itself and the key file's length, then
// reads every node reachable from the root; reports instead of stopping on
// a damaged header or node. Nothing is read past a node's 512 bytes,
// whatever the header says a node holds.
KeyCheck checkKeyTree(KeyState& key);

}  // namespace cantidex::files
