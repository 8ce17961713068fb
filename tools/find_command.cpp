// find [WORDS...] [--title T] [--author A] [--composer C] [--subject S]
// [--season S] [--scripture REF] [--meter M] [--tune T] [--hymnal N]...
// [--sung-since DATE] [--not-sung-since DATE] [--format text|csv|json]: the
// hymns of the seven hymnals (or those named) that meet every condition;
// csv and json give the day each was last sung, by the service log. The
// hymnals and the log are only read.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "command_options.h"
#include "commands.h"
#include "csv.h"
#include "hymn_text.h"
#include "json_text.h"
#include "hymnal/church_year.h"
#include "hymnal/hymn_search.h"
#include "platform/cp437.h"
#include "service_hymns.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

using hymnal::HymnField;

enum class FindFormat : std::uint8_t { text, csv, json };

struct FieldOption {
    std::string_view name;
    HymnField field;
};

constexpr std::array<FieldOption, 6> fieldOptions{{
    {"--title", HymnField::TITLE},
    {"--author", HymnField::AUTHOR},
    {"--composer", HymnField::COMPOSER},
    {"--subject", HymnField::SUBJECT},
    {"--season", HymnField::CHURCHYR},
    {"--tune", HymnField::TUNE},
}};

constexpr std::array<std::string_view, 12> findOptions{"--title",     "--author", "--composer", "--subject", "--season",
                                                       "--scripture", "--meter",  "--tune",     "--hymnal",  "--format",
                                                       "--sung-since", "--not-sung-since"};

std::vector<hymnal::WordPrefix> wordsOf(std::string_view option, const std::string& text) {
    auto words = hymnal::wordPrefixesFromUtf8(text);
    if (!words) throw UsageError(std::string(option) + " is not UTF-8 text");
    if (words->empty()) throw UsageError(std::string(option) + " needs a word to look for");
    return std::move(*words);
}

// A reference or a meter that cannot be read is refused in one line: the
// words of the command were right, and the whole usage would hide why.
std::vector<hymnal::ScriptureRange> scriptureFrom(const std::string& text) {
    const hymnal::ScriptureField read = hymnal::readScripture(platform::utf8TextToCp437(text));
    if (read.ranges.empty() || !read.unread.empty())
        throw RefusedUse("\"" + text + "\" is not a scripture reference such as JOH 3:16, Jn 3:16 or Ps 23");
    return read.ranges;
}

hymnal::Meter meterFrom(const std::string& text) {
    const hymnal::Meter meter = hymnal::readAskedMeter(platform::utf8TextToCp437(text));
    if (!meter.recognised || !meter.page.empty())
        throw RefusedUse("\"" + text + "\" is not a meter such as CM, 8.7.8.7 D, 87 87 D or irregular");
    return meter;
}

FindFormat formatFrom(const std::string& text) {
    if (text == "text") return FindFormat::text;
    if (text == "csv") return FindFormat::csv;
    if (text == "json") return FindFormat::json;
    throw UsageError("find --format is text, csv or json, not \"" + text + "\"");
}

struct FindRequest {
    hymnal::HymnQuery query;
    FindFormat format = FindFormat::text;
    std::optional<std::string> sungSince, notSungSince;  // by the service log
};

FindRequest requestFrom(Arguments arguments) {
    FindRequest request;
    bool hymnalsNamed = false;
    for (const auto& word : readCommandWords(arguments, findOptions, "find")) {
        if (!word.option) {
            for (auto& prefix : wordsOf("a word", word.value)) request.query.words.push_back(std::move(prefix));
            continue;
        }
        const auto field = std::find_if(fieldOptions.begin(), fieldOptions.end(), [&](const FieldOption& o) { return o.name == word.name; });
        const auto season = word.name == "--season" ? hymnal::seasonNamedBy(platform::utf8TextToCp437(word.value)) : std::nullopt;
        if (season) {
            request.query.seasons.push_back({*season, wordsOf(word.name, word.value)});
        } else if (field != fieldOptions.end()) {
            request.query.fields.push_back({field->field, wordsOf(word.name, word.value)});
        } else if (word.name == "--scripture") {
            for (const auto& range : scriptureFrom(word.value)) request.query.scripture.push_back(range);
        } else if (word.name == "--meter") {
            if (request.query.meter) throw UsageError("find takes one --meter");
            request.query.meter = meterFrom(word.value);
        } else if (word.name == "--sung-since" || word.name == "--not-sung-since") {
            (word.name == "--sung-since" ? request.sungSince : request.notSungSince) = isoDateFrom(word.name, word.value);
        } else if (word.name == "--hymnal") {
            if (!hymnalsNamed) request.query.hymnals.fill(false);
            hymnalsNamed = true;
            request.query.hymnals[static_cast<std::size_t>(hymnalNumberFrom(word.value) - 1)] = true;
        } else {
            request.format = formatFrom(word.value);
        }
    }
    return request;
}

