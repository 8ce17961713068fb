// suggest DATE [--readings "REF; REF; ..."] [--lectionary FILE.csv]
// [--weeks N] [--hymnal N]... [--format text|csv|json]: the hymns of the
// seven hymnals (or those named) ranked for a day by its readings, its
// season and its occasion, those sung in the last N weeks after the others
// (planning/suggestions.h has the rules). The readings come from the
// command line, or from a lectionary the user has: a CSV file of DATE or
// OCCASION and READINGS. The hymnals, the log and the lectionary are only
// read.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "csv.h"
#include "hymn_text.h"
#include "json_text.h"
#include "platform/cp437.h"
#include "planning/suggestions.h"
#include "service_hymns.h"
#include "shown_text.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

using hymnal::HymnField;

enum class SuggestFormat : std::uint8_t { text, csv, json };

constexpr std::array<std::string_view, 5> suggestOptions{"--readings", "--lectionary", "--weeks", "--hymnal", "--format"};

struct SuggestRequest {
    planning::CivilDate date;
    std::vector<hymnal::ScriptureRange> readings;
    std::optional<std::string> lectionary;  // the file's name as given
    int weeks = planning::defaultRecentWeeks;
    std::array<bool, hymnal::hymnalCount> hymnals{true, true, true, true, true, true, true};
    SuggestFormat format = SuggestFormat::text;
};

std::vector<hymnal::ScriptureRange> readingsFrom(const std::string& text) {
    const hymnal::ScriptureField read = hymnal::readScripture(platform::utf8TextToCp437(text));
    if (read.ranges.empty() || !read.unread.empty())
        throw RefusedUse("--readings \"" + text + "\" is not a list of scripture references such as \"ISA 9:2-7; LUK 2:1-20\"");
    return read.ranges;
}

int weeksFrom(const std::string& text) {
    int weeks = -1;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), weeks);
    if (error != std::errc{} || stop != text.data() + text.size() || weeks < 0 || weeks > planning::mostRecentWeeks)
        throw RefusedUse("--weeks takes a number of weeks from 0 to " + std::to_string(planning::mostRecentWeeks) + ", not \"" + text + "\"");
    return weeks;
}

SuggestFormat formatFrom(const std::string& text) {
    if (text == "text") return SuggestFormat::text;
    if (text == "csv") return SuggestFormat::csv;
    if (text == "json") return SuggestFormat::json;
    throw UsageError("suggest --format is text, csv or json, not \"" + text + "\"");
}

SuggestRequest requestFrom(Arguments arguments) {
    SuggestRequest request;
    std::optional<std::string> date;
    bool hymnalsNamed = false, readingsGiven = false, weeksGiven = false, formatGiven = false;
    const auto once = [](bool& given, const std::string& name) {
        if (given) throw UsageError("suggest takes one " + name);
        given = true;
    };
    for (const auto& word : readCommandWords(arguments, suggestOptions, "suggest")) {
        if (!word.option) {
            if (date) throw UsageError("suggest takes one date");
            date = isoDateFrom("the date", word.value);
        } else if (word.name == "--readings") {
            once(readingsGiven, word.name);
            request.readings = readingsFrom(word.value);
        } else if (word.name == "--lectionary") {
            if (request.lectionary) throw UsageError("suggest takes one --lectionary");
            if (word.value.empty()) throw UsageError("suggest --lectionary needs a file");
            request.lectionary = word.value;
        } else if (word.name == "--weeks") {
            once(weeksGiven, word.name);
            request.weeks = weeksFrom(word.value);
        } else if (word.name == "--hymnal") {
            if (!hymnalsNamed) request.hymnals.fill(false);
            hymnalsNamed = true;
            request.hymnals[static_cast<std::size_t>(hymnalNumberFrom(word.value) - 1)] = true;
        } else {
            once(formatGiven, word.name);
            request.format = formatFrom(word.value);
        }
    }
    if (!date) throw UsageError("suggest needs a date YYYY-MM-DD");
    if (readingsGiven && request.lectionary) throw UsageError("suggest takes --readings or --lectionary, not both");
    request.date = *planning::parseIsoDate(*date);
    return request;
}

// ---- the lectionary -----------------------------------------------------

// A lectionary is a table of a few thousand rows at most; one larger than
// this is not one, and is refused before it is read into memory.
constexpr std::size_t largestLectionary = 16u << 20;

