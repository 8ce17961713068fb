/*
 * Measures and builds the descriptor area of a data file from its declaration.
 * encodeDescriptorArea turns each field, key, component and picture into its own small byte
 * buffer, scrambles that buffer in place when the file has an owner, and only then appends it. The
 * order of the pieces and the byte offsets inside them are the disk format, so a change to either
 * changes the files written. descriptorAreaLength adds up the same pieces without encoding them,
 * with pictures counted in their shorter form.
 */
#include "files/declaration.h"

#include "files/little_endian.h"
#include "files/scramble.h"

namespace cantidex::files {

std::uint32_t descriptorAreaLength(const FileDeclaration& declaration) {
    std::uint32_t length = static_cast<std::uint32_t>(declaration.fields.size() * fieldDescriptorSize);
    for (const auto& key : declaration.keys)
        length += static_cast<std::uint32_t>(keyDescriptorSize + key.components.size() * keyComponentSize);
    // A picture of 5 characters counts 7 here, but encodePicture makes 8 bytes of it, so this sum
    // is no measure of the bytes on disk.
    for (const auto& picture : declaration.pictures) length += static_cast<std::uint32_t>(2 + picture.text.size());
    for (const auto& array : declaration.arrays) length += static_cast<std::uint32_t>(array.bytes.size());
    return length;
}

namespace {

// The descriptor pieces in their disk form, and the owner scrambling of
// each.
std::array<std::uint8_t, fieldDescriptorSize> encodeFieldDescriptor(const FieldDeclaration& field) {
    std::array<std::uint8_t, fieldDescriptorSize> bytes{};
    bytes[0] = field.type;
    putText(bytes, 1, descriptorNameSize, field.name);
    putU16(bytes, 17, field.offset);
    putU16(bytes, 19, field.length);
    // The six detail bytes fill 21 to 26, the end of the descriptor.
    for (std::size_t i = 0; i < field.details.size(); ++i) bytes[21 + i] = field.details[i];
    return bytes;
}

std::array<std::uint8_t, keyDescriptorSize> encodeKeyDescriptor(const KeyDeclaration& key) {
    std::array<std::uint8_t, keyDescriptorSize> bytes{};
    bytes[0] = static_cast<std::uint8_t>(key.components.size());
    putText(bytes, 1, descriptorNameSize, key.name);
    bytes[17] = key.attributes;
    bytes[18] = key.keyLength;
    return bytes;
}

std::array<std::uint8_t, keyComponentSize> encodeKeyComponent(const KeyComponentDeclaration& component) {
    std::array<std::uint8_t, keyComponentSize> bytes{};
    bytes[0] = component.type;
    putU16(bytes, 1, component.fieldNumber);
    putU16(bytes, 3, component.offset);
    bytes[5] = component.length;
    return bytes;
}

// The length word includes the closing zero byte: 5 characters give the word 6, then 6 bytes of
// text and zero.
std::vector<std::uint8_t> encodePicture(const PictureDeclaration& picture) {
    std::vector<std::uint8_t> bytes(2 + picture.text.size() + 1, 0);
    putU16(bytes, 0, static_cast<std::uint16_t>(picture.text.size() + 1));
    for (std::size_t i = 0; i < picture.text.size(); ++i) bytes[2 + i] = static_cast<std::uint8_t>(picture.text[i]);
    return bytes;
}

// Bytes 0 to 25 are scrambled and the last detail byte stays plain.
void scrambleFieldDescriptor(std::span<std::uint8_t, fieldDescriptorSize> bytes, std::uint16_t key) {
    scramble(bytes.first(fieldDescriptorSize - 1), key);
}

// The key length in byte 18 stays plain.
void scrambleKeyDescriptor(std::span<std::uint8_t, keyDescriptorSize> bytes, std::uint16_t key) {
    scramble(bytes.first(keyDescriptorSize - 1), key);
}

void scrambleKeyComponent(std::span<std::uint8_t, keyComponentSize> bytes, std::uint16_t key) { scramble(bytes, key); }

// The length word stays plain; the text with its zero byte is scrambled.
void scramblePicture(std::span<std::uint8_t> bytes, std::uint16_t key) { scramble(bytes.subspan(2), key); }

}  // namespace

std::vector<std::uint8_t> encodeDescriptorArea(const FileDeclaration& declaration, std::uint16_t scrambleKey) {
    const bool owned = (declaration.attributes & attrOwner) != 0;
    std::vector<std::uint8_t> area;
    auto append = [&area](std::span<const std::uint8_t> piece) { area.insert(area.end(), piece.begin(), piece.end()); };
    for (const auto& field : declaration.fields) {
        auto bytes = encodeFieldDescriptor(field);
        if (owned) scrambleFieldDescriptor(bytes, scrambleKey);
        append(bytes);
    }
    // Components follow directly behind their own key, whose first byte holds their number.
    for (const auto& key : declaration.keys) {
        auto bytes = encodeKeyDescriptor(key);
        if (owned) scrambleKeyDescriptor(bytes, scrambleKey);
        append(bytes);
        for (const auto& component : key.components) {
            auto piece = encodeKeyComponent(component);
            if (owned) scrambleKeyComponent(piece, scrambleKey);
            append(piece);
        }
    }
    for (const auto& picture : declaration.pictures) {
        auto bytes = encodePicture(picture);
        if (owned) scramblePicture(bytes, scrambleKey);
        append(bytes);
    }
    // Arrays are copied as declared and stay plain even when the file has an owner.
    for (const auto& array : declaration.arrays) append(array.bytes);
    return area;
}

}  // namespace cantidex::files
