#include "hymnal/hymn_search.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <string>

#include "files/errors.h"
#include "hymnal/church_year.h"

namespace cantidex::hymnal {

namespace {


std::span<const std::uint8_t> fieldOf(std::span<const std::uint8_t> hymn, HymnField field) {
    return hymn.subspan(fieldOffset(field), hymnFieldLength);
}

std::string_view textOf(std::span<const std::uint8_t> hymn, HymnField field) { return trimmed(fieldOf(hymn, field)); }

void note(MatchedFields* matched, HymnField field) {
    if (matched != nullptr) matched->set(static_cast<std::size_t>(field));
}

bool allInField(HymnField which, const std::vector<WordPrefix>& words, std::span<const std::uint8_t> hymn) {
    const auto field = fieldOf(hymn, which);
    return std::all_of(words.begin(), words.end(), [&](const WordPrefix& word) { return word.matches(field); });
}

bool allInField(const FieldWords& condition, std::span<const std::uint8_t> hymn) {
    return allInField(condition.field, condition.words, hymn);
}

// The first field, in field order, that has a word beginning with it: the
// whole record is searched in one pass, field by field.
std::optional<HymnField> fieldWith(const WordPrefix& word, std::span<const std::uint8_t> hymn) {
    const std::size_t at = word.firstMatchIn(hymn.first(hymnRecordLength), hymnFieldLength);
    if (at == std::string_view::npos) return std::nullopt;
    return static_cast<HymnField>(at / hymnFieldLength);
}

}  // namespace

bool hymnFits(const HymnQuery& query, std::span<const std::uint8_t> hymn, MatchedFields* matched) {
    for (const auto& condition : query.fields) {
        if (!allInField(condition, hymn)) return false;
        note(matched, condition.field);
    }
    for (const auto& season : query.seasons) {
        const bool named = fieldInSeason(textOf(hymn, HymnField::CHURCHYR), season.season);
        if (!named && !allInField(HymnField::CHURCHYR, season.words, hymn)) return false;
        note(matched, HymnField::CHURCHYR);
    }
    for (const auto& word : query.words) {
        const auto field = fieldWith(word, hymn);
        if (!field) return false;
        note(matched, *field);
    }
    if (!query.scripture.empty()) {
        if (!anyOverlap(readScripture(textOf(hymn, HymnField::BIBLE)).ranges, query.scripture)) return false;
        note(matched, HymnField::BIBLE);
    }
    if (query.meter) {
        if (!meterFits(*query.meter, readMeter(textOf(hymn, HymnField::METER)))) return false;
        note(matched, HymnField::METER);
    }
    return true;
}

namespace {

// The order of find's answer over hymns held anywhere: title, hymnal, record.
template <typename Hymns>
std::vector<std::size_t> titleOrder(const Hymns& hymns) {
    std::vector<std::string> keys;
    keys.reserve(hymns.size());
    for (const auto& found : hymns) keys.push_back(sortingKey(textOf(found.hymn.bytes, HymnField::TITLE)));
    std::vector<std::size_t> positions(hymns.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        const FoundHymn &x = hymns[a], &y = hymns[b];
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        if (const int order = textOf(x.hymn.bytes, HymnField::TITLE).compare(textOf(y.hymn.bytes, HymnField::TITLE)); order != 0)
            return order < 0;
        if (x.hymnal != y.hymnal) return x.hymnal < y.hymnal;
        return x.record < y.record;
    });
    return positions;
}

template <typename Hymns>
std::vector<FoundHymn> inTitleOrder(Hymns& hymns) {
    std::vector<FoundHymn> sorted;
    sorted.reserve(hymns.size());
    for (const std::size_t i : titleOrder(hymns)) sorted.push_back(std::move(hymns[i]));
    return sorted;
}

}  // namespace

void sortByTitle(std::vector<FoundHymn>& hymns) { hymns = inTitleOrder(hymns); }

FindResult findHymns(const HymnQuery& query) {
    FindResult result;
    // Gathered where growing moves nothing, then put in order once.
    std::deque<FoundHymn> found;
    for (int number = 1; number <= static_cast<int>(hymnalCount); ++number) {
        if (!query.hymnals[static_cast<std::size_t>(number - 1)]) continue;
        const ReadingOutcome outcome = readHymnal(number, [&](std::uint32_t record, std::span<const std::uint8_t> hymn) {
            MatchedFields matched;
            if (!hymnFits(query, hymn, &matched)) return;
            FoundHymn& one = found.emplace_back();
            one.hymnal = number;
            one.record = record;
            std::copy(hymn.begin(), hymn.end(), one.hymn.bytes.begin());
            one.matched = matched;
        });
        if (outcome == ReadingOutcome::failed) result.unread.push_back({number, outcome, files::ERROR()});
    }
    result.hymns = inTitleOrder(found);
    return result;
}

}  // namespace cantidex::hymnal
