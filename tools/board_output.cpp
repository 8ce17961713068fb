#include "board_output.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "hymnal/hymnals.h"
#include "index_output.h"
#include "platform/cp437.h"
#include "version.h"

namespace cantidex::tool {

namespace {

using planning::BoardHymn;
using planning::HymnBoard;

std::string utf8(std::string_view cp437) { return platform::cp437TextToUtf8(cp437); }

// ---- The block letters ------------------------------------------------------

constexpr std::size_t glyphRows = 7;

struct Glyph {
    char character;
    std::array<std::string_view, glyphRows> rows;
};

// Five columns by seven rows each, drawn with '#'.
constexpr std::array<Glyph, 41> glyphs{{
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
}};

const Glyph& glyphOf(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& glyph : glyphs)
        if (glyph.character == c) return glyph;
    return glyphs.back();  // '?'
}

// ---- The heading -------------------------------------------------------------

// The occasion (when the log names one) and the day, as the heading says them.
std::vector<std::string> headingLines(const HymnBoard& board) {
    std::vector<std::string> lines;
    if (!board.occasion.empty()) lines.push_back(utf8(board.occasion));
    lines.push_back(planning::longDate(*planning::parseIsoDate(board.date)));
    return lines;
}

// The reference a hymn is posted under; a hymn logged without one is
// posted by its title.
bool hasReference(const BoardHymn& hymn) { return !hymn.sung.hymnbook.empty(); }

std::string hymnalTitle(int number) { return std::string(hymnal::hymnals[static_cast<std::size_t>(number - 1)].title); }

// The columns of a bulletin line, code page 437.
std::vector<std::string> bulletinColumns(const HymnBoard& board, const BoardHymn& hymn, bool placed) {
    std::vector<std::string> columns;
    if (placed) columns.push_back(hymn.sung.place);
    columns.push_back(hasReference(hymn) ? "Hymn " + hymn.sung.hymnbook : "Hymn");
    columns.push_back(hymn.sung.title);
    columns.push_back(hymn.tune);
    if (board.severalHymnals) columns.push_back(hymnalTitle(hymn.sung.hymnal));
    return columns;
}

bool anyPlaced(const HymnBoard& board) {
    return std::any_of(board.hymns.begin(), board.hymns.end(), [](const BoardHymn& hymn) { return !hymn.sung.place.empty(); });
}

// ---- HTML -------------------------------------------------------------------

// The board fills its own page: the numbers as large as the page holds
// them, one a row, in a sans-serif face with figures of one height; the
// bulletin follows on the next page in the index's serif face.
constexpr std::string_view styleSheet = R"(
body { font-family: Georgia, "Times New Roman", serif; line-height: 1.35; color: #000; background: #fff;
       max-width: 50em; margin: 2em auto; padding: 0 1em; }
header { text-align: center; }
header h1 { font-size: 1.6em; margin: 0 0 .1em; }
header p { margin: 0; }
.board header { font-size: .9em; }
.numbers { list-style: none; margin: 4mm 0 0; padding: 0; text-align: center; }
.numbers li { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif; font-weight: bold;
              font-variant-numeric: lining-nums tabular-nums; line-height: 1.05; white-space: nowrap; }
.numbers li.by-title { font-family: inherit; font-weight: normal; font-style: italic; }
.bulletin { break-before: page; margin-top: 3em; }
.bulletin table { border-collapse: collapse; margin: 1.5em auto 0; }
.bulletin td { padding: .25em .5em; vertical-align: baseline; }
.bulletin td.number, .bulletin td.tune { white-space: nowrap; }
.bulletin td.hymnal { font-size: .85em; font-style: italic; }
.program { text-align: center; font-size: .75em; margin-top: 3em; }
@media print {
  @page { margin: 12mm; }
  body { max-width: none; margin: 0; padding: 0; font-size: 12pt; }
  .bulletin { margin-top: 0; }
}
)";

