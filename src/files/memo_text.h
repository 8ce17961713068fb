#pragma once
// The memo text of a record: the declared memo field, stored without its
// trailing blanks in a chain of memo blocks from the record's link.

#include <cstdint>
#include <span>

#include "files/data_file.h"

namespace cantidex::files {

// CRC-16/ARC, the checksum by which a rewrite sees that the text is unchanged.
std::uint16_t memoChecksumOf(std::span<const std::uint8_t> bytes);

// Fills the memo field from the chain of currentPrefix (blank for a deleted
// record or a link of 0) and remembers its checksum.
void readMemoText(FileControlBlock& file);

// Stores the field as a new chain and sets the link of currentPrefix (0 for
// an empty text).
void writeMemoText(FileControlBlock& file);

// Stores a changed field over the chain of currentPrefix: nothing when its
// checksum is the one remembered, else the blocks are overwritten in order,
// new ones appended at the end and the ones left over freed.
void rewriteMemoText(FileControlBlock& file);

// Joins the chain to the free chain.
void freeMemoText(FileControlBlock& file, std::uint32_t firstBlock);

}  // namespace cantidex::files
