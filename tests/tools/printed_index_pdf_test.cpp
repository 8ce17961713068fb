// The HTML index as a person gets it on paper: printed to PDF by headless
// Chromium and read back with pdftotext, it holds the headings, the entries
// in their order and their references, with each index on a page of its
// own. The text index of the sample is what the page must say.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hymnal/printed_index.h"

#include "find_index_support.h"
#include "printing_programs.h"

namespace cantidex::tool {
namespace {

using cantidex::testing::readWholeFile;

struct Word {
    double x0, y0, x1, y1;
    std::string text;
    double middle() const { return (y0 + y1) / 2; }
};

std::string unescaped(std::string text) {
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities)
        for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) text.replace(at, std::strlen(entity), character);
    return text;
}

double attribute(const std::string& line, const std::string& name) {
    const auto at = line.find(name + "=\"");
    return at == std::string::npos ? 0 : std::stod(line.substr(at + name.size() + 2));
}

// The dots of a leader, which pdftotext gives as words of their own (also
// those that the entry covers): not what the page says.
bool isLeaderDot(const std::string& word) { return !word.empty() && word.find_first_not_of('.') == std::string::npos; }

// The words of each page, from pdftotext -bbox, and the pages' width.
std::vector<std::vector<Word>> pagesOf(const std::string& bbox, double& width) {
    std::vector<std::vector<Word>> pages;
    for (const auto& line : linesOf(bbox)) {
        if (line.find("<page ") != std::string::npos) {
            pages.emplace_back();
            width = attribute(line, "width");
        } else if (const auto start = line.find("<word "); start != std::string::npos && !pages.empty()) {
            const auto open = line.find('>', start) + 1;
            std::string text = unescaped(line.substr(open, line.find("</word>") - open));
            if (isLeaderDot(text)) continue;
            pages.back().push_back({attribute(line, "xMin"), attribute(line, "yMin"), attribute(line, "xMax"), attribute(line, "yMax"),
                                    std::move(text)});
        }
    }
    return pages;
}

// A page's text in reading order, lower case, words one blank apart: lines
// across the page above the columns, then the left column, then the right,
// then lines across below them. A line is the words whose middles are at
// about one height (a smaller or slanted font sits a little apart): a run
// of words each within 2 points of the one before, however the columns
// interleave.
std::string readingOrder(std::vector<Word> words, double width) {
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.middle() < b.middle(); });
    std::vector<std::pair<double, std::vector<Word>>> atHeight;
    for (const auto& w : words) {
        if (atHeight.empty() || w.middle() - atHeight.back().second.back().middle() > 2) atHeight.emplace_back(w.middle(), std::vector<Word>{});
        atHeight.back().second.push_back(w);
    }
    const double middle = width / 2;
    std::vector<std::pair<double, std::vector<Word>>> across;
    std::vector<std::vector<Word>> left, right;
    double columnsBegin = -1;
    for (auto& [height, line] : atHeight) {
        std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
        std::vector<Word> l, r;
        bool straddles = false;
        for (const auto& w : line) {
            if (w.x1 < middle) l.push_back(w);
            else if (w.x0 > middle) r.push_back(w);
            else straddles = true;
        }
        // Words close on both sides of the middle are one line across, as a
        // centred heading is; the columns are far apart.
        const bool closeAcross = !l.empty() && !r.empty() && r.front().x0 - l.back().x1 < 12;
        if (straddles || closeAcross) {
            across.emplace_back(height, line);
            continue;
        }
        if (columnsBegin < 0) columnsBegin = height;
        if (!l.empty()) left.push_back(l);
        if (!r.empty()) right.push_back(r);
    }
    std::string text;
    const auto add = [&](const std::vector<Word>& line) {
        for (const auto& w : line) text += (text.empty() ? "" : " ") + w.text;
    };
    for (const auto& [height, line] : across)
        if (columnsBegin < 0 || height < columnsBegin) add(line);
    for (const auto& line : left) add(line);
    for (const auto& line : right) add(line);
    for (const auto& [height, line] : across)
        if (columnsBegin >= 0 && height >= columnsBegin) add(line);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

