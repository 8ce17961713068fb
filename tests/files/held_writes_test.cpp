// Writes held in memory and laid over what is read: merged, they read as the
// writes made one after the other do.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "files/file_io.h"

namespace cantidex::files {
namespace {

HeldWrite writeOf(std::uint64_t offset, std::size_t length, std::uint8_t byte) {
    return {offset, std::vector<std::uint8_t>(length, byte)};
}

// What a read of [offset, offset + length) gives over a file of `got` bytes
// of 0xEE, through the writes in their order, and through them merged.
struct BothReads {
    std::vector<std::uint8_t> inOrder, merged;
    std::size_t inOrderGot = 0, mergedGot = 0;
};

BothReads readBoth(const std::vector<HeldWrite>& writes, const std::vector<HeldWrite>& merged, std::uint64_t offset,
                   std::size_t length, std::size_t got) {
    BothReads reads{std::vector<std::uint8_t>(length, 0xEE), std::vector<std::uint8_t>(length, 0xEE)};
    std::fill(reads.inOrder.begin() + static_cast<std::ptrdiff_t>(got), reads.inOrder.end(), 0);
    std::fill(reads.merged.begin() + static_cast<std::ptrdiff_t>(got), reads.merged.end(), 0);
    reads.inOrderGot = layWritesOver(writes, offset, reads.inOrder, got);
    reads.mergedGot = layMergedWritesOver(merged, offset, reads.merged, got);
    return reads;
}

void expectMerged(const std::vector<HeldWrite>& merged) {
    for (std::size_t i = 1; i < merged.size(); ++i)
        EXPECT_LE(merged[i - 1].offset + merged[i - 1].bytes.size(), merged[i].offset) << "piece " << i;
}

TEST(HeldWritesTest, MergedWritesReadAsTheWritesInTheirOrder) {
    // A slot written twice, a header over and over, a prefix inside a slot,
    // a write across two others, one that only touches another's end.
    const std::vector<HeldWrite> writes{writeOf(461, 655, 1), writeOf(0, 85, 2),   writeOf(1116, 655, 3), writeOf(0, 85, 4),
                                        writeOf(461, 5, 5),   writeOf(461, 655, 6), writeOf(1000, 300, 7), writeOf(1771, 10, 8),
                                        writeOf(85, 376, 9),  writeOf(1116, 5, 10)};
    std::vector<HeldWrite> merged;
    for (const HeldWrite& write : writes) layWriteInto(merged, write);
    expectMerged(merged);
    for (const std::uint64_t offset : {0u, 80u, 461u, 462u, 1000u, 1115u, 1770u, 1790u})
        for (const std::size_t length : {1u, 5u, 85u, 655u, 2000u})
            for (const std::size_t got : {std::size_t{0}, length / 2, length}) {
                const BothReads reads = readBoth(writes, merged, offset, length, got);
                EXPECT_EQ(reads.mergedGot, reads.inOrderGot) << offset << " " << length << " " << got;
                EXPECT_EQ(reads.merged, reads.inOrder) << offset << " " << length << " " << got;
            }
}

TEST(HeldWritesTest, ManyWritesAtRandomMergeToWhatTheyMakeInOrder) {
    std::mt19937 random(11);
    std::vector<HeldWrite> writes, merged;
    for (int i = 0; i < 400; ++i) {
        const HeldWrite write = writeOf(random() % 4000, random() % 300, static_cast<std::uint8_t>(i));
        writes.push_back(write);
        layWriteInto(merged, write);
    }
    expectMerged(merged);
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t offset = random() % 4500;
        const std::size_t length = 1 + random() % 700;
        const BothReads reads = readBoth(writes, merged, offset, length, random() % (length + 1));
        ASSERT_EQ(reads.mergedGot, reads.inOrderGot) << offset << " " << length;
        ASSERT_EQ(reads.merged, reads.inOrder) << offset << " " << length;
    }
}

}  // namespace
}  // namespace cantidex::files
