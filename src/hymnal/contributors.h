#pragma once
// The people, sources and traditions an AUTHOR or COMPOSER field names,
// read as hymnals print their credit lines, for an index by surname.
//
//   "Isaac Watts, 1674-1748"          Watts, Isaac (1674-1748)
//   "Johann Crüger (1598-1662)"       Crüger, Johann (1598-1662)
//   "Katharina von Schlegel, b. 1697; tr. J. Borthwick"
//                                     Schlegel, Katharina von (b. 1697); Borthwick, J. as tr.
//   "Latin, 9th cent.; tr. John M. Neale, 1818-1866"
//                                     Latin, 9th cent.; Neale, John M. (1818-1866) as tr.
//   "Geistliche Kirchengesäng, Cologne, 1623", "Plainsong, Mode V"
//                                     a source, as written
//
// Several people are joined by ";", "and" or "&"; a role ("tr.",
// "arr.", "harm.", "alt.", "adapt.", "para.", "attr.", "st. 1-3" ...) goes
// before a name or, said of the one before, after it. A person's dates
// (a life, "b. 1697", "d. 1434", "fl. 1550", a century) are kept apart
// from the name, for the index to print once after it; a source or a tradition ("Piae Cantiones, 1582",
// "German, 15th cent.", "African American spiritual") stands as written,
// never turned round. What cannot be read so is kept whole as one heading.
// The text is code page 437, as stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cantidex::hymnal {

enum class ContributorKind : std::uint8_t {
    person,  // heading turned round ("Watts, Isaac"), dates apart
    source,  // a book, a tune's source, a tradition: as written, with its year or century
    unread,  // a credit line not understood, kept whole
};

struct Contributor {
    std::string heading;  // "Watts, Isaac", "Piae Cantiones, 1582"
    std::string dates;    // a person's: "1674-1748", "b. 1697", "c.1450-1517", "12th cent."; else empty
    std::string role;     // "tr.", "arr.", "st. 4", "tr., alt." ...; empty for the author or composer
    ContributorKind kind = ContributorKind::person;

    friend bool operator==(const Contributor&, const Contributor&) = default;
};

std::vector<Contributor> contributorsOf(std::string_view field);

// Of the dates the hymns give one person (some give none, some another
// form), the ones the index prints once with the name: a life from birth
// to death before a single year, then the most often given, then the first.
std::string datesToPrint(const std::vector<std::string>& given);

}  // namespace cantidex::hymnal
