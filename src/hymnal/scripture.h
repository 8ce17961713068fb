#pragma once
// References to scripture as the BIBLE field holds them: a book's
// three-letter abbreviation (those of the program's abbreviations screen,
// and ZEP for Zephaniah, which that screen lacks), its name or a usual
// short form ("Ps", "Jn", "1 Cor", "1Cor", "I Cor", "Phil.", "Joh"), then a
// chapter, a verse and ranges: "PSA 23", "JOH 3:16", "PHI 2:9-11",
// "JOH 3:16-4:2", "PSA 23-24". Several go in one field, separated by ";"
// (a new chapter, or a new book) or "," (another verse of the same
// chapter): "LUK 24:13-35; JOH 20:19, 26". A "," between two digits of a
// piece that names no verse yet is the continental mark of the verse
// ("Joh 3,16" is JOH 3:16); a "cf." or "see" before a reference is read
// past.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cantidex::hymnal {

struct BibleBook {
    std::string_view abbreviation;  // "GEN"
    std::string_view name;          // "Genesis"
    std::uint8_t chapters;
};

inline constexpr std::size_t bibleBookCount = 66;

// The books in their canonical order.
extern const std::array<BibleBook, bibleBookCount> bibleBooks;

// A stretch of one book from one verse to another, both included. A
// position is chapter * 1000 + verse; a whole chapter runs from verse 0 to
// verse 999 of it, so that it holds every verse of it.
struct ScriptureRange {
    std::uint8_t book = 0;  // index into bibleBooks
    std::uint32_t from = 0;
    std::uint32_t to = 0;

    friend bool operator==(const ScriptureRange&, const ScriptureRange&) = default;
};

inline constexpr std::uint32_t versesPerChapter = 1000;

// Whether the two share a verse.
bool overlaps(const ScriptureRange& a, const ScriptureRange& b);

// Canonical order: the book, then the first verse, then the last.
bool canonicallyBefore(const ScriptureRange& a, const ScriptureRange& b);

// What a field holds: the references it could read, and the pieces it
// could not, kept as written.
struct ScriptureField {
    std::vector<ScriptureRange> ranges;
    std::vector<std::string> unread;
    std::vector<std::string> reasons;  // why each of unread could not be read, in its order: "Psalms has 150 chapters"
};

// Reads a field (code page 437, or plain ASCII from outside).
ScriptureField readScripture(std::string_view text);

// Whether any range of one overlaps any of the other.
bool anyOverlap(const std::vector<ScriptureRange>& a, const std::vector<ScriptureRange>& b);

// The range as written after its book: "24:13-35", "3:16", "23", "23-24",
// "3:16-4:2"; empty for the whole book.
std::string chapterAndVerse(const ScriptureRange& range);

// The book's abbreviation and the chapter and verse: "LUK 24:13-35".
std::string scriptureText(const ScriptureRange& range);

}  // namespace cantidex::hymnal
