#pragma once
// The seasons of the church year in their order, for the CHURCHYR field:
// Advent, Christmas, Epiphany, Lent, Holy Week, Easter, Ascension,
// Pentecost, Trinity, then the days of the autumn that hymnals give a
// section of their own: Reformation, All Saints, Thanksgiving and Christ
// the King. A season goes by several names, which are read as one
// ("Easter", "Eastertide" and "Paschaltide"; "Lent" and "Lenten";
// "Pentecost", "Whitsun" and "Whitsuntide"), and a field may name it by a
// day of it ("Palm Sunday" and "Good Friday" are in Holy Week, "Ash
// Wednesday" in Lent) or by more words after its name ("Christmas Eve",
// "Lent 2").

#include <cstddef>
#include <optional>
#include <string_view>

namespace cantidex::hymnal {

inline constexpr std::size_t seasonCount = 13;

// The place of the season a field's text names, 0 for Advent to 12 for
// Christ the King; seasonCount for a text that names none of them
// ("General", "Evening").
std::size_t seasonPlace(std::string_view cp437);

// The season's heading in the church-year index: "Easter" for place 5.
std::string_view seasonHeading(std::size_t place);

// Whether the text is one of the season's own names ("Eastertide",
// "Holy Week"), not a day of it ("Palm Sunday") or more ("Lent 2").
bool isSeasonName(std::string_view cp437);

// The season a text asked for names by one of its own names, as
// isSeasonName reads it; nullopt for any other text.
std::optional<std::size_t> seasonNamedBy(std::string_view cp437);

// Whether a CHURCHYR field, whose pieces stand apart by ";" or ","
// ("Easter; Ascension"), has one in the season at that place.
bool fieldInSeason(std::string_view cp437, std::size_t place);

}  // namespace cantidex::hymnal
