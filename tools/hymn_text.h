#pragma once
// The hymn record at the tool's edges: its fields by name, and their text
// as UTF-8 outside and code page 437 inside.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hymnal/hymn_record.h"

namespace cantidex::tool {

// The field of that name (TITLE ... VERSEB, in any letter case).
std::optional<hymnal::HymnField> hymnFieldNamed(std::string_view name);

// A field's text in UTF-8, without its trailing blanks.
std::string fieldUtf8(std::span<const std::uint8_t> record, hymnal::HymnField field);

// Stores UTF-8 text in a field of the record. Returns a problem when the
// text is not UTF-8, has a character code page 437 lacks (named with its
// code point and column), or is longer than the field; the record is
// unchanged then.
std::optional<std::string> setFieldUtf8(std::span<std::uint8_t> record, hymnal::HymnField field, std::string_view text);

// UTF-8 text for a field of `length` characters named `name` (of a hymn or
// of another record), as its code page 437 bytes, unpadded: a problem
// named as setFieldUtf8 names it, and `cp437` untouched, when it cannot be.
std::optional<std::string> cp437FieldText(std::string_view name, std::string_view text, std::size_t length, std::string& cp437);

// What of the record's BIBLE field cannot be read as scripture, each in
// UTF-8 with why: "BIBLE \"PSA 151\" cannot be read: Psalms has 150
// chapters". Such a reference is kept as written, but finds no hymn and
// stands among the other references of the scripture index.
std::vector<std::string> scriptureWarnings(std::span<const std::uint8_t> record);

}  // namespace cantidex::tool