// The numbers' size: as large as the page's height holds them all (the
// smaller of a Letter and an A4 page, less the margins and the heading)
// and its width holds the longest, 100 mm at most.
std::string numberSize(const HymnBoard& board) {
    std::size_t longest = 1;
    for (const BoardHymn& hymn : board.hymns)
        if (hasReference(hymn)) longest = std::max(longest, utf8(hymn.sung.hymnbook).size());
    const double byHeight = 205.0 / static_cast<double>(std::max<std::size_t>(board.hymns.size(), 1));
    const double byWidth = 290.0 / static_cast<double>(longest);
    char size[32];
    std::snprintf(size, sizeof size, "%.1fmm", std::min({100.0, byHeight, byWidth}));
    return size;
}

std::string htmlHeader(const HymnBoard& board) {
    const std::vector<std::string> lines = headingLines(board);
    std::string out = "<header>\n<h1>" + htmlEscaped(lines.front()) + "</h1>\n";
    for (std::size_t i = 1; i < lines.size(); ++i) out += "<p>" + htmlEscaped(lines[i]) + "</p>\n";
    return out + "</header>\n";
}

std::string htmlBoard(const HymnBoard& board) {
    const std::string size = numberSize(board);
    std::string out = "<section class=\"board\">\n" + htmlHeader(board) + "<ol class=\"numbers\">\n";
    for (const BoardHymn& hymn : board.hymns) {
        if (hasReference(hymn))
            out += "<li style=\"font-size: " + size + "\">" + htmlEscaped(utf8(hymn.sung.hymnbook)) + "</li>\n";
        else
            out += "<li class=\"by-title\" style=\"font-size: calc(" + size + " / 3)\">" + htmlEscaped(utf8(hymn.sung.title)) + "</li>\n";
    }
    return out + "</ol>\n</section>\n";
}

std::string htmlBulletin(const HymnBoard& board) {
    const bool placed = anyPlaced(board);
    std::string out = "<section class=\"bulletin\">\n" + htmlHeader(board) + "<table>\n";
    for (const BoardHymn& hymn : board.hymns) {
        const std::vector<std::string> columns = bulletinColumns(board, hymn, placed);
        out += "<tr>";
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::size_t fromNumber = c - (placed ? 1 : 0);
            const char* kind = placed && c == 0 ? "place" : fromNumber == 0 ? "number" : fromNumber == 1 ? "title"
                               : fromNumber == 2 ? "tune" : "hymnal";
            out += std::string("<td class=\"") + kind + "\">" + htmlEscaped(utf8(columns[c])) + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n<p class=\"program\">Made by Cantidex " + htmlEscaped(programVersion) + "</p>\n</section>\n";
}

}  // namespace

std::vector<std::string> blockRows(const std::string& reference) {
    std::vector<std::string> rows(glyphRows);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const Glyph& glyph = glyphOf(reference[i]);
        for (std::size_t r = 0; r < glyphRows; ++r) rows[r] += (i == 0 ? "" : "  ") + std::string(glyph.rows[r]);
    }
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

std::vector<std::string> bulletinLines(const HymnBoard& board) {
    const bool placed = anyPlaced(board);
    std::vector<std::vector<std::string>> table;
    std::vector<std::size_t> widths;
    for (const BoardHymn& hymn : board.hymns) {
        table.push_back(bulletinColumns(board, hymn, placed));
        widths.resize(table.back().size());
        for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], table.back()[c].size());
    }
    std::vector<std::string> lines;
    for (const auto& columns : table) {
        std::string line;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c != 0) line.resize(line.size() + 3, ' ');
            line += columns[c];
            line.resize(line.size() + widths[c] - columns[c].size(), ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string boardAsText(const HymnBoard& board) {
    std::string out;
    for (const std::string& line : headingLines(board)) out += line + "\n";
    for (const BoardHymn& hymn : board.hymns) {
        out += "\n";
        if (!hasReference(hymn)) {
            out += utf8(hymn.sung.title) + "\n";
            continue;
        }
        for (const std::string& row : blockRows(hymn.sung.hymnbook)) out += utf8(row) + "\n";
    }
    out += "\n";
    for (const std::string& line : bulletinLines(board)) out += utf8(line) + "\n";
    return out;
}

std::string boardAsHtml(const HymnBoard& board) {
    const std::string title = headingLines(board).front();
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           htmlEscaped(title) + ": hymn board and bulletin</title>\n<style>" + std::string(styleSheet) + "</style>\n</head>\n<body>\n" +
           htmlBoard(board) + htmlBulletin(board) + "</body>\n</html>\n";
}

}  // namespace cantidex::tool
