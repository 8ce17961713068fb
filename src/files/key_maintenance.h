#pragma once
// Keeping a key tree in step with the records: the duplicate test, the
// insertion of an entry with its node moves and splits, and the removal of
// an entry with its emptied nodes and the collapse of the root. Both keep
// the file's key-order reading position valid.

#include <cstdint>
#include <span>

#include "files/key_search.h"

namespace cantidex::files {

// Whether an entry with exactly this key value exists (record numbers
// ignored). Leaves the leaf where an unsuccessful search ended as the hint
// leaf, where the insertion that follows may start.
bool HASKEY(KeyState& key, std::span<const std::uint8_t> value);

// Where the entry (record, value) goes: greater means before the answer's
// entry, past the end after the last entry.
KeySearchResult INSERTPOS(KeyState& key, std::span<const std::uint8_t> value, std::uint32_t record);

// Inserts the entry of the record buffer under the record number: 0, or 37
// when the key file is not open. A record whose value is blank gets no entry
// unless the key keeps blank entries.
std::uint16_t ADDKEY(FileControlBlock& file, std::uint8_t keyIndex, std::uint32_t record);

// Removes the entry (record, value): 0, or 1019 when an emptied node has no
// entry in its parent. An entry that is not there ends the program.
std::uint16_t DELETEKEY(FileControlBlock& file, std::uint8_t keyIndex, std::uint32_t record,
                        std::span<const std::uint8_t> value);

// The next, previous and parent fields of a node, written in place without
// reading the node; the root buffer and the file's leaf copy follow.
void SETNEXT(FileControlBlock& file, KeyState& key, std::uint32_t node, std::uint32_t value);
void SETPREV(FileControlBlock& file, KeyState& key, std::uint32_t node, std::uint32_t value);
void SETPARENT(FileControlBlock& file, KeyState& key, std::uint32_t node, std::uint32_t value);

// A key whose nodes hold a single entry cannot grow a second level: it
// takes one entry only.
bool hasRoomForAnother(const KeyState& key);

// Whether the node holds the maximum number of entries (only its count byte
// is read).
bool NODEFULL(KeyState& key, std::uint32_t node);

}  // namespace cantidex::files
