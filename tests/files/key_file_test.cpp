/*
 * Checks the byte-level format of key files on in-memory buffers: the file's name, a fresh file's
 * two blocks, the layout of a node and the key values inside it. The key tests share one path: a
 * 40-byte record gets a value at a field's offset, TypedFile declares a key on that field and runs
 * MAKEKEY, and the result is compared byte by byte, ordered or passed to BLANKKEY. The encodings
 * matter because keys are compared as plain unsigned bytes, so numeric order has to be built into
 * them.
 */
#include "files/key_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "files/data_file.h"
#include "files/errors.h"
#include "platform/program_exit.h"
#include "support/clean_state.h"

namespace cantidex::files {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(KeyFileName, ReplacesTheExtensionWithTheOrdinalInBase36) {
    struct Case {
        unsigned ordinal;
        bool index;
        std::string expected;
    } cases[] = {
        {1, false, "/H/HYMNS1.K01"}, {2, false, "/H/HYMNS1.K02"}, {7, false, "/H/HYMNS1.K07"},
        {10, false, "/H/HYMNS1.K0A"}, {35, false, "/H/HYMNS1.K0Z"}, {36, false, "/H/HYMNS1.K10"},
        {1, true, "/H/HYMNS1.I01"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyFileName("/H/HYMNS1.DAT", c.ordinal, c.index), c.expected);
    // A dot in a directory name is no extension: the suffix is appended to HYMNS1 and /H.D stays
    // whole.
    EXPECT_EQ(keyFileName("/H.D/HYMNS1", 1, false), "/H.D/HYMNS1.K01");
}

TEST(InitialKeyFile, IsAnEmptyRootLeafBehindTheHeader) {
    const KeyDeclaration byTitle{"HYM:BY_TITLE", 0x30, 50, {{fieldTypeString, 1, 0, 50}}};
    const Bytes file = initialKeyFile(byTitle);
    ASSERT_EQ(file.size(), 1024u);
    const Bytes header(file.begin(), file.begin() + 35);
    const Bytes expected{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0, 0, 0, 0, 0x30, 9, 1, 54, 0, 1, 0};
    EXPECT_EQ(header, expected);
    EXPECT_TRUE(std::all_of(file.begin() + 35, file.end(), [](std::uint8_t b) { return b == 0; }));
    // An entry is a 4-byte pointer plus the 50-byte key, 54 in all. A 512-byte node spends 13
    // bytes on its count and three links, so (512 - 13) / 54 leaves room for 9.
    EXPECT_EQ(maxEntriesFor(54), 9);
}

TEST(KeyNode, FieldsAndEntriesAreLittleEndianInPlace) {
    KeyNode node;
    node.setCount(2);
    node.setNext(0x01020304);
    node.setPrevious(5);
    node.setParent(6);
    node.setPointer(1, 6, 0xAABBCCDD);
    EXPECT_EQ(node.bytes[1], 0x04);
    EXPECT_EQ(node.bytes[4], 0x01);
    EXPECT_EQ(node.next(), 0x01020304u);
    EXPECT_EQ(node.previous(), 5u);
    EXPECT_EQ(node.parent(), 6u);
    // Entries start at byte 13 and the pointer comes first in each. With 6-byte entries, entry 1
    // begins at 13 + 6 and holds the pointer's lowest byte there; the key value gets the remaining
    // 2 bytes.
    EXPECT_EQ(node.bytes[13 + 6], 0xDD);
    EXPECT_EQ(node.pointer(1, 6), 0xAABBCCDDu);
    EXPECT_EQ(node.keyValue(1, 6).size(), 2u);
}

// A declaration with one field of each type the keys know.
struct TypedFile {
    FileDeclaration file;
    TypedFile() {
        file.recordLength = 40;
        file.fields = {
            {fieldTypeString, "T:TEXT", 0, 4, {}}, {fieldTypeByte, "T:BYTE", 4, 1, {}},
            {fieldTypeShort, "T:SHORT", 5, 2, {}}, {fieldTypeLong, "T:LONG", 7, 4, {}},
            {fieldTypeReal, "T:REAL", 11, 8, {}},  {fieldTypeDecimal, "T:DEC", 19, 3, {}},
        };
    }
    // Builds a key over one whole field. Field numbers count from 1, so keyOn(3) takes fields[2],
    // the short at offset 5.
    KeyDeclaration keyOn(std::uint16_t fieldNumber, std::uint8_t attributes = 0) const {
        const FieldDeclaration& field = file.fields[fieldNumber - 1];
        return {"T:KEY", attributes, static_cast<std::uint8_t>(field.length),
                {{field.type, fieldNumber, field.offset, static_cast<std::uint8_t>(field.length)}}};
    }
    Bytes keyOf(const KeyDeclaration& key, const Bytes& record) const {
        Bytes value(key.keyLength);
        MAKEKEY(file, key, record, value);
        return value;
    }
};

// Copies the value's raw bytes into a zeroed record; memcpy allows for odd offsets such as 5 and
// 7. The offset plus the value's size must stay within the 40 bytes.
template <typename T>
Bytes recordWith(std::size_t offset, T value) {
    Bytes record(40, 0);
    std::memcpy(record.data() + offset, &value, sizeof value);
    return record;
}

// Flipping the sign bit puts negatives below positives: -1 is FFFF and becomes 7F FF, 0 becomes 80
// 00. The byte type is unsigned, so 200 is kept as it is.
TEST(MakeKey, IntegersSortSignedMostSignificantFirst) {
    const TypedFile typed;
    const auto shortKey = typed.keyOn(3);
    EXPECT_EQ(typed.keyOf(shortKey, recordWith<std::int16_t>(5, -1)), (Bytes{0x7F, 0xFF}));
    EXPECT_EQ(typed.keyOf(shortKey, recordWith<std::int16_t>(5, 0)), (Bytes{0x80, 0x00}));
    EXPECT_LT(typed.keyOf(shortKey, recordWith<std::int16_t>(5, -300)), typed.keyOf(shortKey, recordWith<std::int16_t>(5, 2)));
    const auto longKey = typed.keyOn(4);
    EXPECT_EQ(typed.keyOf(longKey, recordWith<std::int32_t>(7, 1)), (Bytes{0x80, 0x00, 0x00, 0x01}));
    EXPECT_EQ(typed.keyOf(longKey, recordWith<std::int32_t>(7, -2)), (Bytes{0x7F, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(typed.keyOf(typed.keyOn(2), recordWith<std::uint8_t>(4, 200)), (Bytes{200}));
}

// Flipping the sign bit alone would not do for reals: the raw bits of -1e9 are larger than those
// of -0.5, so the order of negatives must be reversed as well. Comparing neighbours is enough,
// since the values ascend.
TEST(MakeKey, RealsSortAroundZero) {
    const TypedFile typed;
    const auto realKey = typed.keyOn(5);
    const double values[] = {-1e9, -0.5, 0.0, 0.5, 2.0, 1e300};
    for (std::size_t i = 0; i + 1 < std::size(values); ++i) {
        const Bytes lower = typed.keyOf(realKey, recordWith(11, values[i]));
        const Bytes higher = typed.keyOf(realKey, recordWith(11, values[i + 1]));
        EXPECT_LT(compareKeyValues(lower, higher), 0) << values[i] << " before " << values[i + 1];
    }
    EXPECT_EQ(typed.keyOf(realKey, recordWith(11, 0.0)), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MakeKey, DecimalsSortBySign) {
    const TypedFile typed;
    const auto key = typed.keyOn(6);
    // The top bit of the first byte is the sign, so this is -5. Its key is the complement of 80 00
    // 05, which makes larger negative amounts sort lower.
    const Bytes negative = typed.keyOf(key, recordWith<std::array<std::uint8_t, 3>>(19, {0x80, 0x00, 0x05}));
    const Bytes zero = typed.keyOf(key, recordWith<std::array<std::uint8_t, 3>>(19, {0x00, 0x00, 0x00}));
    const Bytes positive = typed.keyOf(key, recordWith<std::array<std::uint8_t, 3>>(19, {0x00, 0x00, 0x05}));
    EXPECT_EQ(zero, (Bytes{0x80, 0, 0}));
    EXPECT_EQ(negative, (Bytes{0x7F, 0xFF, 0xFA}));
    EXPECT_LT(compareKeyValues(negative, zero), 0);
    EXPECT_LT(compareKeyValues(zero, positive), 0);
}

TEST(MakeKey, UpperCasesOnlyTheLettersAToZ) {
    const TypedFile typed;
    Bytes record(40, 0);
    // '{' directly follows 'z' in ASCII and so tests the upper end of the converted range.
    const Bytes text{'a', 'z', 0x81, '{'};  // 0x81 is a lower-case u with diaeresis
    std::copy(text.begin(), text.end(), record.begin());
    EXPECT_EQ(typed.keyOf(typed.keyOn(1, keyUpperCase), record), (Bytes{'A', 'Z', 0x81, '{'}));
    EXPECT_EQ(typed.keyOf(typed.keyOn(1), record), text);
}

// BLANKKEY is given the built key, not the record, so it must know each type's empty value in key
// form: a zero short arrives as 80 00. A string is blank when it is all spaces or starts with a
// zero byte, whatever follows. Negative zero counts as blank for decimals and reals alike.
TEST(BlankKey, EachTypeHasItsEmptyValue) {
    const TypedFile typed;
    struct Case {
        std::uint16_t field;
        Bytes stored;
        bool blank;
    } cases[] = {
        {1, {' ', ' ', ' ', ' '}, true},     {1, {0, 'X', 'Y', 'Z'}, true},  {1, {' ', 'A', ' ', ' '}, false},
        {2, {0}, true},                      {2, {1}, false},                {3, {0, 0}, true},
        {3, {0xFF, 0xFF}, false},            {4, {0, 0, 0, 0}, true},        {4, {1, 0, 0, 0}, false},
        {6, {0, 0, 0}, true},                {6, {0x80, 0, 0}, true},        {6, {0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        Bytes record(40, 0);
        const auto& field = typed.file.fields[c.field - 1];
        std::copy(c.stored.begin(), c.stored.end(), record.begin() + field.offset);
        const auto key = typed.keyOn(c.field);
        EXPECT_EQ(BLANKKEY(typed.file, key, typed.keyOf(key, record)), c.blank) << "field " << c.field;
    }
    const auto realKey = typed.keyOn(5);
    EXPECT_TRUE(BLANKKEY(typed.file, realKey, typed.keyOf(realKey, recordWith(11, 0.0))));
    EXPECT_TRUE(BLANKKEY(typed.file, realKey, typed.keyOf(realKey, recordWith(11, -0.0))));
    EXPECT_FALSE(BLANKKEY(typed.file, realKey, typed.keyOf(realKey, recordWith(11, 0.5))));
}

TEST(KeyOrder, UnsignedBytesThenRecordNumbers) {
    const Bytes abide{'A', 'B', 'I', 'D', 'E', ' '};
    const Bytes abideWith{'A', 'B', 'I', 'D', 'E', 'W'};
    const Bytes accented{0x8E, 'B', ' ', ' ', ' ', ' '};
    // The padding space, 0x20, is below 'W', so the shorter title comes first.
    EXPECT_LT(compareKeyValues(abide, abideWith), 0);
    EXPECT_LT(compareKeyValues(abideWith, accented), 0);  // 0x8E is above every ASCII byte
    EXPECT_EQ(compareEntries(abide, 3, abide, 3), 0);
    EXPECT_LT(compareEntries(abide, 3, abide, 4), 0);
    // The record number only breaks ties: the higher key value wins here although 1 is less than
    // 9.
    EXPECT_GT(compareEntries(abideWith, 1, abide, 9), 0);
}

}  // namespace
}  // namespace cantidex::files
