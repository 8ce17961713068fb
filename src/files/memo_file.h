#pragma once
// The memo file beside a data file with a memo field: a 6-byte header and
// 256-byte blocks chained by their first long. Free blocks form a chain of
// their own from the header.

#include <array>
#include <cstdint>
#include <optional>

#include "files/data_file.h"

namespace cantidex::files {

inline constexpr std::size_t memoHeaderSize = 6;
inline constexpr std::size_t memoBlockSize = 256;
inline constexpr std::size_t memoTextSize = 252;

struct MemoBlock {
    std::uint32_t next = 0;  // the following block of the same text, 0 for the last
    std::array<std::uint8_t, memoTextSize> text{};
};

// File offset of memo block n (n from 1).
std::uint64_t memoBlockPosition(std::uint32_t blockNumber);

// Reads the memo header into memoFreeHead; false when it is short, lacks
// the signature, or heads a free chain that leaves the file or runs in a
// circle (the caller reports 60).
bool readMemoHeader(FileControlBlock& file);

// The number of blocks in the chain from a block, walked without changing
// anything; none when a link leaves the file's whole blocks or the chain
// holds more blocks than the file (it runs in a circle).
std::optional<std::uint64_t> memoChainLength(FileControlBlock& file, std::uint32_t firstBlock);
void writeMemoHeader(FileControlBlock& file);

// Whole blocks; text is scrambled on disk when the file is encrypted. A
// block that cannot be read in full ends the program with the DOS failure
// report naming the memo file.
MemoBlock readMemoBlock(FileControlBlock& file, std::uint32_t blockNumber);
void writeMemoBlock(FileControlBlock& file, std::uint32_t blockNumber, const MemoBlock& block);

// A block for new text: the head of the free chain, or else a new block at
// the end, after the file is first extended with zeros to whole blocks. The
// caller writes the block, and the header when the free chain was used.
struct TakenBlock {
    std::uint32_t number = 0;
    bool fromFreeChain = false;
};
TakenBlock takeMemoBlock(FileControlBlock& file);

// A new block at the end of the file, never one of the free chain.
std::uint32_t appendMemoBlock(FileControlBlock& file);

// Joins a chain of blocks to the free chain (in reverse order) and rewrites
// the memo header. A chain that leaves the file or runs in a circle ends the
// program with 60 before anything is written.
void freeMemoChain(FileControlBlock& file, std::uint32_t firstBlock);

// Forces the memo file to the disk (memo files are not journalled).
void commitMemo(FileControlBlock& file);

}  // namespace cantidex::files
