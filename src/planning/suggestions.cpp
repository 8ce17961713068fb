#include "planning/suggestions.h"

#include <algorithm>
#include <numeric>

#include "files/errors.h"
#include "hymnal/church_year.h"
#include "hymnal/hymnal_reading.h"

namespace cantidex::planning {

namespace {

using hymnal::HymnField;
using hymnal::ScriptureRange;

std::string_view textOf(std::span<const std::uint8_t> hymn, HymnField field) {
    return hymnal::trimmed(hymn.subspan(hymnal::fieldOffset(field), hymnal::hymnFieldLength));
}

// The words of a text as orderKey folds it.
std::vector<std::string> foldedWords(std::string_view cp437) {
    std::vector<std::string> words;
    const std::string key = hymnal::orderKey(cp437);
    for (std::size_t at = 0; at < key.size();) {
        const std::size_t blank = std::min(key.find(' ', at), key.size());
        words.push_back(key.substr(at, blank - at));
        at = blank + 1;
    }
    return words;
}

// A folded word without a plural "s": "saints" and "saint" are one word;
// "cross" stays.
std::string stemOf(std::string word) {
    if (word.size() > 3 && word.back() == 's' && word[word.size() - 2] != 's') word.pop_back();
    return word;
}

// Words of the calendar's names that tell no day from another, and words
// nearly every day and hymn has, as stemOf gives them ("jesus" is "jesu").
constexpr std::array<std::string_view, 34> commonWords{
    "a",      "an",     "and",     "the",      "of",       "in",       "on",     "at",     "to",      "for",     "our",
    "after",  "before", "eve",     "day",      "sunday",   "monday",   "tuesday", "wednesday", "thursday", "friday", "saturday",
    "first",  "second", "third",   "fourth",   "fifth",    "sixth",    "seventh", "last",   "christ",  "lord",    "god",
    "jesu"};

bool isCommon(std::string_view word) { return std::find(commonWords.begin(), commonWords.end(), word) != commonWords.end(); }

// The shortest run of words from `at` that names a season or a day of one
// ("lent", "all saints", "palm sunday"); 0 when none does.
std::size_t seasonWordsAt(const std::vector<std::string>& words, std::size_t at) {
    constexpr std::size_t longestName = 3;  // "christ the king", "reign of christ"
    std::string phrase;
    for (std::size_t count = 1; count <= longestName && at + count <= words.size(); ++count) {
        phrase += (count == 1 ? "" : " ") + words[at + count - 1];
        if (hymnal::seasonPlace(phrase) != hymnal::seasonCount) return count;
    }
    return 0;
}

bool isWholeBook(const ScriptureRange& range) {
    return range.from == hymnal::versesPerChapter &&
           range.to == hymnal::bibleBooks[range.book].chapters * hymnal::versesPerChapter + (hymnal::versesPerChapter - 1);
}

std::uint32_t chapterOf(std::uint32_t position) { return position / hymnal::versesPerChapter; }

// The readings: each reference is one, and the verses that follow it in
// the same chapter ("PSA 118:1-2, 14-24") are of the same reading.
std::vector<std::vector<ScriptureRange>> readingsOf(const std::vector<ScriptureRange>& ranges) {
    std::vector<std::vector<ScriptureRange>> readings;
    for (const auto& range : ranges) {
        const bool sameChapter = !readings.empty() && readings.back().back().book == range.book &&
                                 chapterOf(readings.back().back().to) == chapterOf(range.from) &&
                                 chapterOf(range.from) == chapterOf(range.to);
        if (!sameChapter) readings.emplace_back();
        readings.back().push_back(range);
    }
    return readings;
}

int weightOf(Sharing sharing) {
    switch (sharing) {
        case Sharing::verse: return verseWeight;
        case Sharing::chapter: return chapterWeight;
        case Sharing::book: return bookWeight;
        case Sharing::nothing: break;
    }
    return 0;
}

std::string reasonOf(const ScriptureRange& hymn, Sharing sharing) {
    switch (sharing) {
        case Sharing::verse: return hymnal::scriptureText(hymn) + " verse";
        case Sharing::chapter: return hymnal::scriptureText(hymn) + " chapter";
        default: return hymnal::scriptureText(hymn) + " book";
    }
}

void addReason(Suggestion& suggestion, int weight, std::string reason) {
    suggestion.score += weight;
    if (std::find(suggestion.reasons.begin(), suggestion.reasons.end(), reason) == suggestion.reasons.end())
        suggestion.reasons.push_back(std::move(reason));
}

void scoreScripture(const DayMatcher& matcher, std::span<const std::uint8_t> hymn, Suggestion& suggestion) {
    const std::string_view bible = textOf(hymn, HymnField::BIBLE);
    if (matcher.readings.empty() || bible.empty()) return;
    const std::vector<ScriptureRange> ranges = hymnal::readScripture(bible).ranges;
    struct Shared {
        Sharing sharing;
        const ScriptureRange* range;
    };
    std::vector<Shared> shared;
    for (const auto& reading : matcher.readings) {
        Shared best{Sharing::nothing, nullptr};
        for (const auto& read : reading)
            for (const auto& range : ranges)
                if (const Sharing sharing = sharingOf(read, range); sharing > best.sharing) best = {sharing, &range};
        if (best.range != nullptr) shared.push_back(best);
    }
    // The reasons from the most shared down.
    std::stable_sort(shared.begin(), shared.end(), [](const Shared& a, const Shared& b) { return a.sharing > b.sharing; });
    for (const auto& one : shared) addReason(suggestion, weightOf(one.sharing), reasonOf(*one.range, one.sharing));
}

void scoreSeason(const DayMatcher& matcher, std::span<const std::uint8_t> hymn, Suggestion& suggestion) {
    const std::string_view churchYear = textOf(hymn, HymnField::CHURCHYR);
    if (churchYear.empty()) return;
    const bool named = hymnal::fieldInSeason(churchYear, matcher.seasonPlace);
    const bool worded = !matcher.seasonWords.empty() &&
                        std::all_of(matcher.seasonWords.begin(), matcher.seasonWords.end(),
                                    [&](const hymnal::WordPrefix& word) { return word.matches(churchYear); });
    if (named || worded) addReason(suggestion, seasonWeight, matcher.seasonName + " season");
}

void scoreOccasion(const DayMatcher& matcher, std::span<const std::uint8_t> hymn, Suggestion& suggestion) {
    if (matcher.occasionWords.empty()) return;
    const std::string_view subject = textOf(hymn, HymnField::SUBJECT), churchYear = textOf(hymn, HymnField::CHURCHYR);
    if (subject.empty() && churchYear.empty()) return;
    std::vector<std::string> words;
    for (const std::string_view field : {subject, churchYear})
        for (auto& word : foldedWords(field)) words.push_back(stemOf(std::move(word)));
    std::string shared;
    int weight = 0;
    for (const auto& word : matcher.occasionWords) {
        if (std::find(words.begin(), words.end(), word) == words.end()) continue;
        shared += (shared.empty() ? "" : ", ") + word;
        weight += occasionWordWeight;
    }
    if (weight != 0) addReason(suggestion, weight, "occasion: " + shared);
}

}  // namespace

SuggestionDay dayOf(const CivilDate& date, const std::vector<ServiceHymn>& log) {
    const CalendarDay calendar = dayOfChurchYear(date);
    SuggestionDay day;
    day.date = date;
    day.season = calendar.season;
    day.occasion = calendar.name;
    const std::string iso = isoDate(date);
    const auto first = std::lower_bound(log.begin(), log.end(), iso, [](const ServiceHymn& hymn, const std::string& d) { return hymn.date < d; });
    for (auto at = first; at != log.end() && at->date == iso; ++at)
        if (!at->occasion.empty()) {
            day.occasion = at->occasion;
            break;
        }
    return day;
}

std::vector<std::string> occasionWords(std::string_view cp437) {
    const std::vector<std::string> words = foldedWords(cp437);
    std::vector<std::string> kept;
    for (std::size_t at = 0; at < words.size();) {
        if (const std::size_t season = seasonWordsAt(words, at); season != 0) {
            at += season;
            continue;
        }
        std::string word = stemOf(words[at++]);
        if (!isCommon(word) && std::find(kept.begin(), kept.end(), word) == kept.end()) kept.push_back(std::move(word));
    }
    return kept;
}

DayMatcher matcherFor(const SuggestionDay& day) {
    DayMatcher matcher;
    matcher.readings = readingsOf(day.readings);
    matcher.seasonName = std::string(seasonName(day.season));
    // The calendar's seasons are the church-year index's, by name.
    matcher.seasonPlace = hymnal::seasonNamedBy(matcher.seasonName).value_or(static_cast<std::size_t>(day.season));
    for (std::size_t at = 0; at < matcher.seasonName.size();) {
        const std::size_t blank = std::min(matcher.seasonName.find(' ', at), matcher.seasonName.size());
        matcher.seasonWords.push_back(hymnal::WordPrefix::fromCp437(matcher.seasonName.substr(at, blank - at)));
        at = blank + 1;
    }
    matcher.occasionWords = occasionWords(day.occasion);
    return matcher;
}

Sharing sharingOf(const ScriptureRange& reading, const ScriptureRange& hymn) {
    if (reading.book != hymn.book) return Sharing::nothing;
    if (isWholeBook(reading) || isWholeBook(hymn)) return Sharing::book;
    if (hymnal::overlaps(reading, hymn)) return Sharing::verse;
    const bool chapterShared = chapterOf(reading.from) <= chapterOf(hymn.to) && chapterOf(hymn.from) <= chapterOf(reading.to);
    return chapterShared ? Sharing::chapter : Sharing::book;
}

std::optional<Suggestion> suggestionFor(const DayMatcher& matcher, int hymnal, std::uint32_t record, std::span<const std::uint8_t> hymn) {
    Suggestion suggestion;
    scoreScripture(matcher, hymn, suggestion);
    scoreSeason(matcher, hymn, suggestion);
    scoreOccasion(matcher, hymn, suggestion);
    if (suggestion.score == 0) return std::nullopt;
    suggestion.hymnal = hymnal;
    suggestion.record = record;
    std::copy(hymn.begin(), hymn.begin() + hymnal::hymnRecordLength, suggestion.hymn.bytes.begin());
    return suggestion;
}

void noteWhenSung(std::vector<Suggestion>& suggestions, const SungIndex& index, const SuggestionDay& day) {
    const std::string iso = isoDate(day.date);
    const std::string recentFrom = isoDate(addDays(day.date, -7 * static_cast<std::int64_t>(day.recentWeeks)));
    for (auto& suggestion : suggestions) {
        // Newest first: the first before the day is the last sung.
        const auto& dates = datesSung(index, suggestion.hymnal, suggestion.record);
        const auto last = std::find_if(dates.begin(), dates.end(), [&](const std::string& d) { return d < iso; });
        suggestion.lastSung = last == dates.end() ? std::string() : *last;
        suggestion.sungLately = !suggestion.lastSung.empty() && suggestion.lastSung >= recentFrom;
    }
}

void rankSuggestions(std::vector<Suggestion>& suggestions) {
    std::vector<std::string> keys;
    keys.reserve(suggestions.size());
    for (const auto& s : suggestions) keys.push_back(hymnal::sortingKey(textOf(s.hymn.bytes, HymnField::TITLE)));
    std::vector<std::size_t> order(suggestions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Suggestion &x = suggestions[a], &y = suggestions[b];
        if (x.sungLately != y.sungLately) return !x.sungLately;
        if (x.score != y.score) return x.score > y.score;
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        if (const int titles = textOf(x.hymn.bytes, HymnField::TITLE).compare(textOf(y.hymn.bytes, HymnField::TITLE)); titles != 0)
            return titles < 0;
        if (x.hymnal != y.hymnal) return x.hymnal < y.hymnal;
        return x.record < y.record;
    });
    std::vector<Suggestion> ranked;
    ranked.reserve(suggestions.size());
    for (const std::size_t i : order) ranked.push_back(std::move(suggestions[i]));
    suggestions = std::move(ranked);
}

