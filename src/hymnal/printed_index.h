#pragma once
// The indexes at the back of a printed hymnal, made from the hymns of one
// hymnal or of all seven: titles (across hymnals, the concordance that
// says which hymnals hold a title), first lines and titles, tunes, the
// metrical index, scripture, subjects, the church year, authors and
// composers. Each entry carries the HYMNBOOK references of its hymns. The
// text is code page 437, as stored; the output formats turn it into UTF-8.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hymnal/hymn_record.h"

namespace cantidex::hymnal {

enum class IndexKind : std::uint8_t { title, firstLine, tune, meter, scripture, subject, season, author, composer };

inline constexpr std::array<IndexKind, 9> allIndexKinds{IndexKind::title,     IndexKind::firstLine, IndexKind::tune,
                                                        IndexKind::meter,     IndexKind::scripture, IndexKind::subject,
                                                        IndexKind::season,    IndexKind::author,    IndexKind::composer};

// The name on the command line: "title", "firstline", "tune", "meter",
// "scripture", "subject", "season", "author", "composer".
std::string_view indexKindName(IndexKind kind);
std::optional<IndexKind> indexKindNamed(std::string_view name);

// The index's heading: "Index of First Lines and Titles".
std::string_view indexHeading(IndexKind kind);

// A hymn of a hymnal, as the index is made from it.
struct HeldHymn {
    int hymnal = 0;
    std::uint32_t record = 0;
    HymnRecord hymn;
};

// Where an entry's hymn is: its hymnal and its HYMNBOOK reference.
struct IndexReference {
    int hymnal = 0;
    std::string reference;  // trailing blanks off; may be empty
    std::string tune;       // in the index of titles, where its hymnal holds the title more than once

    friend bool operator==(const IndexReference&, const IndexReference&) = default;
};

struct IndexEntry {
    std::string text;     // a title, a first line, a tune, a chapter and verse
    std::string detail;   // beside it: a tune's meter, a verse's hymn title, a translator's role
    bool title = false;   // a title that differs from its hymn's first line
    std::vector<IndexReference> references;  // by hymnal, then as numbers are read
    // In the index of titles: the same hymn as other hymnals title it (or
    // spell its title), each with its references, by their first reference.
    std::vector<IndexEntry> otherTitles;
};

struct IndexGroup {
    std::string heading;  // empty for an index of one list
    std::string dates;    // a person's dates, printed once after the heading: "1674-1748"
    std::vector<IndexEntry> entries;
};

struct PrintedIndex {
    IndexKind kind = IndexKind::title;
    std::vector<IndexGroup> groups;
};

// The index of that kind over the hymns given, in the order printed
// hymnals use; entries that read the same in a group are one entry with
// the references of all their hymns. The index of titles is a concordance:
// an entry for each title as a hymnal has it, and under it the same hymn
// under its other titles (title_holdings.h tells which hymns are one).
PrintedIndex makeIndex(IndexKind kind, const std::vector<HeldHymn>& hymns);

// Whether a title says no more than the beginning of the first line:
// "Abide with Me" and "Abide with me; fast falls the eventide".
bool titleBeginsFirstLine(std::string_view title, std::string_view firstLine);

}  // namespace cantidex::hymnal
