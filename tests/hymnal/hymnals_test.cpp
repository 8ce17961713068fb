#include "hymnal/hymnals.h"

#include <gtest/gtest.h>

#include "hymnal/hymn_record.h"
#include "files/data_file_fixture.h"
#include "platform/clock.h"

namespace cantidex::hymnal {
namespace {

using cantidex::testing::readWholeFile;

// Little-endian and padded pieces, written out independently of the code
// under test.
std::string u8(unsigned value) { return std::string(1, static_cast<char>(value)); }
std::string u16(unsigned value) { return u8(value & 0xFF) + u8((value >> 8) & 0xFF); }
std::string u32(unsigned long value) { return u16(value & 0xFFFF) + u16((value >> 16) & 0xFFFF); }
std::string pad(std::string text, std::size_t width) { return text.append(width - text.size(), ' '); }

// The 461 bytes a new hymnal file holds: header, then 13 field descriptors
// and the BY_TITLE key descriptor with its one component.
std::string expectedNewHymnalFile(const std::string& prefix, std::uint32_t time, std::uint32_t date) {
    std::string bytes = "C3" + u16(0x00A0) + u8(1) + u32(0) + u32(0) + u16(13) + u16(0) + u16(0) + u16(655) +
                        u32(461) + u32(0) + u32(0) + u32(0) + pad("RECORD", 12) + pad("", 12) + prefix + "   " +
                        u16(0) + u16(0) + u32(0) + u32(time) + u32(date) + u16(0);
    const char* names[] = {"TITLE", "AUTHOR", "COMPOSER", "HYMNBOOK", "SUBJECT", "CHURCHYR", "FORMAT",
                           "BIBLE", "STYLE",  "METER",    "TUNE",     "VERSEA",  "VERSEB"};
    for (unsigned i = 0; i < 13; ++i) bytes += u8(3) + pad(prefix + ":" + names[i], 16) + u16(i * 50) + u16(50) + std::string(6, '\0');
    bytes += u8(1) + pad(prefix + ":BY_TITLE", 16) + u8(0x30) + u8(50);
    bytes += u8(3) + u16(1) + u16(0) + u8(50);
    return bytes;
}

class NewHymnalFileTest : public files::DataFileTest {};

TEST_F(NewHymnalFileTest, EveryHymnalStartsWithTheSame461BytesButItsPrefix) {
    platform::setFixedClock(platform::DosDateTime{2026, 12, 22, 9, 15, 30, 25});
    const std::uint32_t time = 9 * 360000 + 15 * 6000 + 30 * 100 + 25 + 1;
    for (const auto& hymnal : hymnals) {
        createFile(hymnalDeclaration(hymnal.number), std::string(hymnal.dataFile));
        EXPECT_EQ(file.header.firstRecordOffset, 461u);
        EXPECT_EQ(file.header.recordLength, 655);
        EXPECT_EQ(recordPosition(file, 1), 461u);
        EXPECT_EQ(recordPosition(file, 2), 1116u);
        const std::string onDisk = readWholeFile(path);
        ASSERT_EQ(onDisk.size(), 461u) << hymnal.dataFile;
        EXPECT_EQ(onDisk, expectedNewHymnalFile(std::string(hymnal.prefix), time, 82539)) << hymnal.dataFile;
        files::unregisterOpenFile(file.handle);
        platform::dosClose(file.handle);
        file.handle = 0;
    }
}

TEST_F(NewHymnalFileTest, RecordsFollowTheDescriptorArea) {
    createFile(hymnalDeclaration(1), "HYMNS1.DAT");
    HymnRecord hymn;
    file.record = hymn.bytes;
    hymn.setText(HymnField::TITLE, "Abide With Me");
    file.currentPrefix = {files::recAdded, 0};
    EXPECT_EQ(files::writeRecord(file, 0), 1u);
    hymn.setText(HymnField::TITLE, "Amazing Grace");
    EXPECT_EQ(files::writeRecord(file, 0), 2u);
    const std::string onDisk = readWholeFile(path);
    ASSERT_EQ(onDisk.size(), 461u + 2 * 655);
    EXPECT_EQ(onDisk.substr(461, 5 + 13), std::string("\x01\0\0\0\0Abide With Me", 18));
    EXPECT_EQ(onDisk.substr(1116 + 5, 13), "Amazing Grace");
    EXPECT_EQ(onDisk.substr(1116 + 5 + 13, 637), std::string(637, ' '));
}

TEST(HymnalTable, SevenHymnalsInMenuOrder) {
    ASSERT_EQ(hymnals.size(), 7u);
    EXPECT_EQ(hymnals[0].title, "1982 Episcopal Hymnal");
    EXPECT_EQ(hymnals[3].browseName, "SHO_TITLE42");
    EXPECT_EQ(hymnals[3].formName, "UPD_HYMNS41");
    EXPECT_EQ(hymnals[6].title, "Your Own Cantidex");
    const char* prefixes[] = {"HYM", "HM2", "HM3", "HM4", "HM5", "HM6", "HM7"};
    for (int n = 1; n <= 7; ++n) {
        const auto& hymnal = hymnals[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(hymnal.number, n);
        EXPECT_EQ(hymnal.prefix, prefixes[n - 1]);
        EXPECT_EQ(hymnal.dataFile, "HYMNS" + std::to_string(n) + ".DAT");
        EXPECT_EQ(hymnal.shortName, "HYMNS" + std::to_string(n));
        const auto& declaration = hymnalDeclaration(n);
        EXPECT_EQ(declaration.fileName, hymnal.dataFile);
        EXPECT_EQ(declaration.keys.at(0).name, std::string(hymnal.prefix) + ":BY_TITLE");
        EXPECT_EQ(declaration.fields.at(7).name, std::string(hymnal.prefix) + ":BIBLE");
    }
}

TEST(HymnRecord, FieldsAreFiftyBlankPaddedBytes) {
    HymnRecord hymn;
    EXPECT_EQ(sizeof hymn.bytes, 650u);
    EXPECT_TRUE(hymn.isBlank(HymnField::TITLE));
    const std::string fifty(50, 'X');
    hymn.setText(HymnField::TITLE, fifty + "CUT");
    EXPECT_EQ(hymn.text(HymnField::TITLE), fifty);
    EXPECT_EQ(hymn.bytes[50], ' ');  // the next field is untouched
    hymn.setText(HymnField::VERSEB, "Alleluia");
    EXPECT_EQ(hymn.text(HymnField::VERSEB), "Alleluia" + std::string(42, ' '));
    EXPECT_EQ(std::string(hymn.bytes.begin() + 600, hymn.bytes.begin() + 608), "Alleluia");
    EXPECT_FALSE(hymn.isBlank(HymnField::VERSEB));
    hymn.clear();
    EXPECT_TRUE(hymn.isBlank(HymnField::VERSEB));
}

}  // namespace
}  // namespace cantidex::hymnal