std::string utf8Field(const hymnal::FoundHymn& found, HymnField field) { return fieldUtf8(found.hymn.bytes, field); }

// The fields the conditions met, the title aside (it is on the line
// already): "BIBLE: LUK 24:29; CHURCHYR: Easter".
std::string matchedText(const hymnal::FoundHymn& found) {
    std::string text;
    for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) {
        const auto field = static_cast<HymnField>(f);
        if (!found.matched.test(f) || field == HymnField::TITLE) continue;
        text += (text.empty() ? "" : "; ") + std::string(hymnal::hymnFieldNames[static_cast<std::size_t>(field)]) + ": " +
                utf8Field(found, field);
    }
    return text;
}

std::string textLines(const std::vector<hymnal::FoundHymn>& hymns) {
    std::string out;
    for (const auto& found : hymns) {
        out += std::to_string(found.hymnal) + "\t" + utf8Field(found, HymnField::HYMNBOOK) + "\t" + utf8Field(found, HymnField::TITLE);
        const std::string matched = matchedText(found);
        if (!matched.empty()) out += "\t" + matched;
        out += "\n";
    }
    return out;
}

std::string csvLines(const std::vector<hymnal::FoundHymn>& hymns, const std::vector<std::string>& lastSung) {
    std::vector<std::string> names{"HYMNAL", "RECORD"};
    names.insert(names.end(), hymnal::hymnFieldNames.begin(), hymnal::hymnFieldNames.end());
    names.emplace_back("LAST_SUNG");
    std::string out = csvRecord(names);
    for (std::size_t h = 0; h < hymns.size(); ++h) {
        const auto& found = hymns[h];
        std::vector<std::string> values{std::to_string(found.hymnal), std::to_string(found.record)};
        for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f) values.push_back(utf8Field(found, static_cast<HymnField>(f)));
        values.push_back(lastSung[h]);
        out += csvRecord(values);
    }
    return out;
}

std::string jsonLines(const std::vector<hymnal::FoundHymn>& hymns, const std::vector<std::string>& lastSung) {
    std::string out = "[";
    for (std::size_t h = 0; h < hymns.size(); ++h) {
        const auto& found = hymns[h];
        out += std::string(h == 0 ? "\n" : ",\n") + "  {\"HYMNAL\": " + std::to_string(found.hymnal) +
               ", \"RECORD\": " + std::to_string(found.record);
        for (std::size_t f = 0; f < hymnal::hymnFieldCount; ++f)
            out += ", " + jsonString(hymnal::hymnFieldNames[f]) + ": " + jsonString(utf8Field(found, static_cast<HymnField>(f)));
        out += ", \"LAST_SUNG\": " + jsonString(lastSung[h]) + "}";
    }
    return out + (hymns.empty() ? "]\n" : "\n]\n");
}

void reportUnread(const std::vector<hymnal::UnreadHymnal>& unread) {
    for (const auto& hymnal : unread) {
        const std::string name(hymnal::hymnals[static_cast<std::size_t>(hymnal.hymnal - 1)].shortName);
        std::fprintf(stderr, "cantidex-tool: %s: %s, not searched\n", name.c_str(), hymnal.reason.c_str());
    }
}

// The exit code of a find that could not search every hymnal it was to.
constexpr int findIncompleteExitCode = 3;

}  // namespace

void checkFind(Arguments arguments) { requestFrom(arguments); }

int runFind(Arguments arguments) {
    const FindRequest request = requestFrom(arguments);
    hymnal::FindResult result = hymnal::findHymns(request.query);
    reportUnread(result.unread);
    // The service log is read only when the conditions or the format ask for it.
    const bool logAsked = request.sungSince || request.notSungSince || request.format != FindFormat::text;
    std::vector<std::string> lastSung = logAsked ? lastSungOf(result.hymns) : std::vector<std::string>(result.hymns.size());
    keepSungAsAsked(result.hymns, lastSung, request.sungSince, request.notSungSince);
    switch (request.format) {
        case FindFormat::text: writeStandardOutput(textLines(result.hymns)); break;
        case FindFormat::csv: writeStandardOutput(csvLines(result.hymns, lastSung)); break;
        case FindFormat::json: writeStandardOutput(jsonLines(result.hymns, lastSung)); break;
    }
    // A hymnal that could not be searched makes the answer incomplete: its
    // own exit code, whatever was found in the others.
    if (!result.unread.empty()) return findIncompleteExitCode;
    if (result.hymns.empty()) {
        std::fprintf(stderr, "cantidex-tool: no hymns found\n");
        return 1;
    }
    return 0;
}

}  // namespace cantidex::tool
