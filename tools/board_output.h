#pragma once
// The hymn board and the bulletin of a day's service, as text (the numbers
// in block characters seven lines high, for a board read across a church)
// and as one self-contained, print-ready HTML page (the board on a page of
// its own in numerals as large as the page holds, then the bulletin). The
// log holds code page 437; both outputs are UTF-8.

#include <string>
#include <vector>

#include "planning/hymn_board.h"

namespace cantidex::tool {

// The block letters of a reference, one string a row, seven rows; digits,
// letters (as capitals), '-', '.', '/' and blanks, any other character as
// a '?' block.
std::vector<std::string> blockRows(const std::string& reference);

// The bulletin's lines, code page 437, columns aligned three blanks apart:
// the place when one is logged, "Hymn 119", the title, the tune when known,
// and the hymnal when the service drew on several.
std::vector<std::string> bulletinLines(const planning::HymnBoard& board);

std::string boardAsText(const planning::HymnBoard& board);
std::string boardAsHtml(const planning::HymnBoard& board);

}  // namespace cantidex::tool
