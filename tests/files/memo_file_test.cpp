#include "files/memo_file.h"

#include <gtest/gtest.h>

#include "files/errors.h"
#include "files/open_files.h"
#include "platform/dos_files.h"
#include "platform/program_exit.h"
#include "support/clean_state.h"
#include "support/scratch_folder.h"

namespace cantidex::files {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

class MemoFileTest : public cantidex::testing::CleanStateTest {
protected:
    cantidex::testing::ScratchFolder folder;
    FileControlBlock file;
    std::string path = folder.file("NOTES.MEM");

    void SetUp() override {
        CleanStateTest::SetUp();
        file.header.attributes = attrMemo;
        const auto handle = platform::dosCreate(path);
        ASSERT_TRUE(handle);
        file.memoHandle = *handle;
        ASSERT_TRUE(registerOpenFile(file.memoHandle, path, &file, OpenFileKind::memo));
        writeMemoHeader(file);
    }

    void TearDown() override {
        unregisterOpenFile(file.memoHandle);
        platform::dosClose(file.memoHandle);
        CleanStateTest::TearDown();
    }

    MemoBlock blockOf(char fill, std::uint32_t next) {
        MemoBlock block;
        block.next = next;
        block.text.fill(static_cast<std::uint8_t>(fill));
        return block;
    }
};

TEST_F(MemoFileTest, HeaderHasTheSignatureAndFreeHead) {
    file.memoFreeHead = 0x01020304;
    writeMemoHeader(file);
    EXPECT_EQ(readWholeFile(path), std::string("M3\x04\x03\x02\x01", 6));
    file.memoFreeHead = 0;
    // Read back as stored, though refused: the file has no such block.
    EXPECT_FALSE(readMemoHeader(file));
    EXPECT_EQ(file.memoFreeHead, 0x01020304u);
}

TEST_F(MemoFileTest, ShortOrUnsignedHeaderIsRefused) {
    writeWholeFile(path, "M3\x01");
    EXPECT_FALSE(readMemoHeader(file));
    writeWholeFile(path, std::string("X3\0\0\0\0", 6));
    EXPECT_FALSE(readMemoHeader(file));
}

TEST_F(MemoFileTest, NewBlocksAppendAfterExtendingToWholeBlocks) {
    const TakenBlock first = takeMemoBlock(file);
    EXPECT_EQ(first.number, 1u);
    EXPECT_FALSE(first.fromFreeChain);
    writeMemoBlock(file, first.number, blockOf('A', 0));
    EXPECT_EQ(readWholeFile(path).size(), 6u + 256);

    // A file that ends inside a block is first padded with zeros.
    writeWholeFile(path, readWholeFile(path) + "partial");
    const TakenBlock second = takeMemoBlock(file);
    EXPECT_EQ(second.number, 3u);
    const std::string padded = readWholeFile(path);
    EXPECT_EQ(padded.size(), 6u + 2 * 256);
    EXPECT_EQ(padded.substr(6 + 256, 7), "partial");
    EXPECT_EQ(padded.back(), '\0');
}

TEST_F(MemoFileTest, FreedChainJoinsTheFreeListInReverseAndIsTakenFirst) {
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('A', 2));
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('B', 0));
    freeMemoChain(file, 1);
    EXPECT_EQ(file.memoFreeHead, 2u);
    EXPECT_EQ(readMemoBlock(file, 2).next, 1u);
    EXPECT_EQ(readMemoBlock(file, 1).next, 0u);
    EXPECT_EQ(readWholeFile(path).substr(0, 6), std::string("M3\x02\0\0\0", 6));

    const TakenBlock reused = takeMemoBlock(file);
    EXPECT_EQ(reused.number, 2u);
    EXPECT_TRUE(reused.fromFreeChain);
    EXPECT_EQ(file.memoFreeHead, 1u);
}

