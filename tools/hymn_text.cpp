#include "hymn_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "hymnal/scripture.h"
#include "hymnal/text_match.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace cantidex::tool {

namespace {

// Decodes UTF-8; nullopt for a malformed sequence.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::vector<char32_t> points;
    points.reserve(text.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const platform::Utf8 character = platform::decodeUtf8(bytes, at);
        if (character.kind != platform::Utf8::Kind::complete) return std::nullopt;
        points.push_back(character.codePoint);
        at += character.length;
    }
    return points;
}

void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The character, its code point and its column in the value, from 1:
// "\"🙏\" (U+1F64F) at column 7 is not in code page 437".
std::string notInCodePage437(char32_t point, std::size_t column) {
    std::string character;
    appendUtf8(character, point);
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(point));
    return "\"" + character + "\" (" + codePoint + ") at column " + std::to_string(column) + " is not in code page 437";
}

std::span<const std::uint8_t> fieldBytes(std::span<const std::uint8_t> record, hymnal::HymnField field) {
    return record.subspan(hymnal::fieldOffset(field), hymnal::hymnFieldLength);
}

}  // namespace

std::optional<hymnal::HymnField> hymnFieldNamed(std::string_view name) {
    for (std::size_t i = 0; i < hymnal::hymnFieldCount; ++i) {
        const std::string_view known = hymnal::hymnFieldNames[i];
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 0x20) : b);
            }))
            return static_cast<hymnal::HymnField>(i);
    }
    return std::nullopt;
}

std::string fieldUtf8(std::span<const std::uint8_t> record, hymnal::HymnField field) {
    auto bytes = fieldBytes(record, field);
    while (!bytes.empty() && bytes.back() == ' ') bytes = bytes.first(bytes.size() - 1);
    std::string text;
    for (const auto byte : bytes) appendUtf8(text, platform::cp437ToUnicode(byte));
    return text;
}

std::optional<std::string> setFieldUtf8(std::span<std::uint8_t> record, hymnal::HymnField field, std::string_view text) {
    std::string bytes;
    if (auto problem = cp437FieldText(hymnal::hymnFieldNames[static_cast<std::size_t>(field)], text, hymnal::hymnFieldLength, bytes))
        return problem;
    bytes.resize(hymnal::hymnFieldLength, ' ');
    std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(hymnal::fieldOffset(field)));
    return std::nullopt;
}

std::optional<std::string> cp437FieldText(std::string_view name, std::string_view text, std::size_t length, std::string& cp437) {
    const auto named = [name] { return std::string(name); };
    const auto points = decodeUtf8(text);
    if (!points) return named() + " is not UTF-8 text";
    if (points->size() > length)
        return named() + " has " + std::to_string(points->size()) + " characters, more than " + std::to_string(length);
    std::string bytes;
    for (std::size_t i = 0; i < points->size(); ++i) {
        const char32_t point = (*points)[i];
        // Control characters would be stored as glyphs: refuse them too.
        if (point < 0x20) return named() + " has a line end or another control character";
        const auto byte = platform::unicodeToCp437(point);
        if (!byte) return named() + ": " + notInCodePage437(point, i + 1);
        bytes += static_cast<char>(*byte);
    }
    cp437 = std::move(bytes);
    return std::nullopt;
}

std::vector<std::string> scriptureWarnings(std::span<const std::uint8_t> record) {
    const auto field = record.subspan(hymnal::fieldOffset(hymnal::HymnField::BIBLE), hymnal::hymnFieldLength);
    const hymnal::ScriptureField read = hymnal::readScripture(hymnal::trimmed(field));
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i < read.unread.size(); ++i)
        warnings.push_back("BIBLE \"" + platform::cp437TextToUtf8(read.unread[i]) + "\" cannot be read: " + read.reasons[i]);
    return warnings;
}

}  // namespace cantidex::tool
