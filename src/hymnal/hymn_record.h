#pragma once
// The hymn record: thirteen text fields of 50 bytes, blank-padded, in code
// page 437, exactly as stored in a hymnal's data file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cantidex::hymnal {

enum class HymnField : std::uint8_t {
    TITLE, AUTHOR, COMPOSER, HYMNBOOK, SUBJECT, CHURCHYR, FORMAT, BIBLE, STYLE, METER, TUNE, VERSEA, VERSEB,
};

inline constexpr std::size_t hymnFieldCount = 13;
inline constexpr std::size_t hymnFieldLength = 50;
inline constexpr std::size_t hymnRecordLength = hymnFieldCount * hymnFieldLength;

// Field names as they follow the prefix in the data file ("HYM:TITLE").
inline constexpr std::array<std::string_view, hymnFieldCount> hymnFieldNames{
    "TITLE", "AUTHOR", "COMPOSER", "HYMNBOOK", "SUBJECT", "CHURCHYR", "FORMAT",
    "BIBLE", "STYLE", "METER", "TUNE", "VERSEA", "VERSEB",
};

constexpr std::size_t fieldOffset(HymnField field) { return static_cast<std::size_t>(field) * hymnFieldLength; }

struct HymnRecord {
    std::array<std::uint8_t, hymnRecordLength> bytes;

    HymnRecord() { clear(); }

    // All fields blank.
    void clear() { bytes.fill(' '); }

    std::span<std::uint8_t, hymnFieldLength> field(HymnField which) {
        return std::span<std::uint8_t, hymnFieldLength>(bytes.data() + fieldOffset(which), hymnFieldLength);
    }
    std::span<const std::uint8_t, hymnFieldLength> field(HymnField which) const {
        return std::span<const std::uint8_t, hymnFieldLength>(bytes.data() + fieldOffset(which), hymnFieldLength);
    }

    // The field's 50 bytes as text, blanks included.
    std::string text(HymnField which) const;

    // Stores text in a field, cut at 50 bytes and padded with blanks.
    void setText(HymnField which, std::string_view text);

    bool isBlank(HymnField which) const;
};

}  // namespace cantidex::hymnal