std::string lectionaryText(const std::string& name) {
    std::FILE* file = name == standardStreamName ? stdin : std::fopen(fromStartingFolder(name).c_str(), "rb");
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "cantidex-tool: %s: %s\n", shown(name).c_str(), why.c_str());
        if (file != nullptr && file != stdin) std::fclose(file);
        throw ToolFailure();
    };
    if (file == nullptr) fail(std::strerror(errno));
    std::string text;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) != 0;) {
        text.append(block, got);
        if (text.size() > largestLectionary) fail("larger than a lectionary (" + std::to_string(largestLectionary >> 20) + " MB)");
    }
    if (std::ferror(file)) fail(std::strerror(errno));
    if (file != stdin) std::fclose(file);
    return text;
}

enum class LectionaryColumn : std::uint8_t { date, occasion, readings, other };

LectionaryColumn columnNamed(std::string name) {
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    if (name == "DATE") return LectionaryColumn::date;
    if (name == "OCCASION") return LectionaryColumn::occasion;
    if (name == "READINGS") return LectionaryColumn::readings;
    return LectionaryColumn::other;
}

// The rows of the lectionary, each checked; every problem is named with
// its line and none of the file is used then.
std::vector<planning::LectionaryRow> lectionaryRows(const std::string& name) {
    const CsvParse csv = parseCsv(lectionaryText(name));
    std::vector<std::string> problems = csv.problems;
    std::vector<LectionaryColumn> columns;
    std::vector<planning::LectionaryRow> rows;
    bool headed = false;
    for (const auto& row : csv.rows) {
        if (row.fieldCount == 1 && row.fields[0].empty()) continue;  // a blank line
        const std::string line = "line " + std::to_string(row.line) + ": ";
        if (!headed) {
            headed = true;
            for (const auto& field : row.fields) columns.push_back(columnNamed(field));
            const auto has = [&](LectionaryColumn c) { return std::find(columns.begin(), columns.end(), c) != columns.end(); };
            for (const LectionaryColumn c : {LectionaryColumn::date, LectionaryColumn::occasion, LectionaryColumn::readings})
                if (std::count(columns.begin(), columns.end(), c) > 1) problems.push_back(line + "a column is named twice");
            if (!has(LectionaryColumn::readings)) problems.push_back(line + "no READINGS column");
            if (!has(LectionaryColumn::date) && !has(LectionaryColumn::occasion)) problems.push_back(line + "no DATE or OCCASION column");
            if (!problems.empty()) break;
            continue;
        }
        if (row.fieldCount != columns.size()) {
            problems.push_back(line + counted(row.fieldCount, "field") + ", the header names " + std::to_string(columns.size()));
            continue;
        }
        planning::LectionaryRow read{row.line, {}, {}, {}};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string value(hymnal::trimmed(row.fields[c]));
            switch (columns[c]) {
                case LectionaryColumn::date:
                    if (!value.empty() && !planning::parseIsoDate(value))
                        problems.push_back(line + "DATE \"" + shown(value) + "\" is not a day (YYYY-MM-DD)");
                    read.date = value;
                    break;
                case LectionaryColumn::occasion: read.occasion = platform::utf8TextToCp437(value); break;
                case LectionaryColumn::readings: read.readings = platform::utf8TextToCp437(value); break;
                case LectionaryColumn::other: break;
            }
        }
        rows.push_back(std::move(read));
    }
    if (!headed && problems.empty()) problems.push_back("line 1: no header row");
    if (problems.empty()) return rows;
    for (const auto& problem : problems) std::fprintf(stderr, "cantidex-tool: %s: %s\n", shown(name).c_str(), shown(problem).c_str());
    throw ToolFailure();
}

// The day's readings from the lectionary: its row by date, or by the day's
// occasion or its name in the calendar. A reference of the row that cannot
// be read is warned of, and the others are used.
std::vector<hymnal::ScriptureRange> lectionaryReadings(const std::string& name, const planning::SuggestionDay& day) {
    const std::vector<planning::LectionaryRow> rows = lectionaryRows(name);
    const std::string calendarName = planning::dayOfChurchYear(day.date).name;
    const planning::LectionaryRow* row = planning::lectionaryRowFor(rows, day.date, {day.occasion, calendarName});
    if (row == nullptr) {
        std::fprintf(stderr, "cantidex-tool: %s has no readings for %s (%s); the season and occasion alone rank\n", shown(name).c_str(),
                     planning::isoDate(day.date).c_str(), platform::cp437TextToUtf8(calendarName).c_str());
        return {};
    }
    const hymnal::ScriptureField read = hymnal::readScripture(row->readings);
    for (std::size_t i = 0; i < read.unread.size(); ++i)
        std::fprintf(stderr, "cantidex-tool: %s: line %zu: warning: READINGS \"%s\" cannot be read: %s\n", shown(name).c_str(), row->line,
                     shown(platform::cp437TextToUtf8(read.unread[i])).c_str(), read.reasons[i].c_str());
    return read.ranges;
}

