#pragma once
// Finding hymns across the seven hymnals: every condition of a query must
// hold. Words match the beginnings of words in any field; a field's words
// only in that field; a season by any of its names; a scripture reference every hymn whose BIBLE field
// shares a verse with it; a meter every hymn of that meter. Text is
// matched without regard to letter case and accents.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include "hymnal/meter.h"
#include "hymnal/scripture.h"
#include "hymnal/text_match.h"

namespace cantidex::hymnal {

// Words that must all begin words of one field.
struct FieldWords {
    HymnField field;
    std::vector<WordPrefix> words;
};

// A season asked for by one of its names ("--season eastertide"): the
// CHURCHYR field names that season in any of its names or days, or holds
// the words as asked.
struct SeasonWords {
    std::size_t season = 0;  // its place in the church year
    std::vector<WordPrefix> words;
};

struct HymnQuery {
    std::vector<WordPrefix> words;      // each in some field
    std::vector<FieldWords> fields;     // each in its field
    std::vector<SeasonWords> seasons;   // each in CHURCHYR
    std::vector<ScriptureRange> scripture;  // any of them, in BIBLE; none: no condition
    std::optional<Meter> meter;         // in METER
    std::array<bool, hymnalCount> hymnals{true, true, true, true, true, true, true};
};

// The fields a hymn's conditions were met in, one bit for each field.
using MatchedFields = std::bitset<hymnFieldCount>;

// Whether the hymn (its 650 bytes) meets every condition of the query.
bool hymnFits(const HymnQuery& query, std::span<const std::uint8_t> hymn, MatchedFields* matched = nullptr);

struct FoundHymn {
    int hymnal = 0;
    std::uint32_t record = 0;
    HymnRecord hymn;
    MatchedFields matched;
};

// A hymnal of the query that could not be read, and why.
struct UnreadHymnal {
    int hymnal = 0;
    ReadingOutcome outcome = ReadingOutcome::missing;
    std::string reason;  // why it could not be opened, for `failed`
};

struct FindResult {
    std::vector<FoundHymn> hymns;  // by title (as people read it), then hymnal, then record
    std::vector<UnreadHymnal> unread;
};

// The hymns of the hymnals of the current folder that meet the query. A
// missing hymnal holds no hymns and is no failure; one that cannot be
// opened is named in `unread`. A hymnal open for changes in a running
// program is read beside it.
FindResult findHymns(const HymnQuery& query);

// Puts hymns in the order of find's answer: title, hymnal, record.
void sortByTitle(std::vector<FoundHymn>& hymns);

}  // namespace cantidex::hymnal