// What the text index says, line by line, as the page should say it: the
// headings, and each entry with its detail and its references, lower case
// (the page marks titles in italics, the text in capitals). The underlines
// and the note on the marks are not on the page as such.
std::vector<std::string> expectedPhrases(const std::string& textIndex) {
    std::vector<std::string> phrases;
    for (std::string line : linesOf(textIndex)) {
        if (line.empty() || line.find_first_not_of("=-") == std::string::npos || line.starts_with("Titles that differ")) continue;
        if (const auto dots = line.find(" ..."); dots != std::string::npos)
            line = line.substr(0, dots) + " " + line.substr(line.find_last_of('.') + 2);
        std::string phrase;
        for (std::size_t at = 0; at < line.size();) {
            const auto start = line.find_first_not_of(' ', at);
            if (start == std::string::npos) break;
            const auto stop = std::min(line.find(' ', start), line.size());
            phrase += (phrase.empty() ? "" : " ") + line.substr(start, stop - start);
            at = stop;
        }
        std::transform(phrase.begin(), phrase.end(), phrase.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        phrases.push_back(phrase);
    }
    return phrases;
}

// A suite of its own, so that its label (browser: it needs Chromium) is
// given to this test alone.
class PrintedIndexInBrowserTest : public FindIndexTest {};

TEST_F(PrintedIndexInBrowserTest, ThePrintedHtmlIndexHoldsTheHeadingsTheEntriesInOrderAndTheirReferences) {
    importSample(1);
    ASSERT_EQ(tool({"index", "1", "--by", "all", "--format", "html", "--output", folder.file("index.html")}).exitCode, 0);
    const std::string pdf = folder.file("index.pdf");
    const int printed = runProgram({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                    "--no-default-browser-check", "--user-data-dir=" + folder.file("profile"),
                                    "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + folder.file("index.html")},
                                   folder.file("chromium.out"), folder.path(), 120);
    ASSERT_EQ(printed, 0) << "chromium (Debian's chromium package) could not print the page";
    ASSERT_EQ(runProgram({"pdftotext", "-bbox", pdf, "-"}, folder.file("bbox.html"), folder.path(), 60), 0)
        << "pdftotext (Debian's poppler-utils package) could not read the PDF";
    double width = 0;
    const auto pages = pagesOf(readWholeFile(folder.file("bbox.html")), width);
    ASSERT_GT(width, 0);
    // The contents on the first page, and each of the nine indexes beginning a page.
    ASSERT_GE(pages.size(), 10u);
    const std::string first = readingOrder(pages[0], width);
    EXPECT_TRUE(first.starts_with("1982 episcopal hymnal")) << first.substr(0, 60);
    std::size_t indexPages = 0;
    for (const auto kind : hymnal::allIndexKinds) {
        std::string heading(hymnal::indexHeading(kind));
        std::transform(heading.begin(), heading.end(), heading.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        EXPECT_NE(first.find(heading), std::string::npos) << heading << " is not in the contents";
        for (std::size_t p = 1; p < pages.size(); ++p)
            if (readingOrder(pages[p], width).starts_with(heading)) ++indexPages;
    }
    EXPECT_EQ(indexPages, hymnal::allIndexKinds.size());

    // Then every heading and entry of the text index, in its order.
    std::string text;
    for (std::size_t p = 1; p < pages.size(); ++p) text += (text.empty() ? "" : " ") + readingOrder(pages[p], width);
    const auto phrases = expectedPhrases(readWholeFile(CANTIDEX_SAMPLE_INDEX));
    ASSERT_GT(phrases.size(), 500u);
    std::size_t at = 0;
    for (std::size_t i = 1; i < phrases.size(); ++i) {  // the first is the title, on the first page
        const auto found = text.find(phrases[i], at);
        ASSERT_NE(found, std::string::npos) << "\"" << phrases[i] << "\" is not on the page after \"" << phrases[i - 1]
                                            << "\", which is followed by \"" << text.substr(at, 160) << "\"";
        at = found + phrases[i].size();
    }
}

}  // namespace
}  // namespace cantidex::tool
