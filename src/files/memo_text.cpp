#include "files/memo_text.h"

#include <algorithm>
#include <vector>

#include "files/errors.h"
#include "files/memo_file.h"
#include "files/open_files.h"

namespace cantidex::files {

namespace {

// The text to store: the field without its trailing blanks.
std::span<const std::uint8_t> storedText(const FileControlBlock& file) {
    std::span<const std::uint8_t> text = file.memoField;
    while (!text.empty() && text.back() == ' ') text = text.first(text.size() - 1);
    return text;
}

MemoBlock blockOf(std::span<const std::uint8_t> text, std::size_t blockIndex) {
    MemoBlock block;
    const std::size_t from = blockIndex * memoTextSize;
    const std::size_t length = std::min(memoTextSize, text.size() - from);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), length, block.text.begin());
    return block;
}

std::size_t blocksFor(std::span<const std::uint8_t> text) { return (text.size() + memoTextSize - 1) / memoTextSize; }

[[noreturn]] void damagedMemo(const FileControlBlock& file) {
    raiseFatal(nameOfOpenFile(file.memoHandle, {}), errInvalidMemoFile);
}

// Writes the blocks from blockIndex on as a new chain, each block taken as
// the way says; returns the first block's number (0 when nothing is left).
template <typename Take>
std::uint32_t writeNewChain(FileControlBlock& file, std::span<const std::uint8_t> text, std::size_t blockIndex, Take take) {
    std::uint32_t first = 0;
    std::uint32_t previous = 0;
    MemoBlock previousBlock;
    for (std::size_t i = blockIndex; i < blocksFor(text); ++i) {
        const std::uint32_t number = take();
        MemoBlock block = blockOf(text, i);
        writeMemoBlock(file, number, block);  // written at once, so the next block taken at the end is a new one
        if (previous != 0) {
            previousBlock.next = number;
            writeMemoBlock(file, previous, previousBlock);
        } else {
            first = number;
        }
        previous = number;
        previousBlock = block;
    }
    return first;
}

void finish(FileControlBlock& file) {
    file.memoChecksum = memoChecksumOf(file.memoField);
    commitMemo(file);
}

}  // namespace

std::uint16_t memoChecksumOf(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (const auto byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void readMemoText(FileControlBlock& file) {
    std::fill(file.memoField.begin(), file.memoField.end(), std::uint8_t{' '});
    if ((file.currentPrefix.status & recDeleted) == 0 && file.currentPrefix.link != 0) {
        std::uint32_t number = file.currentPrefix.link;
        std::size_t at = 0;
        std::size_t walked = 0;
        const std::size_t limit = file.memoField.size() / memoTextSize + 1;
        while (number != 0 && at < file.memoField.size()) {
            if (++walked > limit) damagedMemo(file);
            MemoBlock block = readMemoBlock(file, number);
            // Zero bytes at the end of the block read back as blanks.
            for (auto it = block.text.rbegin(); it != block.text.rend() && *it == 0; ++it) *it = ' ';
            const std::size_t length = std::min(memoTextSize, file.memoField.size() - at);
            std::copy_n(block.text.begin(), length, file.memoField.begin() + static_cast<std::ptrdiff_t>(at));
            at += length;
            number = block.next;
        }
    }
    file.memoChecksum = memoChecksumOf(file.memoField);
}

void writeMemoText(FileControlBlock& file) {
    const auto text = storedText(file);
    bool usedFreeChain = false;
    file.currentPrefix.link = writeNewChain(file, text, 0, [&] {
        const TakenBlock taken = takeMemoBlock(file);
        usedFreeChain = usedFreeChain || taken.fromFreeChain;
        return taken.number;
    });
    if (usedFreeChain) writeMemoHeader(file);
    finish(file);
}

void rewriteMemoText(FileControlBlock& file) {
    if (memoChecksumOf(file.memoField) == file.memoChecksum) return;
    const auto text = storedText(file);
    if (text.empty()) {
        if (file.currentPrefix.link != 0) freeMemoChain(file, file.currentPrefix.link);
        file.currentPrefix.link = 0;
        finish(file);
        return;
    }
    if (file.currentPrefix.link == 0) {
        writeMemoText(file);
        return;
    }
    const std::size_t needed = blocksFor(text);
    std::uint32_t number = file.currentPrefix.link;
    // The old chain is overwritten block by block along its own links: one
    // that came round to a block written already would overwrite the text
    // just stored, so a chain that loops is refused before anything is written.
    if (!memoChainLength(file, number)) damagedMemo(file);
    for (std::size_t i = 0;; ++i) {
        const MemoBlock old = readMemoBlock(file, number);
        MemoBlock block = blockOf(text, i);
        if (i + 1 == needed) {
            // The text ends here: the rest of the old chain is freed.
            block.next = 0;
            writeMemoBlock(file, number, block);
            if (old.next != 0) freeMemoChain(file, old.next);
            break;
        }
        if (old.next != 0) {
            block.next = old.next;
            writeMemoBlock(file, number, block);
            number = old.next;
            continue;
        }
        // The old chain is used up: the rest goes into new blocks at the end.
        writeMemoBlock(file, number, block);
        block.next = writeNewChain(file, text, i + 1, [&] { return appendMemoBlock(file); });
        writeMemoBlock(file, number, block);
        break;
    }
    finish(file);
}

void freeMemoText(FileControlBlock& file, std::uint32_t firstBlock) {
    if (firstBlock != 0) freeMemoChain(file, firstBlock);
    commitMemo(file);
}

}  // namespace cantidex::files
