#include "index_output.h"

#include <algorithm>

#include "csv.h"
#include "hymnal/hymnals.h"
#include "hymnal/text_match.h"
#include "platform/cp437.h"
#include "version.h"

namespace cantidex::tool {

namespace {

using hymnal::IndexEntry;
using hymnal::IndexKind;
using hymnal::PrintedIndex;

std::string utf8(std::string_view cp437) { return platform::cp437TextToUtf8(cp437); }

// Lines of code page 437 in UTF-8, their line ends kept as line ends (code
// page 437 has a glyph for the byte).
std::string utf8Lines(std::string_view cp437) {
    std::string out;
    for (std::size_t at = 0; at < cp437.size();) {
        const auto end = std::min(cp437.find('\n', at), cp437.size());
        out += utf8(cp437.substr(at, end - at));
        if (end < cp437.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

bool coversSeveral(const IndexBook& book) { return book.hymnals.size() > 1; }

std::string hymnalTitle(int number) { return std::string(hymnal::hymnals[static_cast<std::size_t>(number - 1)].title); }

// The references of an entry as the right-hand column shows them: "123,
// 456" in the index of one hymnal, "[1] 123, [3] 45" across hymnals.
std::string referencesText(const IndexEntry& entry, bool several) {
    std::string text;
    for (const auto& reference : entry.references) {
        std::string one = several ? "[" + std::to_string(reference.hymnal) + "]" : "";
        if (!reference.reference.empty()) one += (one.empty() ? "" : " ") + reference.reference;
        if (one.empty()) continue;
        text += (text.empty() ? "" : ", ") + one;
    }
    return text;
}

// The references of a line of the concordance of titles: a hymnal's
// number once before its references, and the tunes of the settings of one
// title in one hymnal: "[1] 78, [2] 19 CHRISTMAS CAROL, 20 ST. LOUIS".
std::string concordanceReferencesText(const IndexEntry& entry, bool several) {
    std::string text;
    int hymnal = 0;
    for (const auto& reference : entry.references) {
        std::string one = several && reference.hymnal != hymnal ? "[" + std::to_string(reference.hymnal) + "]" : "";
        for (const auto& part : {reference.reference, reference.tune})
            if (!part.empty()) one += (one.empty() ? "" : " ") + part;
        if (one.empty()) continue;
        hymnal = reference.hymnal;
        text += (text.empty() ? "" : ", ") + one;
    }
    return text;
}

std::string entryReferencesText(IndexKind kind, const IndexEntry& entry, bool several) {
    return kind == IndexKind::title ? concordanceReferencesText(entry, several) : referencesText(entry, several);
}

// What the concordance of titles says of the lines beneath a title, when
// it has any.
bool holdsOtherTitles(const PrintedIndex& index) {
    for (const auto& group : index.groups)
        for (const auto& entry : group.entries)
            if (!entry.otherTitles.empty()) return true;
    return false;
}
constexpr std::string_view otherTitlesNote = "Beneath a title: the same hymn as other hymnals title it.";

// What the legend says of marked entries, for the indexes that have them.
std::string_view markNote(IndexKind kind, bool html) {
    if (kind != IndexKind::firstLine) return {};
    return html ? "Titles that differ from their first lines are in italics."
                : "Titles that differ from their first lines are in capitals.";
}

// A group's heading as printed: a person's dates once, after the name.
std::string headingWithDates(const hymnal::IndexGroup& group) {
    return group.dates.empty() ? group.heading : group.heading + " (" + group.dates + ")";
}

// ---- text -------------------------------------------------------------------

std::string underlined(const std::string& text, char line) { return text + "\n" + std::string(text.size(), line) + "\n"; }

std::string textEntry(IndexKind kind, const IndexEntry& entry, std::size_t indent, bool several) {
    const std::string text = entry.title ? hymnal::upperText(entry.text) : entry.text;
    const std::string left = std::string(indent, ' ') + text + (entry.detail.empty() ? "" : "  " + entry.detail);
    const std::string right = entryReferencesText(kind, entry, several);
    if (right.empty()) return left + "\n";
    constexpr std::size_t leastDots = 3;
    if (left.size() + right.size() + leastDots + 2 <= textIndexWidth)
        return left + " " + std::string(textIndexWidth - left.size() - right.size() - 2, '.') + " " + right + "\n";
    // Too long for one line: the references go right-aligned on the next.
    const std::size_t start = indent + 4;
    const std::size_t dots = textIndexWidth > start + right.size() + 1 + leastDots ? textIndexWidth - start - right.size() - 1 : leastDots;
    return left + "\n" + std::string(start, ' ') + std::string(dots, '.') + " " + right + "\n";
}

std::string textIndex(const PrintedIndex& index, bool several) {
    std::string out = underlined(std::string(hymnal::indexHeading(index.kind)), '-');
    if (const auto note = markNote(index.kind, false); !note.empty()) out += std::string(note) + "\n";
    if (holdsOtherTitles(index)) out += std::string(otherTitlesNote) + "\n";
    for (const auto& group : index.groups) {
        out += "\n";
        if (!group.heading.empty()) out += headingWithDates(group) + "\n";
        const std::size_t indent = group.heading.empty() ? 0 : 2;
        for (const auto& entry : group.entries) {
            out += textEntry(index.kind, entry, indent, several);
            for (const auto& other : entry.otherTitles) out += textEntry(index.kind, other, indent + 2, several);
        }
    }
    return out;
}

// ---- HTML -------------------------------------------------------------------

// The leaders are dots of text, one row of them behind each entry from the
// left of its column, so that they stand evenly spaced and in line from
// entry to entry; the entry's text and its references cover them, each on
// white.
constexpr std::string_view styleSheet = R"(
body { font-family: Georgia, "Times New Roman", serif; line-height: 1.35; color: #000; background: #fff;
       max-width: 62em; margin: 2em auto; padding: 0 1em; }
h1 { text-align: center; font-size: 1.8em; margin-bottom: .2em; }
.program { text-align: center; font-size: .85em; margin-top: 0; }
.legend { list-style: none; padding: 0; text-align: center; }
nav h2, .index h2 { text-align: center; font-size: 1.3em; border-bottom: 1px solid #000; padding-bottom: .2em; }
nav ol { width: fit-content; margin: 0 auto; }
.note { text-align: center; font-style: italic; font-size: .9em; }
.entries { columns: 2 22em; column-gap: 2.5em; }
.group h3 { font-size: 1em; margin: .8em 0 .2em; break-after: avoid; }
.dates { white-space: nowrap; font-weight: normal; }
.entry { display: flex; align-items: last baseline; position: relative; overflow: hidden; margin: 0 0 .15em; break-inside: avoid; }
.group.headed .entry { margin-left: 1em; }
.entry.beneath { margin-left: 1.5em; }
.group.headed .entry.beneath { margin-left: 2.5em; }
.text, .ref { position: relative; z-index: 1; background: #fff; }
.text { padding-right: .3em; }
.detail { margin-left: .2em; font-size: .9em; white-space: nowrap; }
.marked { font-style: italic; }
.leader { flex: 1 1 1.5em; min-width: 1.5em; }
.leader::before { content: "@leader@"; position: absolute; left: 0; bottom: 0; white-space: nowrap; }
.ref { padding-left: .3em; white-space: nowrap; }
@media print {
  @page { margin: 16mm 14mm; }
  body { max-width: none; margin: 0; padding: 0; font-size: 10pt; }
  .entries { columns: 2; column-gap: 8mm; }
  .index { break-before: page; }
  nav a { color: inherit; text-decoration: none; }
}
)";

// The style sheet with its row of leader dots, longer than any column is wide.
std::string styleSheetText() {
    std::string sheet(styleSheet);
    std::string dots;
    for (int n = 0; n < 160; ++n) dots += ". ";
    constexpr std::string_view mark = "@leader@";
    return sheet.replace(sheet.find(mark), mark.size(), dots);
}

std::string sectionId(IndexKind kind) { return "index-" + std::string(hymnal::indexKindName(kind)); }

// A person's dates are kept on one line with the name's last word.
std::string htmlHeading(const hymnal::IndexGroup& group) {
    if (group.dates.empty()) return htmlEscaped(utf8(group.heading));
    return htmlEscaped(utf8(group.heading)) + " <span class=\"dates\">(" + htmlEscaped(utf8(group.dates)) + ")</span>";
}

std::string htmlEntry(IndexKind kind, const IndexEntry& entry, bool several, bool beneath = false) {
    std::string out = beneath ? "<p class=\"entry beneath\"><span class=\"text" : "<p class=\"entry\"><span class=\"text";
    out += entry.title ? " marked\">" : "\">";
    out += htmlEscaped(utf8(entry.text));
    // The detail runs on after the text, never a column of its own.
    if (!entry.detail.empty()) out += " <span class=\"detail\">" + htmlEscaped(utf8(entry.detail)) + "</span>";
    out += "</span>";
    const std::string references = entryReferencesText(kind, entry, several);
    if (!references.empty())
        out += "<span class=\"leader\"></span><span class=\"ref\">" + htmlEscaped(utf8(references)) + "</span>";
    return out + "</p>\n";
}

std::string htmlIndex(const PrintedIndex& index, bool several) {
    std::string out = "<section class=\"index\" id=\"" + sectionId(index.kind) + "\">\n<h2>" +
                      htmlEscaped(hymnal::indexHeading(index.kind)) + "</h2>\n";
    if (const auto note = markNote(index.kind, true); !note.empty()) out += "<p class=\"note\">" + htmlEscaped(note) + "</p>\n";
    if (holdsOtherTitles(index)) out += "<p class=\"note\">" + htmlEscaped(otherTitlesNote) + "</p>\n";
    out += "<div class=\"entries\">\n";
    for (const auto& group : index.groups) {
        out += group.heading.empty() ? "<div class=\"group\">\n" : "<div class=\"group headed\">\n<h3>" + htmlHeading(group) + "</h3>\n";
        for (const auto& entry : group.entries) {
            out += htmlEntry(index.kind, entry, several);
            for (const auto& other : entry.otherTitles) out += htmlEntry(index.kind, other, several, true);
        }
        out += "</div>\n";
    }
    if (index.groups.empty()) out += "<p class=\"note\">No entries.</p>\n";
    return out + "</div>\n</section>\n";
}

}  // namespace

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string indexAsText(const IndexBook& book) {
    std::string out = underlined(book.title, '=');
    if (coversSeveral(book)) {
        for (const int number : book.hymnals) out += "[" + std::to_string(number) + "] " + hymnalTitle(number) + "\n";
    }
    for (const auto& index : book.indexes) out += "\n" + textIndex(index, coversSeveral(book));
    return utf8Lines(out);
}

std::string indexAsCsv(const IndexBook& book) {
    std::string out = csvRecord({"INDEX", "HEADING", "ENTRY", "DETAIL", "MARKED_TITLE", "HYMNAL", "HYMNBOOK"});
    for (const auto& index : book.indexes)
        for (const auto& group : index.groups)
            for (const auto& entry : group.entries)
                for (const auto& reference : entry.references)
                    out += csvRecord({std::string(hymnal::indexKindName(index.kind)), utf8(headingWithDates(group)), utf8(entry.text),
                                      utf8(entry.detail), entry.title ? "yes" : "", std::to_string(reference.hymnal),
                                      utf8(reference.reference)});
    return out;
}

std::string indexAsHtml(const IndexBook& book) {
    const bool several = coversSeveral(book);
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                      htmlEscaped(book.title) + ": indexes</title>\n<style>" + styleSheetText() + "</style>\n</head>\n<body>\n";
    out += "<header>\n<h1>" + htmlEscaped(book.title) + "</h1>\n<p class=\"program\">Indexes made by Cantidex " +
           htmlEscaped(programVersion) + "</p>\n";
    if (several) {
        out += "<ul class=\"legend\">\n";
        for (const int number : book.hymnals)
            out += "<li>[" + std::to_string(number) + "] " + htmlEscaped(hymnalTitle(number)) + "</li>\n";
        out += "</ul>\n";
    }
    out += "</header>\n<nav>\n<h2>Contents</h2>\n<ol>\n";
    for (const auto& index : book.indexes)
        out += "<li><a href=\"#" + sectionId(index.kind) + "\">" + htmlEscaped(hymnal::indexHeading(index.kind)) + "</a></li>\n";
    out += "</ol>\n</nav>\n<main>\n";
    for (const auto& index : book.indexes) out += htmlIndex(index, several);
    return out + "</main>\n</body>\n</html>\n";
}

}  // namespace cantidex::tool
