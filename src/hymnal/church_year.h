#pragma once
// The seasons of the church year in their order, for the CHURCHYR field:
// Advent, Christmas, Epiphany, Lent, Holy Week, Easter, Ascension,
// Pentecost, Trinity. A field names a season by its name or by a day of it
// ("Palm Sunday" is in Holy Week, "Trinity Sunday" in Trinity).

#include <cstddef>
#include <string_view>

namespace cantidex::hymnal {

inline constexpr std::size_t seasonCount = 9;

// The place of the season a field's text names, 0 for Advent to 8 for
// Trinity; seasonCount for a text that names none of them ("General",
// "Reformation").
std::size_t seasonPlace(std::string_view cp437);

// Whether the text is the season's own name ("Holy Week", not "Palm
// Sunday"), which the index puts before the days of the season.
bool isSeasonName(std::string_view cp437);

}  // namespace cantidex::hymnal
