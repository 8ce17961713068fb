#include "hymnal/church_year.h"

#include <algorithm>
#include <array>

#include "hymnal/text_match.h"

namespace cantidex::hymnal {

namespace {

// The names a season goes by, folded as orderKey folds them (so "All
// Saints'" is "all saints"); a text names a season when it is one of
// them, or begins with one followed by more words. A day of a season is
// no name of the season itself.
struct SeasonName {
    std::string_view name;
    std::size_t place;
    bool day = false;
};

constexpr std::array<SeasonName, 43> seasonNames{{
    {"advent", 0},
    {"adventtide", 0},
    {"christmas", 1},
    {"christmastide", 1},
    {"nativity", 1},
    {"epiphany", 2},
    {"epiphanytide", 2},
    {"lent", 3},
    {"lenten", 3},
    {"lententide", 3},
    {"ash wednesday", 3, true},
    {"holy week", 4},
    {"passiontide", 4},
    {"palm sunday", 4, true},
    {"passion sunday", 4, true},
    {"maundy thursday", 4, true},
    {"holy thursday", 4, true},
    {"good friday", 4, true},
    {"holy saturday", 4, true},
    {"easter", 5},
    {"eastertide", 5},
    {"paschaltide", 5},
    {"pascha", 5},
    {"ascension", 6},
    {"ascensiontide", 6},
    {"pentecost", 7},
    {"whitsun", 7},
    {"whitsuntide", 7},
    {"whitsunday", 7},
    {"whit sunday", 7},
    {"trinity", 8},
    {"trinitytide", 8},
    {"trinity sunday", 8},
    {"holy trinity", 8},
    {"reformation", 9},
    {"reformation day", 9},
    {"all saints", 10},
    {"all saints day", 10},
    {"all hallows", 10},
    {"thanksgiving", 11},
    {"thanksgiving day", 11},
    {"christ the king", 12},
    {"reign of christ", 12},
}};

constexpr std::array<std::string_view, seasonCount> headings{
    "Advent",    "Christmas", "Epiphany",    "Lent",        "Holy Week",    "Easter",         "Ascension",
    "Pentecost", "Trinity",   "Reformation", "All Saints",  "Thanksgiving", "Christ the King",
};

// The name the key is, or begins with before a blank: the longest such
// ("palm sunday" of "palm sunday procession").
const SeasonName* nameAtStart(const std::string& key) {
    const SeasonName* found = nullptr;
    for (const auto& season : seasonNames) {
        const bool begins = key.starts_with(season.name) && (key.size() == season.name.size() || key[season.name.size()] == ' ');
        if (begins && (found == nullptr || season.name.size() > found->name.size())) found = &season;
    }
    return found;
}

}  // namespace

std::size_t seasonPlace(std::string_view cp437) {
    const SeasonName* name = nameAtStart(orderKey(cp437));
    return name == nullptr ? seasonCount : name->place;
}

std::string_view seasonHeading(std::size_t place) { return place < seasonCount ? headings[place] : std::string_view{}; }

std::optional<std::size_t> seasonNamedBy(std::string_view cp437) {
    const std::string key = orderKey(cp437);
    const SeasonName* name = nameAtStart(key);
    if (name == nullptr || name->day || name->name.size() != key.size()) return std::nullopt;
    return name->place;
}

bool isSeasonName(std::string_view cp437) { return seasonNamedBy(cp437).has_value(); }

bool fieldInSeason(std::string_view cp437, std::size_t place) {
    for (std::size_t at = 0; at <= cp437.size();) {
        const auto stop = std::min(cp437.find_first_of(";,", at), cp437.size());
        if (seasonPlace(cp437.substr(at, stop - at)) == place) return true;
        at = stop + 1;
    }
    return false;
}

}  // namespace cantidex::hymnal
