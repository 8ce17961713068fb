#pragma once
// The declaration of a file: its record, fields and keys as the program
// declares them, and their descriptor form in the data file.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cantidex::files {

// Field types. The hymnal files use strings only; the other codes are the
// ones this run-time gives the types its keys know how to order.
inline constexpr std::uint8_t fieldTypeByte = 1;     // unsigned 8-bit
inline constexpr std::uint8_t fieldTypeShort = 2;    // signed 16-bit, little-endian
inline constexpr std::uint8_t fieldTypeString = 3;   // blank-padded text
inline constexpr std::uint8_t fieldTypeLong = 4;     // signed 32-bit, little-endian
inline constexpr std::uint8_t fieldTypeReal = 5;     // IEEE double, little-endian
inline constexpr std::uint8_t fieldTypeDecimal = 6;  // packed, sign in the top bit of the first byte
inline constexpr std::uint8_t fieldTypeGroup = 7;    // a group of fields, compared as its bytes
inline constexpr std::uint8_t fieldTypePicture = 8;  // text with a picture

// Types whose values are text and are ordered by their bytes.
constexpr bool isCharacterType(std::uint8_t type) {
    return type == fieldTypeString || type == fieldTypeGroup || type == fieldTypePicture;
}

inline constexpr std::size_t fieldDescriptorSize = 27;
inline constexpr std::size_t keyDescriptorSize = 19;
inline constexpr std::size_t keyComponentSize = 6;
inline constexpr std::size_t descriptorNameSize = 16;

struct FieldDeclaration {
    std::uint8_t type = fieldTypeString;
    std::string name;  // with the prefix and a colon, e.g. "HYM:TITLE"
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    std::array<std::uint8_t, 6> details{};  // type details; zero for strings
};

struct KeyComponentDeclaration {
    std::uint8_t type = fieldTypeString;
    std::uint16_t fieldNumber = 1;  // 1-based
    std::uint16_t offset = 0;
    std::uint8_t length = 0;
};

// Key attribute bits: the kind in the low nibble, then the flags.
inline constexpr std::uint8_t keyKindMask = 0x0F;
inline constexpr std::uint8_t keyKindIndex = 0x01;
inline constexpr std::uint8_t keyDuplicates = 0x10;
inline constexpr std::uint8_t keyUpperCase = 0x20;
inline constexpr std::uint8_t keyBlanksKept = 0x40;

struct KeyDeclaration {
    std::string name;  // e.g. "HYM:BY_TITLE"
    std::uint8_t attributes = 0;
    std::uint8_t keyLength = 0;  // the sum of the component lengths
    std::vector<KeyComponentDeclaration> components;

    bool isIndex() const { return (attributes & keyKindMask) == keyKindIndex; }
};

struct PictureDeclaration {
    std::string text;
};

// An array entry as declared: 6 bytes, of which bytes 2 and 3 are a word d,
// then 4 * d bytes. It is copied whole.
struct ArrayDeclaration {
    std::vector<std::uint8_t> bytes;
};

// Attribute bits of a file: declared, then kept in the data file's header
// and in the control block of the open file.
inline constexpr std::uint16_t attrLocked = 0x0001;
inline constexpr std::uint16_t attrOwner = 0x0002;
inline constexpr std::uint16_t attrEncrypt = 0x0004;
inline constexpr std::uint16_t attrMemo = 0x0008;
inline constexpr std::uint16_t attrIncompatible = 0x0010;
inline constexpr std::uint16_t attrReclaim = 0x0020;
inline constexpr std::uint16_t attrCreate = 0x0080;

struct FileDeclaration {
    std::string fileName;  // e.g. "HYMNS1.DAT"
    std::uint16_t attributes = 0;
    std::string recordName;  // up to 12 characters
    std::string memoName;    // up to 12 characters, blank without a memo
    std::string prefix;      // three characters
    std::string secondCode;  // three characters, carried only
    std::uint16_t recordLength = 0;  // of the record data, without the prefix
    std::uint16_t memoLength = 0;
    std::uint16_t memoWord = 0;
    std::string ownerName;  // only with attrOwner
    std::vector<FieldDeclaration> fields;
    std::vector<KeyDeclaration> keys;  // keys and indexes in declaration order
    std::vector<PictureDeclaration> pictures;
    std::vector<ArrayDeclaration> arrays;
};

// Length of the descriptor area in its in-memory form, where each picture is
// one byte shorter than on disk.
std::uint32_t descriptorAreaLength(const FileDeclaration& declaration);

// The whole descriptor area as written after the header: fields, each key
// with its components, pictures, arrays; the parts the owner scrambling
// covers are scrambled when the file has an owner. The one encoder of the
// area: CREATE writes it.
std::vector<std::uint8_t> encodeDescriptorArea(const FileDeclaration& declaration, std::uint16_t scrambleKey);

}  // namespace cantidex::files