TEST_F(MemoFileTest, EncryptedTextIsScrambledButTheChainIsNot) {
    file.header.attributes = attrMemo | attrOwner | attrEncrypt;
    file.scrambleKey = 0x2222;
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('A', 7));
    const std::string onDisk = readWholeFile(path);
    EXPECT_EQ(onDisk.substr(6, 4), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(onDisk[10], 'A' ^ 0x22);
    EXPECT_EQ(readMemoBlock(file, 1).text[0], 'A');
}

TEST_F(MemoFileTest, DamagedChainsEndTheProgramWithInvalidMemoFile) {
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('A', 1));  // points at itself
    FatalReport seen;
    setFatalHook([&seen](const FatalReport& report) { seen = report; });
    EXPECT_THROW(freeMemoChain(file, 1), platform::ProgramExit);
    EXPECT_EQ(seen.lines[1], path);
    EXPECT_EQ(seen.lines[2], "ERROR CODE:60 INVALID MEMO FILE");
    EXPECT_THROW(readMemoBlock(file, 5), platform::ProgramExit);  // beyond the end
    EXPECT_EQ(seen.lines[2], "ERROR CODE:60 INVALID MEMO FILE");
}

TEST_F(MemoFileTest, AChainIsMeasuredWithinTheFileAndALoopIsNoLength) {
    // Blocks 1 -> 2 -> 3 -> 0, and a fourth block cut short.
    for (const std::uint32_t next : {2u, 3u, 0u}) writeMemoBlock(file, takeMemoBlock(file).number, blockOf('A', next));
    EXPECT_EQ(memoChainLength(file, 1), 3u);
    EXPECT_EQ(memoChainLength(file, 3), 1u);
    EXPECT_EQ(memoChainLength(file, 0), 0u);
    writeMemoBlock(file, 3, blockOf('A', 1));  // 1 -> 2 -> 3 -> 1
    EXPECT_FALSE(memoChainLength(file, 1));
    writeMemoBlock(file, 3, blockOf('A', 3));  // 3 -> 3
    EXPECT_FALSE(memoChainLength(file, 2));
    writeMemoBlock(file, 3, blockOf('A', 4));  // beyond the last block
    EXPECT_FALSE(memoChainLength(file, 1));
    std::string bytes = readWholeFile(path) + std::string(100, '\0');
    writeWholeFile(path, bytes);  // block 4 is there only in part
    EXPECT_FALSE(memoChainLength(file, 1));
}

TEST_F(MemoFileTest, AFreeChainThatLoopsOrLeavesTheFileIsRefusedAtTheHeader) {
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('A', 2));
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('B', 1));
    for (const std::uint32_t head : {1u, 2u, 3u}) {
        file.memoFreeHead = head;
        writeMemoHeader(file);
        EXPECT_FALSE(readMemoHeader(file)) << head;
    }
    EXPECT_EQ(file.memoFreeHead, 3u);  // read as it stands, though refused
    writeMemoBlock(file, 2, blockOf('B', 0));
    file.memoFreeHead = 1;  // 1 -> 2 -> end
    writeMemoHeader(file);
    file.memoFreeHead = 0;
    EXPECT_TRUE(readMemoHeader(file));
    EXPECT_EQ(file.memoFreeHead, 1u);
}

TEST_F(MemoFileTest, FreeingAChainThatLoopsWritesNothing) {
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('A', 2));
    writeMemoBlock(file, takeMemoBlock(file).number, blockOf('B', 1));
    const std::string before = readWholeFile(path);
    FatalReport seen;
    setFatalHook([&seen](const FatalReport& report) { seen = report; });
    EXPECT_THROW(freeMemoChain(file, 1), platform::ProgramExit);
    EXPECT_EQ(seen.lines[2], "ERROR CODE:60 INVALID MEMO FILE");
    EXPECT_EQ(readWholeFile(path), before);
    EXPECT_EQ(file.memoFreeHead, 0u);
}

}  // namespace
}  // namespace cantidex::files