// ---- the answer -----------------------------------------------------------

std::string utf8Field(const planning::Suggestion& s, HymnField field) { return fieldUtf8(s.hymn.bytes, field); }

std::string why(const planning::Suggestion& s) { return platform::cp437TextToUtf8(planning::reasonsText(s)); }

std::string textLines(const std::vector<planning::Suggestion>& suggestions) {
    std::string out;
    for (const auto& s : suggestions) {
        out += std::to_string(s.hymnal);
        for (const HymnField field : {HymnField::HYMNBOOK, HymnField::TITLE, HymnField::TUNE, HymnField::METER}) out += "\t" + utf8Field(s, field);
        out += "\t" + why(s) + "\n";
    }
    return out;
}

std::string csvLines(const std::vector<planning::Suggestion>& suggestions) {
    std::vector<std::string> names{"HYMNAL", "RECORD"};
    names.insert(names.end(), hymnal::hymnFieldNames.begin(), hymnal::hymnFieldNames.end());
    names.insert(names.end(), {"LAST_SUNG", "SCORE", "WHY"});
    std::string out = csvRecord(names);
    for (const auto& s : suggestions) {
        std::vector<std::string> values{std::to_string(s.hymnal), std::to_string(s.record)};
        for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) values.push_back(utf8Field(s, static_cast<HymnField>(f)));
        values.insert(values.end(), {s.lastSung, std::to_string(s.score), why(s)});
        out += csvRecord(values);
    }
    return out;
}

std::string jsonLines(const std::vector<planning::Suggestion>& suggestions) {
    std::string out = "[";
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        const auto& s = suggestions[i];
        out += std::string(i == 0 ? "\n" : ",\n") + "  {\"HYMNAL\": " + std::to_string(s.hymnal) + ", \"RECORD\": " + std::to_string(s.record);
        for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f)
            out += ", " + jsonString(hymnal::hymnFieldNames[f]) + ": " + jsonString(utf8Field(s, static_cast<HymnField>(f)));
        out += ", \"LAST_SUNG\": " + jsonString(s.lastSung) + ", \"SCORE\": " + std::to_string(s.score) + ", \"WHY\": " + jsonString(why(s)) + "}";
    }
    return out + (suggestions.empty() ? "]\n" : "\n]\n");
}

// The exit code of suggestions that could not look in every hymnal asked
// for, as find's.
constexpr int suggestIncompleteExitCode = 3;

}  // namespace

void checkSuggest(Arguments arguments) { requestFrom(arguments); }

int runSuggest(Arguments arguments) {
    const SuggestRequest request = requestFrom(arguments);
    const std::vector<planning::ServiceHymn> log = readServiceLogOrFail();
    planning::SuggestionDay day = planning::dayOf(request.date, log);
    day.recentWeeks = request.weeks;
    day.readings = request.lectionary ? lectionaryReadings(*request.lectionary, day) : request.readings;
    const planning::SuggestionResult result = planning::suggestHymns(day, request.hymnals, log);
    for (const auto& unread : result.unread) {
        const std::string name(hymnal::hymnals[static_cast<std::size_t>(unread.hymnal - 1)].shortName);
        std::fprintf(stderr, "cantidex-tool: %s: %s, not searched\n", name.c_str(), unread.reason.c_str());
    }
    switch (request.format) {
        case SuggestFormat::text: writeStandardOutput(textLines(result.suggestions)); break;
        case SuggestFormat::csv: writeStandardOutput(csvLines(result.suggestions)); break;
        case SuggestFormat::json: writeStandardOutput(jsonLines(result.suggestions)); break;
    }
    if (!result.unread.empty()) return suggestIncompleteExitCode;
    if (result.suggestions.empty()) {
        std::fprintf(stderr, "cantidex-tool: no hymns suggested\n");
        return 1;
    }
    return 0;
}

}  // namespace cantidex::tool
