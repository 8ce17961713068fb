/*
 * Checks the data file layer from the bytes up: scrambling, the coding of the header, then slots
 * written and read in a real file. The file tests share one control block from the fixture; its
 * header in memory says which slots exist and where the deleted chain begins, and the tests set
 * those values by hand to stage a state. To write a record, a test fills the buffer and the
 * current prefix first and then calls writeRecord, where slot 0 asks for a free slot. Damage and
 * failed writes must end the program, which a test sees as an exception and a report.
 */
#include "files/data_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "files/data_file_fixture.h"
#include "files/errors.h"
#include "files/little_endian.h"
#include "files/scramble.h"
#include "platform/clock.h"
#include "platform/fault_plan.h"
#include "platform/program_exit.h"
#include "support/fatal_report.h"

namespace cantidex::files {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

// A small declaration of two string fields and one key, for layout tests.
FileDeclaration smallDeclaration(std::uint16_t attributes) {
    // The fields fill the record exactly, 8 + 4 = 12 bytes, and the key covers the 8 bytes of the
    // name. Callers vary only the attributes, so the layout numbers hold for each file made from
    // this.
    FileDeclaration declaration;
    declaration.fileName = "SMALL.DAT";
    declaration.attributes = attributes;
    declaration.recordName = "ITEM";
    declaration.prefix = "SML";
    declaration.recordLength = 12;
    declaration.ownerName = "CHURCH LIBRARY";
    declaration.fields = {{fieldTypeString, "SML:NAME", 0, 8, {}}, {fieldTypeString, "SML:CODE", 8, 4, {}}};
    declaration.keys = {{"SML:BY_NAME", 0x20, 8, {{fieldTypeString, 1, 0, 8}}}};
    return declaration;
}

// Blanks go in first, so nothing of a longer earlier text remains. The text must fit the record,
// as the copy checks no length.
void fillRecord(std::vector<std::uint8_t>& record, std::string_view text) {
    std::fill(record.begin(), record.end(), std::uint8_t{' '});
    std::copy(text.begin(), text.end(), record.begin());
}

TEST(Scramble, RoundTripsAndLeavesAnOddLastByte) {
    std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
    scramble(bytes, 0x1234);
    // The low byte of the key, 0x34, goes on the first byte of each pair and the high byte, 0x12,
    // on the second. The fifth byte has no partner and stays. As this is an exclusive or, the same
    // call again restores the bytes.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1 ^ 0x34, 2 ^ 0x12, 3 ^ 0x34, 4 ^ 0x12, 5}));
    scramble(bytes, 0x1234);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(Scramble, KeyComesFromTheOwnerNameWithoutTrailingBlanks) {
    EXPECT_EQ(scrambleKeyFrom("AB"), scrambleKeyFrom("AB    "));
    EXPECT_EQ(scrambleKeyFrom("ABC"), scrambleKeyFrom("AB"));  // an odd last character is ignored
    // The letters are taken in pairs, low byte first: "AB" counts as 0x4241 and "BA" as 0x4142, so
    // their order matters.
    EXPECT_NE(scrambleKeyFrom("AB"), scrambleKeyFrom("BA"));
    // Each whole pair is added to the key, and the subtraction removes what both keys have in
    // common. The cast brings the difference back to 16 bits, since it is computed as an int and
    // could be negative if the key had wrapped.
    EXPECT_EQ(static_cast<std::uint16_t>(scrambleKeyFrom("ABCD") - scrambleKeyFrom("")), 0x4241 + 0x4443);
}

TEST(DataFileHeaderCoding, OwnedHeaderIsScrambledAndChecked) {
    DataFileHeader header;
    header.attributes = attrOwner | attrCreate;
    header.keyCount = 1;
    header.recordSlots = 7;
    // Names stand in the header padded with blanks to 12 characters, and decoding gives them back
    // with the padding.
    header.recordName = "ITEM        ";
    header.memoName = std::string(12, ' ');
    header.prefix = "SML";
    header.secondCode = "   ";
    header.changeTime = 123456;
    header.changeDate = 82539;
    const std::uint16_t key = scrambleKeyFrom("CHURCH LIBRARY");
    const auto bytes = encodeDataFileHeader(header, true, key);
    EXPECT_EQ(bytes[0], 'C');
    EXPECT_EQ(bytes[1], '3');
    EXPECT_EQ(getU16(bytes, 2), header.attributes);  // the attributes stay plain
    // The key count, 1, would show here if the byte were plain.
    EXPECT_NE(bytes[4], 1);                            // the rest is scrambled

    DataFileHeader decoded;
    ASSERT_EQ(decodeDataFileHeader(bytes, true, key, decoded), HeaderCheck::valid);
    EXPECT_EQ(decoded.recordSlots, 7u);
    EXPECT_EQ(decoded.recordName, "ITEM        ");
    EXPECT_EQ(decoded.changeDate, 82539u);
    // The signature is not scrambled, so a wrong owner passes that check and is caught by the
    // checksum instead.
    EXPECT_EQ(decodeDataFileHeader(bytes, true, scrambleKeyFrom("SOMEBODY ELSE"), decoded), HeaderCheck::badChecksum);
}

TEST(DataFileHeaderCoding, SignatureAndLockAreChecked) {
    DataFileHeader header;
    auto bytes = encodeDataFileHeader(header, false, 0);
    DataFileHeader decoded;
    ASSERT_EQ(decodeDataFileHeader(bytes, false, 0, decoded), HeaderCheck::valid);
    EXPECT_FALSE(headerIsLocked(decoded));
    // Either mark alone locks the file. This one is set back to 0 before the attribute is tried,
    // so that the second check cannot pass because of the first.
    putU32(bytes, 71, 1);  // a lock mark written by another program
    decodeDataFileHeader(bytes, false, 0, decoded);
    EXPECT_TRUE(headerIsLocked(decoded));
    putU32(bytes, 71, 0);
    putU16(bytes, 2, attrLocked);
    decodeDataFileHeader(bytes, false, 0, decoded);
    EXPECT_TRUE(headerIsLocked(decoded));
    // The lock attribute is still set at this point, yet the result is the bad signature.
    bytes[1] = '2';
    EXPECT_EQ(decodeDataFileHeader(bytes, false, 0, decoded), HeaderCheck::badSignature);
}

TEST_F(DataFileTest, HeaderReadBackEqualsWhatWasWritten) {
    const auto declaration = smallDeclaration(attrCreate | attrReclaim);
    createFile(declaration, "SMALL.DAT");
    // No record is on disk; the counts exist only in the header. They come back as written, so
    // reading the header does not hold them against the length of the file.
    file.header.recordSlots = 3;
    file.header.deletedCount = 1;
    file.header.deletedHead = 2;
    file.header.highestLive = 3;
    file.header.lowestLive = 1;
    writeHeader(file);
    const DataFileHeader header = readHeader(file);
    EXPECT_EQ(header.recordSlots, 3u);
    EXPECT_EQ(header.deletedHead, 2u);
    EXPECT_EQ(header.highestLive, 3u);
    // The stored length is that of a whole slot: 12 bytes of data and 5 of prefix.
    EXPECT_EQ(header.recordLength, 17);
    // This comes to 164: 85 for the header, 27 for each of the two fields, and 19 and 6 for the
    // key and its one part.
    EXPECT_EQ(header.firstRecordOffset, 85u + 2 * 27 + 19 + 6);
    EXPECT_EQ(header.changeTime, file.header.changeTime);
}

TEST_F(DataFileTest, OwnedFileReadWithTheWrongOwnerIsInvalid) {
    const auto declaration = smallDeclaration(attrCreate | attrOwner);
    createFile(declaration, "OWNED.DAT");
    file.scrambleKey = scrambleKeyFrom(declaration.ownerName);
    // The header is written again once the key is set, so that the bytes on disk and the control
    // block agree on it.
    writeHeader(file);
    EXPECT_EQ(readHeader(file).recordName, "ITEM        ");

    // Only the key in memory changes; the header on disk is still the owner's.
    file.scrambleKey = scrambleKeyFrom("A STRANGER");
    FatalReport seen;
    setFatalHook([&seen](const FatalReport& report) { seen = report; });
    EXPECT_THROW(readHeader(file), platform::ProgramExit);
    EXPECT_EQ(seen.lines[1], path);
    EXPECT_EQ(seen.lines[2], "ERROR CODE:36 INVALID DATA FILE");
}

TEST_F(DataFileTest, ShortOrForeignHeaderEndsTheProgramWithThePath) {
    const auto declaration = smallDeclaration(attrCreate);
    createFile(declaration, "SHORT.DAT");
    // The first contents are shorter than the header. The second, at 122 bytes, are long enough
    // but begin with a foreign signature, so both reasons for refusal are met.
    for (const std::string& contents : {std::string(40, 'C'), std::string("XX") + std::string(120, ' ')}) {
        writeWholeFile(path, contents);
        FatalReport seen;
        setFatalHook([&seen](const FatalReport& report) { seen = report; });
        EXPECT_THROW(readHeader(file), platform::ProgramExit);
        EXPECT_EQ(seen.lines[1], path);
        EXPECT_EQ(seen.lines[2], "ERROR CODE:36 INVALID DATA FILE");
        EXPECT_EQ(readWholeFile(path), contents);  // nothing was changed
    }
}

TEST_F(DataFileTest, NewSlotsAppendAndDeletedOnesAreReclaimed) {
    const auto declaration = smallDeclaration(attrCreate | attrReclaim);
    createFile(declaration, "SMALL.DAT");
    for (const char* name : {"ONE", "TWO", "THREE"}) {
        fillRecord(record, name);
        // The prefix is set before each write because writeRecord stores whatever the control
        // block holds, status and link alike.
        file.currentPrefix = {recAdded, 0};
        writeRecord(file, 0);
    }
    EXPECT_EQ(file.header.recordSlots, 3u);
    // Record 2 becomes the head of the deleted chain, as deleting it would make it.
    file.currentPrefix = {recDeleted, 0};
    // A slot number other than 0 writes that very slot, here over the live record 2. Its link of 0
    // marks the end of the chain.
    writeRecord(file, 2);
    file.header.deletedHead = 2;
    file.header.deletedCount = 1;

    fillRecord(record, "FOUR");
    file.currentPrefix = {recAdded, 0};
    // Slot 2 is taken from the chain, and its link becomes the new head. That link is 0, so the
    // chain is now empty, and the next write has to append slot 4.
    EXPECT_EQ(writeRecord(file, 0), 2u);
    EXPECT_EQ(file.header.deletedHead, 0u);
    EXPECT_EQ(file.header.deletedCount, 0u);
    EXPECT_EQ(file.header.recordSlots, 3u);
    EXPECT_EQ(writeRecord(file, 0), 4u);

    const std::string onDisk = readWholeFile(path);
    const auto at = [&](std::uint32_t n) { return onDisk.substr(recordPosition(file, n), 17); };
    // The length is given because the prefix holds zero bytes, at which a plain literal would end:
    // 5 bytes of prefix and 12 of data make 17.
    EXPECT_EQ(at(1), std::string("\x01\0\0\0\0ONE         ", 17));
    EXPECT_EQ(at(2), std::string("\x01\0\0\0\0FOUR        ", 17));
    // Slot 5 would begin at 164 + 4 * 17 = 232, which is where a file of four slots ends.
    EXPECT_EQ(onDisk.size(), recordPosition(file, 5));
}

TEST_F(DataFileTest, AChainHeadThatIsNotDeletedIsNotReused) {
    const auto declaration = smallDeclaration(attrCreate | attrReclaim);
    createFile(declaration, "SMALL.DAT");
    file.currentPrefix = {recAdded, 0};
    writeRecord(file, 0);
    file.header.deletedHead = 1;  // a damaged chain: record 1 is live
    file.header.deletedCount = 1;
    // The number is within the slots, so this is not fatal. The live record is kept, the new one
    // is appended, and the head stays as it was.
    EXPECT_EQ(writeRecord(file, 0), 2u);
    EXPECT_EQ(file.header.deletedHead, 1u);
}

TEST_F(DataFileTest, ADeletedChainThatLeavesTheSlotsEndsTheProgramBeforeAnythingIsWritten) {
    const auto declaration = smallDeclaration(attrCreate | attrReclaim);
    createFile(declaration, "SMALL.DAT");
    struct Case {
        const char* damage;
        std::uint32_t head, count, link;
    } cases[] = {
        {"a head beyond the slots", 3, 1, 0},
        {"a chain longer than the deleted count", 2, 0, 0},
        {"a link beyond the slots", 2, 1, 7},
    };
    // With two slots on disk, head 3 and link 7 both point past the end. In the middle case the
    // head is a real deleted slot, but a count of 0 allows no chain at all.
    for (const auto& c : cases) {
        // Setting the counts to 0 makes the next two writes land on slots 1 and 2 again, so one
        // file serves all the cases.
        file.header.recordSlots = file.header.deletedHead = file.header.deletedCount = 0;
        file.currentPrefix = {recAdded, 0};
        writeRecord(file, 0);
        file.currentPrefix = {recDeleted, c.link};
        // The chain has no head yet, so this appends slot 2 as a deleted record that carries the
        // link of the case.
        writeRecord(file, 0);
        file.header.deletedHead = c.head;
        file.header.deletedCount = c.count;
        const std::string before = readWholeFile(path);
        file.currentPrefix = {recAdded, 0};
        const FatalReport report = cantidex::testing::fatalReportOf([&] { writeRecord(file, 0); });
        EXPECT_EQ(report.lines[2], "ERROR CODE:36 INVALID DATA FILE") << c.damage;
        EXPECT_EQ(readWholeFile(path), before) << c.damage;
        // The count in memory must not grow either, or it would claim a slot that was never
        // written.
        EXPECT_EQ(file.header.recordSlots, 2u) << c.damage;
    }
}

TEST_F(DataFileTest, WithoutReclaimDeletedSlotsStayDeleted) {
    const auto declaration = smallDeclaration(attrCreate);
    createFile(declaration, "SMALL.DAT");
    file.currentPrefix = {recDeleted, 0};
    writeRecord(file, 0);
    file.header.deletedHead = 1;
    file.header.deletedCount = 1;
    file.currentPrefix = {recAdded, 0};
    // The same state with the reclaim attribute would give slot 1; without it the slot is appended
    // and the chain is left alone.
    EXPECT_EQ(writeRecord(file, 0), 2u);
    EXPECT_EQ(file.header.deletedHead, 1u);
}

TEST_F(DataFileTest, EncryptedRecordDataIsScrambledOnDiskOnly) {
    const auto declaration = smallDeclaration(attrCreate | attrOwner | attrEncrypt);
    createFile(declaration, "SECRET.DAT");
    file.scrambleKey = scrambleKeyFrom(declaration.ownerName);
    fillRecord(record, "PSALM23");
    file.currentPrefix = {recAdded, 9};
    writeRecord(file, 0);
    const std::string onDisk = readWholeFile(path);
    // The prefix stays plain, status 1 and link 9, so status and links can be read without the
    // key.
    EXPECT_EQ(onDisk.substr(recordPosition(file, 1), 5), std::string("\x01\x09\0\0\0", 5));
    EXPECT_EQ(onDisk.find("PSALM23"), std::string::npos);

    // The buffer is blanked so that the text found in it afterwards can only have come from the
    // disk.
    fillRecord(record, "");
    EXPECT_EQ(readRecordPrefix(file, 1).link, 9u);
    EXPECT_TRUE(readRecordSlot(file, 1));
    EXPECT_EQ(file.currentPrefix.link, 9u);
    EXPECT_EQ(std::string(record.begin(), record.end()), "PSALM23     ");
}

// A record is read in one transfer, prefix and data together. A deleted
// record leaves the record buffer as it was, even when its slot is cut short
// after the prefix; a live record cut short, or a prefix cut short, is a
// damaged file.
TEST_F(DataFileTest, ARecordIsReadWholeAndADeletedOneLeavesTheBufferAlone) {
    const auto declaration = smallDeclaration(attrCreate);
    struct Case {
        const char* slot;
        RecordPrefix prefix;
        std::size_t cutInside;  // bytes of the last slot left on disk; 0: all
        // The cuts count from the start of the second slot, which has 17 bytes. Five leave just
        // the prefix, enough for a deleted record; eight leave a live record 3 of its 12 data
        // bytes; two do not even complete the prefix.
        bool fatal;
    } cases[] = {
        {"a live record", {recAdded | recChanged, 4}, 0, false},
        {"a deleted record", {recDeleted, 3}, 0, false},
        {"a deleted record cut short after its prefix", {recDeleted, 3}, recordPrefixSize, false},
        {"a live record cut short", {recAdded, 0}, recordPrefixSize + 3, true},
        {"a prefix cut short", {recDeleted, 3}, 2, true},
    };
    // Each case creates the file anew, so the old handle is given up first. A handle of 0 also
    // tells the fixture's TearDown that nothing is left to close.
    const auto closeFile = [this] {
        unregisterOpenFile(file.handle);
        platform::dosClose(file.handle);
        file.handle = 0;
    };
    for (const auto& c : cases) {
        createFile(declaration, "SMALL.DAT");
        fillRecord(record, "FIRST");
        file.currentPrefix = {recAdded, 0};
        writeRecord(file, 0);
        fillRecord(record, "ON DISK");
        file.currentPrefix = c.prefix;
        writeRecord(file, 0);
        if (c.cutInside != 0) {
            const auto cutAt = static_cast<std::uint32_t>(recordPosition(file, 2) + c.cutInside);
            ASSERT_TRUE(platform::dosSetLength(file.handle, cutAt));
        }
        // A third text, unlike both records on disk, shows whether the read touched the buffer.
        fillRecord(record, "IN MEMORY");
        file.currentPrefix = {};
        if (c.fatal) {
            const FatalReport report = cantidex::testing::fatalReportOf([&] { readRecordSlot(file, 2); });
            EXPECT_EQ(report.lines[2], "ERROR CODE:36 INVALID DATA FILE") << c.slot;
            closeFile();
            continue;
        }
        const bool live = (c.prefix.status & recDeleted) == 0;
        EXPECT_EQ(readRecordSlot(file, 2), live) << c.slot;
        // The prefix is taken over for a deleted record too, although its data is not.
        EXPECT_EQ(file.currentPrefix.status, c.prefix.status) << c.slot;
        EXPECT_EQ(file.currentPrefix.link, c.prefix.link) << c.slot;
        EXPECT_EQ(std::string(record.begin(), record.end()), live ? "ON DISK     " : "IN MEMORY   ") << c.slot;
        // The next read of a live record is whole again.
        EXPECT_TRUE(readRecordSlot(file, 1)) << c.slot;
        EXPECT_EQ(std::string(record.begin(), record.end()), "FIRST       ") << c.slot;
        closeFile();
    }
}

TEST_F(DataFileTest, HoldingWritesTheStatusByteOnly) {
    const auto declaration = smallDeclaration(attrCreate);
    createFile(declaration, "SMALL.DAT");
    fillRecord(record, "HELD");
    file.currentPrefix = {recAdded | recChanged, 0};
    writeRecord(file, 0);
    const std::string before = readWholeFile(path);
    markHeld(file, 1);
    EXPECT_EQ(readStatus(file, 1), recAdded | recChanged | recHeld);
    std::string after = readWholeFile(path);
    EXPECT_EQ(after.size(), before.size());
    // The status byte is put back in the copy, so the comparison proves that no other byte of the
    // file changed.
    after[recordPosition(file, 1)] = before[recordPosition(file, 1)];
    EXPECT_EQ(after, before);
    markReleased(file, 1);
    EXPECT_EQ(readWholeFile(path), before);
}

TEST_F(DataFileTest, AFailedWriteEndsTheProgramWithTheDosFailure) {
    const auto declaration = smallDeclaration(attrCreate);
    createFile(declaration, "SMALL.DAT");
    // Planned after createFile, whose own writes must succeed.
    platform::planFault({.call = platform::FileCall::write, .posixErrno = ENOSPC});
    FatalReport seen;
    setFatalHook([&seen](const FatalReport& report) { seen = report; });
    file.currentPrefix = {recAdded, 0};
    EXPECT_THROW(writeRecord(file, 0), platform::ProgramExit);
    EXPECT_EQ(seen.lines[1], path + " :39");
    // A full disk is reported as access denied, the same text as for a change that fails on a full
    // disk.
    EXPECT_EQ(seen.lines[2], "ERROR CODE:5 ACCESS DENIED");
}

TEST_F(DataFileTest, StampsOfOneHundredthDiffer) {
    createFile(smallDeclaration(attrCreate), "SMALL.DAT");
    // With the clock standing still, the second stamp can differ only if stamp itself moves the
    // time on by one hundredth.
    platform::setFixedClock(platform::DosDateTime{2026, 12, 22, 8, 0, 0, 0});
    stamp(file);
    const auto first = file.header.changeTime;
    stamp(file);
    EXPECT_EQ(file.header.changeTime, first + 1);
    EXPECT_EQ(file.header.changeDate, 82539u);
}

}  // namespace
}  // namespace cantidex::files
