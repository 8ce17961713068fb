#pragma once
// Hymns suggested for a day: ranked by what they share with the day's
// readings, its season of the church year and its occasion, those sung in
// the last weeks put after the others.
//
// A hymn's score is the sum of:
//   - for each reading (a run of references to one book), the best that any
//     of the hymn's BIBLE references shares with it:
//       a verse                           verseWeight    10
//       a chapter, but no verse           chapterWeight   5
//       the book only                     bookWeight      1
//     A whole chapter holds every verse of it, as `find --scripture` reads
//     it ("JOH 3" shares a verse with "JOH 3:16"); a whole book (a reference
//     that names no chapter) shares only the book;
//   - the day's season named in CHURCHYR, as `find --season` reads it
//                                         seasonWeight    4
//   - each word of the occasion found among the words of SUBJECT or
//     CHURCHYR                            occasionWordWeight 2
//     The occasion's words leave out the names and days of seasons ("Lent",
//     "All Saints", "Palm Sunday": the season counts already), the words
//     that number and join the calendar's names ("Third Sunday after the
//     Epiphany" has none left), the weekdays, and "Christ", "Lord", "God"
//     and "Jesus", which nearly every day and hymn has. Words are compared
//     folded, as orderKey folds them, and without a plural "s".
// So a verse shared outranks a chapter shared, which outranks the season
// alone. A hymn that shares nothing is not suggested.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hymnal/hymn_record.h"
#include "hymnal/hymn_search.h"
#include "hymnal/scripture.h"
#include "hymnal/text_match.h"
#include "planning/church_calendar.h"
#include "planning/civil_date.h"
#include "planning/hymns_sung.h"
#include "planning/service_log.h"

namespace cantidex::planning {

inline constexpr int verseWeight = 10;
inline constexpr int chapterWeight = 5;
inline constexpr int bookWeight = 1;
inline constexpr int seasonWeight = 4;
inline constexpr int occasionWordWeight = 2;

// Hymns sung in this many weeks before the day go after the others.
inline constexpr int defaultRecentWeeks = 8;
inline constexpr int mostRecentWeeks = 1000;

// The day as the suggestions see it.
struct SuggestionDay {
    CivilDate date;
    std::string occasion;  // code page 437: the logged service's occasion, or the calendar's name of the day
    Season season = Season::advent;
    std::vector<hymnal::ScriptureRange> readings;  // none: season and occasion alone
    int recentWeeks = defaultRecentWeeks;
};

// The day's name and season from the calendar, and its occasion: that of
// its service in the log when one is logged with an occasion, else the
// calendar's name.
SuggestionDay dayOf(const CivilDate& date, const std::vector<ServiceHymn>& log);

// The words of an occasion that count, each folded and without a plural
// "s": "The Presentation of Christ in the Temple" gives "presentation" and
// "temple", "Harvest Thanksgiving" gives "harvest" (Thanksgiving is a
// season), "All Saints' Day" none.
std::vector<std::string> occasionWords(std::string_view cp437);

// What each hymn is compared with, made once for the day.
struct DayMatcher {
    std::vector<std::vector<hymnal::ScriptureRange>> readings;  // each a run of ranges of one book
    std::size_t seasonPlace = 0;                                // as hymnal::seasonPlace numbers them
    std::string seasonName;                                     // "Lent"
    std::vector<hymnal::WordPrefix> seasonWords;                // the season's name, as find --season also looks for it
    std::vector<std::string> occasionWords;
};

DayMatcher matcherFor(const SuggestionDay& day);

// How much of a reading a hymn's reference shares.
enum class Sharing : std::uint8_t { nothing, book, chapter, verse };

Sharing sharingOf(const hymnal::ScriptureRange& reading, const hymnal::ScriptureRange& hymn);

struct Suggestion {
    int hymnal = 0;
    std::uint32_t record = 0;
    hymnal::HymnRecord hymn;
    int score = 0;
    // Why, in the order of the score's parts, each reference the hymn's
    // own: "JOH 3:16 verse", "JOH 3:1-8 chapter", "ISA 1:1 book", "Lent
    // season", "occasion: temple".
    std::vector<std::string> reasons;
    std::string lastSung;  // the last day before the day it was sung, "" for none
    bool sungLately = false;  // lastSung within the recent weeks
};

// The hymn scored for the day; none when it shares nothing with it.
std::optional<Suggestion> suggestionFor(const DayMatcher& matcher, int hymnal, std::uint32_t record, std::span<const std::uint8_t> hymn);

// Each suggestion's last day sung before the day, by the index of days
// sung, and whether that is within the day's recent weeks.
void noteWhenSung(std::vector<Suggestion>& suggestions, const SungIndex& index, const SuggestionDay& day);

// Best first: those not sung lately by score, highest first, then by title
// (as find orders them), hymnal and record; then those sung lately, the same.
void rankSuggestions(std::vector<Suggestion>& suggestions);

// Why, as one line: "JOH 3:16 verse; Lent season; sung 2027-03-21" (the
// last for a hymn sung lately).
std::string reasonsText(const Suggestion& suggestion);

struct SuggestionResult {
    std::vector<Suggestion> suggestions;  // ranked
    std::vector<hymnal::UnreadHymnal> unread;
};

// The suggestions for the day from the hymnals asked for of the current
// folder, with the log given: every hymn of the seven is read once, those
// of the hymnals asked for scored, and all of them joined into one hymn as
// the concordance joins them for the days sung. A hymnal that cannot be
// opened is named in `unread`.
SuggestionResult suggestHymns(const SuggestionDay& day, const std::array<bool, hymnal::hymnalCount>& hymnals,
                              const std::vector<ServiceHymn>& log);

// A row of a lectionary: a day's readings, by its date or its name.
struct LectionaryRow {
    std::size_t line = 0;
    std::string date;      // "2027-03-28", or "" for a row by its name
    std::string occasion;  // code page 437: "Easter Day", or ""
    std::string readings;  // code page 437: "ACT 10:34-43; PSA 118; JOH 20:1-18"
};

// The row for the day: the first of its date, else the first whose
// occasion is one of the names (compared as orderKey reads them, letter
// case and punctuation set aside); none when no row is.
const LectionaryRow* lectionaryRowFor(const std::vector<LectionaryRow>& rows, const CivilDate& date,
                                      const std::vector<std::string_view>& names);

}  // namespace cantidex::planning