std::string reasonsText(const Suggestion& suggestion) {
    std::string text;
    for (const auto& reason : suggestion.reasons) text += (text.empty() ? "" : "; ") + reason;
    if (suggestion.sungLately) text += (text.empty() ? "" : "; ") + std::string("sung ") + suggestion.lastSung;
    return text;
}

SuggestionResult suggestHymns(const SuggestionDay& day, const std::array<bool, hymnal::hymnalCount>& hymnals,
                              const std::vector<ServiceHymn>& log) {
    const DayMatcher matcher = matcherFor(day);
    SuggestionResult result;
    // Every hymn of the seven joins the hymns sung into one hymn, so all
    // are read when there is a log; without one only those asked for.
    std::vector<SungHymn> everyHymn;
    hymnal::HymnRecord read;
    for (int number = 1; number <= static_cast<int>(hymnal::hymnalCount); ++number) {
        const bool asked = hymnals[static_cast<std::size_t>(number - 1)];
        if (!asked && log.empty()) continue;
        const hymnal::ReadingOutcome outcome = hymnal::readHymnal(number, [&](std::uint32_t record, std::span<const std::uint8_t> hymn) {
            if (asked)
                if (auto suggestion = suggestionFor(matcher, number, record, hymn)) result.suggestions.push_back(std::move(*suggestion));
            if (log.empty()) return;
            std::copy(hymn.begin(), hymn.begin() + hymnal::hymnRecordLength, read.bytes.begin());
            everyHymn.push_back(sungHymnOf(number, record, read));
        });
        if (asked && outcome == hymnal::ReadingOutcome::failed) result.unread.push_back({number, outcome, files::ERROR()});
    }
    if (!log.empty()) noteWhenSung(result.suggestions, indexSung(everyHymn, log), day);
    rankSuggestions(result.suggestions);
    return result;
}

const LectionaryRow* lectionaryRowFor(const std::vector<LectionaryRow>& rows, const CivilDate& date,
                                      const std::vector<std::string_view>& names) {
    const std::string iso = isoDate(date);
    for (const auto& row : rows)
        if (row.date == iso) return &row;
    // A row of a date is that day's only; the others go by their names.
    for (const auto name : names) {
        const std::string key = hymnal::orderKey(name);
        if (key.empty()) continue;
        for (const auto& row : rows)
            if (row.date.empty() && !row.occasion.empty() && hymnal::orderKey(row.occasion) == key) return &row;
    }
    return nullptr;
}

}  // namespace cantidex::planning
