/*
 * Both lookups fold the text with orderKey and compare it with tables already in folded form,
 * seasonPlace by leading name and isSeasonName by the whole key.
 */
#include "hymnal/church_year.h"

#include <algorithm>
#include <array>

#include "hymnal/text_match.h"

namespace cantidex::hymnal {

namespace {

// The names a season goes by, folded as orderKey folds them; a text names
// a season when it begins with one of them.
struct SeasonName {
    std::string_view name;
    std::size_t place;
};

// The first match wins, so a name that begins another must share its place: "trinity" already
// catches "trinity sunday", both 8.
constexpr std::array<SeasonName, 24> seasonNames{{
    {"advent", 0},         {"christmas", 1},      {"christmastide", 1},   {"nativity", 1},      {"epiphany", 2},
    {"epiphanytide", 2},   {"lent", 3},           {"ash wednesday", 3},   {"holy week", 4},     {"palm sunday", 4},
    {"passion sunday", 4}, {"maundy thursday", 4}, {"good friday", 4},    {"holy saturday", 4}, {"easter", 5},
    {"eastertide", 5},     {"ascension", 6},      {"pentecost", 7},       {"whitsunday", 7},    {"whitsun", 7},
    {"trinity", 8},        {"trinitytide", 8},    {"trinity sunday", 8},  {"holy trinity", 8},
}};

constexpr std::array<std::string_view, seasonCount> ownNames{"advent",    "christmas", "epiphany", "lent",   "holy week",
                                                          "easter",    "ascension", "pentecost", "trinity"};

}  // namespace

// Equality is on the whole key, so "christmastide" is false here although seasonPlace puts it at
// 1.
bool isSeasonName(std::string_view cp437) {
    return std::find(ownNames.begin(), ownNames.end(), orderKey(cp437)) != ownNames.end();
}

std::size_t seasonPlace(std::string_view cp437) {
    const std::string key = orderKey(cp437);
    // The name must end the key or stand before a space: "lent 3" gives 3, while "lenten" falls
    // through to seasonCount.
    for (const auto& season : seasonNames)
        if (key.starts_with(season.name) && (key.size() == season.name.size() || key[season.name.size()] == ' '))
            return season.place;
    return seasonCount;
}

}  // namespace cantidex::hymnal
