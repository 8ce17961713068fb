// board DATE [--format text|html] [--output FILE]: the hymn board and the
// bulletin of a day's service, from the service log, each hymn's tune from
// its hymnal. The log and the hymnals are only read, beside a writer.

#include <cstdio>

#include "board_output.h"
#include "command_options.h"
#include "commands.h"
#include "files/errors.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include "output_file.h"
#include "planning/hymn_board.h"
#include "service_hymns.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

enum class BoardFormat : std::uint8_t { text, html };

constexpr std::array<std::string_view, 2> boardOptions{"--format", "--output"};

struct BoardRequest {
    std::string date;
    BoardFormat format = BoardFormat::text;
    std::string output = std::string(standardStreamName);
};

BoardRequest requestFrom(Arguments arguments) {
    BoardRequest request;
    bool dated = false;
    for (const auto& word : readCommandWords(arguments, boardOptions, "board")) {
        if (!word.option) {
            if (dated) throw UsageError("board takes one date");
            request.date = isoDateFrom("the date", word.value);
            dated = true;
        } else if (word.name == "--format") {
            if (word.value != "text" && word.value != "html") throw UsageError("board --format is text or html, not \"" + word.value + "\"");
            request.format = word.value == "html" ? BoardFormat::html : BoardFormat::text;
        } else {
            if (word.value.empty()) throw UsageError("board --output needs a file name");
            request.output = word.value;
        }
    }
    if (!dated) throw UsageError("board needs a date");
    return request;
}

// The live hymns of the hymnals the service drew on, for their tunes. A
// hymnal that cannot be read is named, and its hymns go without tunes.
std::vector<planning::HymnalHymn> hymnsOfHymnals(const std::vector<planning::ServiceHymn>& service) {
    std::vector<planning::HymnalHymn> hymns;
    std::array<bool, hymnal::hymnalCount> read{};
    for (const auto& sung : service) {
        const auto number = static_cast<std::size_t>(sung.hymnal - 1);
        if (number >= read.size() || read[number]) continue;
        read[number] = true;
        const auto outcome = hymnal::readHymnal(sung.hymnal, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
            planning::HymnalHymn& hymn = hymns.emplace_back();
            hymn.hymnal = sung.hymnal;
            hymn.record = record;
            std::copy(bytes.begin(), bytes.end(), hymn.hymn.bytes.begin());
        });
        if (outcome == hymnal::ReadingOutcome::failed)
            std::fprintf(stderr, "cantidex-tool: %s: %s; its hymns are shown without their tunes\n",
                         std::string(hymnal::hymnals[number].shortName).c_str(), files::ERROR().c_str());
    }
    return hymns;
}

}  // namespace

void checkBoard(Arguments arguments) { requestFrom(arguments); }

int runBoard(Arguments arguments) {
    const BoardRequest request = requestFrom(arguments);
    const bool toFile = request.output != standardStreamName;
    if (toFile) refuseHymnalFileAsOutput(request.output, fromStartingFolder(request.output), "the board");
    std::vector<planning::ServiceHymn> service = readServiceLogOrFail();
    std::erase_if(service, [&](const planning::ServiceHymn& hymn) { return hymn.date != request.date; });
    if (service.empty()) {
        std::fprintf(stderr, "cantidex-tool: no service on %s\n", request.date.c_str());
        return 1;
    }
    const planning::HymnBoard board = planning::hymnBoardOf(request.date, service, hymnsOfHymnals(service));
    const std::string out = request.format == BoardFormat::html ? boardAsHtml(board) : boardAsText(board);
    if (!toFile) {
        writeStandardOutput(out);
        return 0;
    }
    return writeOutputFile(request.output, fromStartingFolder(request.output), out) ? 0 : 1;
}

}  // namespace cantidex::tool
