#pragma once
// The people (and the sources) an AUTHOR or COMPOSER field names, read for
// an index by surname: "Isaac Watts" is indexed as "Watts, Isaac", "Irish,
// tr. Mary E. Byrne" under "Irish" and, as translator, "Byrne, Mary E.",
// "arr. Lowell Mason" under "Mason, Lowell" as arranger, while "Scottish
// Psalter, 1650", "French carol" and "Francis of Assisi" stay as written.

#include <string>
#include <string_view>
#include <vector>

namespace cantidex::hymnal {

struct Contributor {
    std::string heading;  // "Watts, Isaac", or the source as written; code page 437
    std::string role;     // "tr.", "arr." ...; empty for the author or composer
    std::string year;     // a year written after the name ("1650", "c. 1757")
};

std::vector<Contributor> contributorsOf(std::string_view field);

}  // namespace cantidex::hymnal
