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
std::optional<app::HymnField> hymnFieldNamed(std::string_view name);

// A field's text in UTF-8, without its trailing blanks.
std::string fieldUtf8(std::span<const std::uint8_t> record, app::HymnField field);

// Stores UTF-8 text in a field of the record. Returns a problem when the
// text is not UTF-8, has a character code page 437 lacks (named with its
// code point and column), or is longer than the field; the record is
// unchanged then.
std::optional<std::string> setFieldUtf8(std::span<std::uint8_t> record, app::HymnField field, std::string_view text);

// What of the record's BIBLE field cannot be read as scripture, each in
// UTF-8 with why: "BIBLE \"PSA 151\" cannot be read: Psalms has 150
// chapters". Such a reference is kept as written, but finds no hymn and
// stands among the other references of the scripture index.
std::vector<std::string> scriptureWarnings(std::span<const std::uint8_t> record);

}  // namespace cantidex::tool
