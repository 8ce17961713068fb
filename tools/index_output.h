#pragma once
// The printed indexes as text (80 columns, dot leaders to the references at
// the right), as CSV (one row per reference), and as one self-contained,
// print-ready HTML page. The indexes hold code page 437; every output is
// UTF-8, and the HTML escapes every piece of text it takes from them.

#include <string>
#include <vector>

#include "hymnal/printed_index.h"

namespace cantidex::tool {

struct IndexBook {
    std::string title;         // the heading: a hymnal's title, or that of all seven
    std::vector<int> hymnals;  // the hymnals it covers, in order
    std::vector<hymnal::PrintedIndex> indexes;
};

// The width of a text line, so that it fits a terminal of 80 columns.
inline constexpr std::size_t textIndexWidth = 79;

std::string indexAsText(const IndexBook& book);
std::string indexAsCsv(const IndexBook& book);
std::string indexAsHtml(const IndexBook& book);

// Text made safe inside HTML, also inside attribute values.
std::string htmlEscaped(std::string_view utf8);

}  // namespace cantidex::tool
