// index N|all --by KIND|all [--format text|csv|html] [--output FILE]: the
// indexes of a printed hymnal, of one hymnal or across all seven. The
// hymnals are only read.

#include <cstdio>
#include <string>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "files/errors.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include "index_output.h"
#include "output_file.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

enum class IndexFormat : std::uint8_t { text, csv, html };

constexpr std::array<std::string_view, 3> indexOptions{"--by", "--format", "--output"};

struct IndexRequest {
    std::vector<int> hymnals;
    std::vector<hymnal::IndexKind> kinds;
    IndexFormat format = IndexFormat::text;
    std::string output = std::string(standardStreamName);
};

std::vector<hymnal::IndexKind> kindsFrom(const std::string& text) {
    if (text == "all") return {hymnal::allIndexKinds.begin(), hymnal::allIndexKinds.end()};
    if (const auto kind = hymnal::indexKindNamed(text)) return {*kind};
    throw UsageError("index --by is title, firstline, tune, meter, scripture, subject, season, author, composer or all, not \"" +
                     text + "\"");
}

IndexFormat formatFrom(const std::string& text) {
    if (text == "text") return IndexFormat::text;
    if (text == "csv") return IndexFormat::csv;
    if (text == "html") return IndexFormat::html;
    throw UsageError("index --format is text, csv or html, not \"" + text + "\"");
}

IndexRequest requestFrom(Arguments arguments) {
    IndexRequest request;
    bool named = false;
    for (const auto& word : readCommandWords(arguments, indexOptions, "index")) {
        if (!word.option) {
            if (named) throw UsageError("index takes one hymnal number, or all");
            named = true;
            if (word.value == "all")
                for (int n = 1; n <= static_cast<int>(hymnal::hymnalCount); ++n) request.hymnals.push_back(n);
            else
                request.hymnals.push_back(hymnalNumberFrom(word.value));
        } else if (word.name == "--by") {
            request.kinds = kindsFrom(word.value);
        } else if (word.name == "--format") {
            request.format = formatFrom(word.value);
        } else {
            if (word.value.empty()) throw UsageError("index --output needs a file name");
            request.output = word.value;
        }
    }
    if (!named) throw UsageError("index needs a hymnal number, or all");
    if (request.kinds.empty()) throw UsageError("index needs --by and the index to make");
    return request;
}

// The hymns of the hymnals asked for; false, with the reason printed, when
// one of them cannot be read (a missing one holds no hymns).
bool readHymns(const std::vector<int>& numbers, std::vector<hymnal::HeldHymn>& hymns) {
    for (const int number : numbers) {
        const hymnal::ReadingOutcome outcome = hymnal::readHymnal(number, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
            hymnal::HeldHymn held;
            held.hymnal = number;
            held.record = record;
            std::copy(bytes.begin(), bytes.end(), held.hymn.bytes.begin());
            hymns.push_back(std::move(held));
        });
        const std::string name(hymnal::hymnals[static_cast<std::size_t>(number - 1)].shortName);
        if (outcome == hymnal::ReadingOutcome::failed) {
            std::fprintf(stderr, "cantidex-tool: %s: %s\n", name.c_str(), files::ERROR().c_str());
            return false;
        }
    }
    return true;
}

IndexBook bookOf(const IndexRequest& request, const std::vector<hymnal::HeldHymn>& hymns) {
    IndexBook book;
    book.hymnals = request.hymnals;
    book.title = request.hymnals.size() == 1 ? std::string(hymnal::hymnals[static_cast<std::size_t>(request.hymnals[0] - 1)].title)
                                             : "The Seven Hymnals";
    for (const auto kind : request.kinds) book.indexes.push_back(hymnal::makeIndex(kind, hymns));
    return book;
}

std::string rendered(const IndexBook& book, IndexFormat format) {
    switch (format) {
        case IndexFormat::csv: return indexAsCsv(book);
        case IndexFormat::html: return indexAsHtml(book);
        case IndexFormat::text: break;
    }
    return indexAsText(book);
}

bool writeOutput(const std::string& name, const std::string& text) {
    if (name != standardStreamName) return writeOutputFile(name, fromStartingFolder(name), text);
    writeStandardOutput(text);
    return true;
}

}  // namespace

void checkIndex(Arguments arguments) { requestFrom(arguments); }

int runIndex(Arguments arguments) {
    const IndexRequest request = requestFrom(arguments);
    if (request.output != standardStreamName) refuseHymnalFileAsOutput(request.output, fromStartingFolder(request.output), "the index");
    std::vector<hymnal::HeldHymn> hymns;
    if (!readHymns(request.hymnals, hymns)) return 1;
    return writeOutput(request.output, rendered(bookOf(request, hymns), request.format)) ? 0 : 1;
}

}  // namespace cantidex::tool
