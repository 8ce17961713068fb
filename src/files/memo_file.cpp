#include "files/memo_file.h"

#include <vector>

#include "files/errors.h"
#include "files/file_io.h"
#include "files/little_endian.h"
#include "files/open_files.h"
#include "files/scramble.h"

namespace cantidex::files {

namespace {

std::string memoFilePath(const FileControlBlock& file) { return nameOfOpenFile(file.memoHandle, {}); }

// Rounds up, so a last block cut short counts: a length of 300 gives (294 + 255) / 256 = 2.
std::uint64_t blocksInFile(FileControlBlock& file) {
    const std::uint64_t length = fileLength(file.memoHandle);
    return length < memoHeaderSize ? 0 : (length - memoHeaderSize + memoBlockSize - 1) / memoBlockSize;
}

// Blocks that can be read in full; a last block cut short is not one.
std::uint64_t wholeBlocksInFile(FileControlBlock& file) {
    const std::uint64_t length = fileLength(file.memoHandle);
    return length < memoHeaderSize ? 0 : (length - memoHeaderSize) / memoBlockSize;
}

[[noreturn]] void damagedMemo(const FileControlBlock& file) { raiseFatal(memoFilePath(file), errInvalidMemoFile); }

}  // namespace

// Block 1 lies at 6 and block 2 at 262. Number 0 marks the end of a chain and must not be passed:
// the subtraction would wrap round.
std::uint64_t memoBlockPosition(std::uint32_t blockNumber) {
    return memoHeaderSize + std::uint64_t{blockNumber - 1} * memoBlockSize;
}

bool readMemoHeader(FileControlBlock& file) {
    std::array<std::uint8_t, memoHeaderSize> bytes{};
    if (readAt(file.memoHandle, 0, bytes) < memoHeaderSize || bytes[0] != 'M' || bytes[1] != '3') return false;
    file.memoFreeHead = getU32(bytes, 2);
    // New texts take their blocks from the free chain one at a time, trusting
    // its links: a chain that loops would hand out blocks in use.
    return memoChainLength(file, file.memoFreeHead).has_value();
}

std::optional<std::uint64_t> memoChainLength(FileControlBlock& file, std::uint32_t firstBlock) {
    const std::uint64_t blocks = wholeBlocksInFile(file);
    std::uint64_t length = 0;
    for (std::uint32_t block = firstBlock; block != 0; ++length) {
        // A chain can visit each block once at most. With 3 blocks in the file, a fourth non-zero
        // link must therefore repeat one. An empty chain never gets here and counts 0.
        if (block > blocks || length == blocks) return std::nullopt;
        std::array<std::uint8_t, 4> next{};
        readAt(file.memoHandle, memoBlockPosition(block), next);
        block = getU32(next, 0);
    }
    return length;
}

void writeMemoHeader(FileControlBlock& file) {
    std::array<std::uint8_t, memoHeaderSize> bytes{'M', '3'};
    putU32(bytes, 2, file.memoFreeHead);
    writeAt(file.memoHandle, 0, bytes);
}

MemoBlock readMemoBlock(FileControlBlock& file, std::uint32_t blockNumber) {
    std::array<std::uint8_t, memoBlockSize> bytes{};
    if (readAt(file.memoHandle, memoBlockPosition(blockNumber), bytes) < memoBlockSize) {
        // The read itself succeeded, so there is no DOS error to report: the
        // memo file is damaged.
        damagedMemo(file);
    }
    MemoBlock block;
    block.next = getU32(bytes, 0);
    std::copy(bytes.begin() + 4, bytes.end(), block.text.begin());
    // The link stays outside the scrambling, so memoChainLength can follow chains without the key.
    if ((file.header.attributes & attrEncrypt) != 0) scramble(block.text, file.scrambleKey);
    return block;
}

void writeMemoBlock(FileControlBlock& file, std::uint32_t blockNumber, const MemoBlock& block) {
    std::array<std::uint8_t, memoBlockSize> bytes{};
    putU32(bytes, 0, block.next);
    std::copy(block.text.begin(), block.text.end(), bytes.begin() + 4);
    if ((file.header.attributes & attrEncrypt) != 0) scramble(std::span(bytes).subspan(4), file.scrambleKey);
    writeAt(file.memoHandle, memoBlockPosition(blockNumber), bytes);
}

TakenBlock takeMemoBlock(FileControlBlock& file) {
    if (file.memoFreeHead != 0) {
        const std::uint32_t number = file.memoFreeHead;
        file.memoFreeHead = readMemoBlock(file, number).next;
        return {number, true};
    }
    return {appendMemoBlock(file), false};
}

// Reserves nothing: until the caller writes the block, a second call returns the same number. For
// a length of 300, 218 zeros fill block 2 up to 518, where block 3 then begins.
std::uint32_t appendMemoBlock(FileControlBlock& file) {
    const std::uint64_t length = fileLength(file.memoHandle);
    const std::uint64_t wholeBlocks = blocksInFile(file);
    const std::uint64_t alignedLength = memoHeaderSize + wholeBlocks * memoBlockSize;
    if (alignedLength > length) {
        const std::vector<std::uint8_t> zeros(alignedLength - length, 0);
        writeAt(file.memoHandle, length, zeros);
    }
    return static_cast<std::uint32_t>(wholeBlocks + 1);
}

void freeMemoChain(FileControlBlock& file, std::uint32_t firstBlock) {
    // Measured first: freeing relinks each block as it goes, so a chain
    // found to loop half-way would leave the free chain tangled.
    if (!memoChainLength(file, firstBlock)) damagedMemo(file);
    std::uint32_t block = firstBlock;
    while (block != 0) {
        MemoBlock contents = readMemoBlock(file, block);
        // Kept before the link is overwritten. With a free head of 9, freeing 4 -> 7 gives 7 -> 4
        // -> 9.
        const std::uint32_t following = contents.next;
        contents.next = file.memoFreeHead;
        writeMemoBlock(file, block, contents);
        file.memoFreeHead = block;
        block = following;
    }
    writeMemoHeader(file);
}

void commitMemo(FileControlBlock& file) {
    if (!platform::dosCommit(file.memoHandle))
        raiseDosFailure(file.memoHandle);
}

}  // namespace cantidex::files
