// service add|list|show|delete|import|export: the service log, what was
// sung when, kept beside the hymnals in SERVICES.DAT. The changing
// subcommands open it as the program opens a hymnal at start (made when
// missing) and make each of their changes one batch: all of it or none. The
// reading ones read it beside a writer, and a missing log as an empty one.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "command_options.h"
#include "commands.h"
#include "csv.h"
#include "csv_import.h"
#include "files/change_batch.h"
#include "files/errors.h"
#include "files/key_search.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "hymn_text.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include "hymnal/text_match.h"
#include "json_text.h"
#include "output_file.h"
#include "planning/church_calendar.h"
#include "planning/service_log.h"
#include "platform/cp437.h"
#include "service_hymns.h"
#include "shown_text.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

using planning::ServiceField;
using planning::ServiceHymn;

std::string utf8(const std::string& cp437) { return platform::cp437TextToUtf8(cp437); }

// UTF-8 text of the command line or a CSV file for a field of the log, as
// code page 437; a problem names the field.
std::optional<std::string> fieldText(ServiceField field, const std::string& text, std::string& cp437) {
    const planning::ServiceFieldLayout& layout = planning::layoutOf(field);
    return cp437FieldText(layout.name, text, layout.length, cp437);
}

std::string cp437Or(ServiceField field, const std::string& text) {
    std::string cp437;
    if (const auto problem = fieldText(field, text, cp437)) throw RefusedUse(*problem);
    return cp437;
}

// A whole number written in digits only, as the command line and the CSV
// give ORDER and HYMNAL.
std::optional<int> wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(text);
}

// ---- The words of each subcommand ------------------------------------

// A hymn as `service add` names it: N:NUMBER (a HYMNBOOK reference, or else
// a title) or N:"TITLE" (a title only), then @PLACE if given.
struct NamedHymn {
    std::string written;  // as given, for messages
    int hymnal = 0;
    std::string reference;  // code page 437
    bool titleOnly = false;
    std::string place;  // code page 437
};

NamedHymn namedHymnFrom(const std::string& word) {
    const auto wrong = [&] {
        return UsageError("\"" + word + "\" is not N:NUMBER or N:\"TITLE\", with @PLACE after it when it has one");
    };
    const auto colon = word.find(':');
    if (colon == std::string::npos) throw wrong();
    NamedHymn hymn;
    hymn.written = word;
    hymn.hymnal = hymnalNumberFrom(std::string_view(word).substr(0, colon));
    const std::string rest = word.substr(colon + 1);
    std::string reference, place;
    bool placed = false;
    if (rest.starts_with('"')) {
        const auto close = rest.find('"', 1);
        if (close == std::string::npos) throw wrong();
        reference = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with('@')) throw wrong();
        placed = !after.empty();
        place = placed ? after.substr(1) : "";
        hymn.titleOnly = true;
    } else {
        const auto at = rest.find('@');
        reference = rest.substr(0, at);
        placed = at != std::string::npos;
        place = placed ? rest.substr(at + 1) : "";
    }
    if (hymnal::trimmed(reference).empty()) throw wrong();
    if (placed && place.empty()) throw wrong();
    hymn.reference = std::string(hymnal::trimmed(cp437Or(hymn.titleOnly ? ServiceField::TITLE : ServiceField::HYMNBOOK, reference)));
    hymn.place = cp437Or(ServiceField::PLACE, place);
    return hymn;
}

struct AddWords {
    std::string date;
    std::optional<std::string> occasion;  // code page 437
    std::vector<NamedHymn> hymns;
};

constexpr std::array<std::string_view, 1> addOptions{"--occasion"};

AddWords addWordsFrom(Arguments arguments) {
    AddWords add;
    bool dated = false;
    for (const auto& word : readCommandWords(arguments, addOptions, "service add")) {
        if (word.option) {
            if (add.occasion) throw UsageError("service add takes one --occasion");
            add.occasion = cp437Or(ServiceField::OCCASION, word.value);
        } else if (!dated) {
            add.date = isoDateFrom("the date", word.value);
            dated = true;
        } else {
            add.hymns.push_back(namedHymnFrom(word.value));
        }
    }
    if (!dated || add.hymns.empty()) throw UsageError("service add takes a date and at least one hymn");
    if (add.hymns.size() > static_cast<std::size_t>(planning::mostHymnsInAService))
        throw RefusedUse("a service holds at most " + std::to_string(planning::mostHymnsInAService) + " hymns");
    return add;
}

enum class ListFormat : std::uint8_t { text, csv, json };

struct ListWords {
    std::optional<std::string> from, to;
    ListFormat format = ListFormat::text;
};

constexpr std::array<std::string_view, 3> listOptions{"--from", "--to", "--format"};

ListWords listWordsFrom(Arguments arguments) {
    ListWords list;
    for (const auto& word : readCommandWords(arguments, listOptions, "service list")) {
        if (!word.option) throw UsageError("service list does not take \"" + word.value + "\"");
        if (word.name == "--from") {
            list.from = isoDateFrom("--from", word.value);
        } else if (word.name == "--to") {
            list.to = isoDateFrom("--to", word.value);
        } else if (word.value == "text" || word.value == "csv" || word.value == "json") {
            list.format = word.value == "text" ? ListFormat::text : word.value == "csv" ? ListFormat::csv : ListFormat::json;
        } else {
            throw UsageError("service list --format is text, csv or json, not \"" + word.value + "\"");
        }
    }
    return list;
}

std::string showDateFrom(Arguments arguments) {
    if (arguments.size() != 1) throw UsageError("service show takes a date");
    return isoDateFrom("the date", arguments[0]);
}

struct DeleteWords {
    std::string date;
    int order = 0;  // 0: the whole service
};

DeleteWords deleteWordsFrom(Arguments arguments) {
    if (arguments.empty() || arguments.size() > 2) throw UsageError("service delete takes a date and at most one hymn's number");
    DeleteWords remove{isoDateFrom("the date", arguments[0]), 0};
    if (arguments.size() == 2) {
        const auto order = wholeNumber(arguments[1]);
        if (!order || *order < 1 || *order > planning::mostHymnsInAService)
            throw UsageError("a hymn's number in its service is 1 to " + std::to_string(planning::mostHymnsInAService) + ", not \"" +
                             arguments[1] + "\"");
        remove.order = *order;
    }
    return remove;
}

std::string importFileFrom(Arguments arguments) {
    if (arguments.size() != 1 || arguments[0].empty()) throw UsageError("service import takes a CSV file");
    return arguments[0];
}

std::string exportTargetFrom(Arguments arguments) {
    if (arguments.size() > 1) throw UsageError("service export takes at most one file");
    if (arguments.size() == 1 && arguments[0].empty()) throw UsageError("service export needs a file name, or - for the standard output");
    return arguments.empty() ? std::string(standardStreamName) : arguments[0];
}

// ---- The log as it is changed ------------------------------------------

struct LoggedHymn {
    std::uint32_t record = 0;
    ServiceHymn hymn;
};

ToolHymnal& openedForChanges(ToolHymnal& log) {
    if (!log.openAsAtStart()) throw ToolFailure();
    return log;
}

// Every hymn of the open log, in key order (by date, then order).
std::vector<LoggedHymn> loggedHymns(ToolHymnal& log) {
    std::vector<LoggedHymn> hymns;
    files::SET(files::keyOf(log.file));
    while (files::NEXT(log.file) == 0) hymns.push_back({files::POINTER(log.file), planning::decodeServiceHymn(log.record)});
    return hymns;
}

std::vector<LoggedHymn> serviceOf(const std::vector<LoggedHymn>& hymns, const std::string& date) {
    std::vector<LoggedHymn> service;
    for (const auto& logged : hymns)
        if (logged.hymn.date == date) service.push_back(logged);
    return service;
}

// The change as one batch: all of it, or (when a step fails or throws)
// none. False, with the file layer's reason printed, when it failed.
bool asOneChange(ToolHymnal& log, const std::function<bool()>& change, std::string_view nothing) {
    files::beginBatch(log.file);
    try {
        if (!change()) {
            std::fprintf(stderr, "cantidex-tool: %s: %s; %.*s\n", log.name().c_str(), files::ERROR().c_str(),
                         static_cast<int>(nothing.size()), nothing.data());
            files::abandonBatch(log.file);
            return false;
        }
        files::commitBatch(log.file);
    } catch (...) {
        files::abandonBatch(log.file);
        throw;
    }
    return true;
}

bool addHymn(ToolHymnal& log, const ServiceHymn& hymn) {
    planning::encodeServiceHymn(hymn, log.record);
    return files::ADD(log.file) == 0;
}

// Record `record` of the log rewritten as `hymn`.
bool rewriteHymn(ToolHymnal& log, std::uint32_t record, const ServiceHymn& hymn) {
    if (files::GET(log.file, record) != 0) return false;
    planning::encodeServiceHymn(hymn, log.record);
    return files::PUT(log.file) == 0;
}

// ---- service add -----------------------------------------------------------

using HymnalHymns = std::vector<hymnal::FoundHymn>;

// The hymns of hymnal n, read beside a writer; a missing hymnal holds none.
const HymnalHymns& hymnsOf(std::map<int, HymnalHymns>& read, int number) {
    if (const auto found = read.find(number); found != read.end()) return found->second;
    HymnalHymns& hymns = read[number];
    const auto outcome = hymnal::readHymnal(number, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
        hymnal::FoundHymn& hymn = hymns.emplace_back();
        hymn.hymnal = number;
        hymn.record = record;
        std::copy(bytes.begin(), bytes.end(), hymn.hymn.bytes.begin());
    });
    if (outcome == hymnal::ReadingOutcome::failed) {
        std::fprintf(stderr, "cantidex-tool: %s: %s\n", std::string(hymnal::hymnals[static_cast<std::size_t>(number - 1)].shortName).c_str(),
                     files::ERROR().c_str());
        throw ToolFailure();
    }
    return hymns;
}

std::string upperField(const hymnal::FoundHymn& hymn, hymnal::HymnField field) {
    return hymnal::upperText(hymnal::trimmed(hymn.hymn.field(field)));
}

// The hymn of its hymnal that a named hymn is: by its HYMNBOOK reference,
// else (or when quoted) by its title, both without regard to case; the
// first in record order when several are.
const hymnal::FoundHymn* hymnNamed(const HymnalHymns& hymns, const NamedHymn& named) {
    const std::string asked = hymnal::upperText(named.reference);
    for (const hymnal::HymnField field : {hymnal::HymnField::HYMNBOOK, hymnal::HymnField::TITLE}) {
        if (field == hymnal::HymnField::HYMNBOOK && named.titleOnly) continue;
        for (const auto& hymn : hymns)
            if (upperField(hymn, field) == asked) return &hymn;
    }
    return nullptr;
}

std::string fieldOf(const hymnal::FoundHymn& hymn, hymnal::HymnField field) { return std::string(hymnal::trimmed(hymn.hymn.field(field))); }

// The church calendar's name of a day, as the occasion of its service.
std::string calendarOccasion(const std::string& date) {
    return planning::dayNameWithin(*planning::parseIsoDate(date), planning::layoutOf(ServiceField::OCCASION).length);
}

// ---- service import --------------------------------------------------------

// A CSV file read as a stream, or the standard input for "-" (which cannot
// go back, so that a quote never closed ends the reading there).
class CsvFile : public CsvSource {
public:
    explicit CsvFile(const std::string& name) : name_(name) {
        file_ = name == standardStreamName ? stdin : std::fopen(fromStartingFolder(name).c_str(), "rb");
        if (file_ == nullptr) {
            std::fprintf(stderr, "cantidex-tool: %s: %s\n", shown(name).c_str(), std::strerror(errno));
            throw ToolFailure();
        }
    }
    ~CsvFile() override {
        if (file_ != nullptr && file_ != stdin) std::fclose(file_);
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    std::size_t read(std::span<char> into) override {
        const std::size_t got = std::fread(into.data(), 1, into.size(), file_);
        if (got == 0 && std::ferror(file_)) {
            std::fprintf(stderr, "cantidex-tool: %s: %s\n", shown(name_).c_str(), std::strerror(errno));
            throw ToolFailure();
        }
        return got;
    }
    bool seek(std::uint64_t position) override {
        return file_ != stdin && std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
    }

private:
    std::string name_;
    std::FILE* file_ = nullptr;
};

// The columns of the log's CSV, as service list --format csv writes them.
constexpr std::array<ServiceField, planning::serviceFieldCount> csvColumns{
    ServiceField::DATE, ServiceField::ORDER, ServiceField::OCCASION, ServiceField::PLACE,
    ServiceField::HYMNAL, ServiceField::HYMNBOOK, ServiceField::TITLE};

// The most rows one import takes: a century of weekly services with ten
// hymns each, twice over.
constexpr std::size_t mostImportedRows = 1'000'000;

std::optional<ServiceField> columnNamed(std::string name) {
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    for (const auto& layout : planning::serviceFields)
        if (layout.name == name) return static_cast<ServiceField>(&layout - planning::serviceFields.data());
    return std::nullopt;
}

// A row of the file as a hymn sung, with its line; ORDER 0 when blank.
struct ImportedRow {
    std::size_t line = 0;
    ServiceHymn hymn;
};

// The columns of the header row, each a field of the log, DATE, HYMNAL and
// TITLE among them.
std::vector<ServiceField> headerColumns(const CsvRow& row, ImportProblems& problems) {
    std::vector<ServiceField> columns;
    std::set<ServiceField> seen;
    for (const auto& name : row.fields) {
        const auto field = columnNamed(name);
        if (!field) {
            problems.add("line " + std::to_string(row.line) + ": \"" + shown(name) + "\" is not a column of the service log");
            continue;
        }
        if (!seen.insert(*field).second) problems.add("line " + std::to_string(row.line) + ": " + std::string(planning::layoutOf(*field).name) + " is named twice");
        columns.push_back(*field);
    }
    for (const ServiceField needed : {ServiceField::DATE, ServiceField::HYMNAL, ServiceField::TITLE})
        if (seen.count(needed) == 0) problems.add("line " + std::to_string(row.line) + ": no " + std::string(planning::layoutOf(needed).name) + " column");
    return columns;
}

// The row as a hymn sung, or its first problem.
std::optional<std::string> rowHymn(const CsvRow& row, const std::vector<ServiceField>& columns, ServiceHymn& hymn) {
    if (row.fieldCount != columns.size())
        return counted(row.fieldCount, "field") + ", the header names " + std::to_string(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string& text = row.fields[c];
        const std::string name(planning::layoutOf(columns[c]).name);
        if (columns[c] == ServiceField::ORDER || columns[c] == ServiceField::HYMNAL) {
            const auto number = wholeNumber(text);
            if (!number && !(text.empty() && columns[c] == ServiceField::ORDER)) return name + " \"" + shown(text) + "\" is not a number";
            (columns[c] == ServiceField::ORDER ? hymn.order : hymn.hymnal) = number.value_or(0);
            continue;
        }
        std::string cp437;
        if (auto problem = fieldText(columns[c], text, cp437)) return problem;
        cp437 = std::string(hymnal::trimmed(cp437));
        switch (columns[c]) {
            case ServiceField::DATE: hymn.date = cp437; break;
            case ServiceField::OCCASION: hymn.occasion = cp437; break;
            case ServiceField::PLACE: hymn.place = cp437; break;
            case ServiceField::HYMNBOOK: hymn.hymnbook = cp437; break;
            default: hymn.title = cp437; break;
        }
    }
    // A blank ORDER goes on after the service's last hymn, found later.
    ServiceHymn checked = hymn;
    if (checked.order == 0) checked.order = 1;
    if (auto problem = planning::serviceHymnProblem(checked)) return problem;
    return std::nullopt;
}

// Every row of the file, each checked; the problems of those that are not
// hymns sung.
std::vector<ImportedRow> importedRows(CsvFile& file, ImportProblems& problems) {
    CsvReader reader(file);
    CsvRow row;
    std::string problem;
    std::vector<ServiceField> columns;
    bool headed = false;
    std::vector<ImportedRow> rows;
    const CsvLimits limits{256, 16};
    for (CsvReader::Outcome outcome; (outcome = reader.next(row, problem, limits)) != CsvReader::Outcome::end;) {
        if (outcome == CsvReader::Outcome::problem) {
            problems.add(problem);
            continue;
        }
        if (row.fieldCount == 1 && row.fields[0].empty()) continue;  // a blank line
        if (!headed) {
            columns = headerColumns(row, problems);
            headed = true;
            if (problems.count != 0) return rows;
            continue;
        }
        if (rows.size() == mostImportedRows) {
            problems.add("line " + std::to_string(row.line) + ": more than " + std::to_string(mostImportedRows) + " rows, more than one import takes");
            return rows;
        }
        ImportedRow imported{row.line, {}};
        if (auto rowProblem = rowHymn(row, columns, imported.hymn))
            problems.add("line " + std::to_string(row.line) + ": " + *rowProblem);
        else
            rows.push_back(std::move(imported));
    }
    if (!headed) problems.add("line 1: no header row");
    return rows;
}

// The rows given their places: a blank ORDER after the last hymn of its
// day, in the log or above it in the file; a day and order the log holds,
// or another row gives, is a problem.
void placeRows(std::vector<ImportedRow>& rows, const std::vector<LoggedHymn>& logged, ImportProblems& problems) {
    std::map<std::pair<std::string, int>, std::size_t> taken;  // day and order: 0 for the log, else the row's line
    std::map<std::string, int> lastOrder;
    for (const auto& hymn : logged) {
        taken[{hymn.hymn.date, hymn.hymn.order}] = 0;
        lastOrder[hymn.hymn.date] = std::max(lastOrder[hymn.hymn.date], hymn.hymn.order);
    }
    for (const auto& row : rows)
        if (row.hymn.order != 0) lastOrder[row.hymn.date] = std::max(lastOrder[row.hymn.date], row.hymn.order);
    for (auto& row : rows) {
        if (row.hymn.order == 0) row.hymn.order = ++lastOrder[row.hymn.date];
        const std::string where = "line " + std::to_string(row.line) + ": " + row.hymn.date + " hymn " + std::to_string(row.hymn.order);
        if (row.hymn.order > planning::mostHymnsInAService) {
            problems.add(where + ": a service holds at most " + std::to_string(planning::mostHymnsInAService) + " hymns");
            continue;
        }
        const auto [at, added] = taken.try_emplace({row.hymn.date, row.hymn.order}, row.line);
        if (!added) problems.add(where + (at->second == 0 ? " is in the log already" : " is on line " + std::to_string(at->second) + " too"));
    }
}

void reportProblems(const std::string& fileName, const ImportProblems& problems) {
    const std::string name = shown(fileName);
    for (const auto& problem : problems.named) std::fprintf(stderr, "%s: %s\n", name.c_str(), shown(problem).c_str());
    if (const std::size_t more = problems.count - problems.named.size(); more != 0)
        std::fprintf(stderr, "%s: and %zu more %s\n", name.c_str(), more, more == 1 ? "problem" : "problems");
    std::fprintf(stderr, "cantidex-tool: %s; nothing imported\n", counted(problems.count, "problem").c_str());
}

// ---- Writing the log out ---------------------------------------------------

std::vector<std::string> csvValues(const ServiceHymn& hymn) {
    return {hymn.date, std::to_string(hymn.order), utf8(hymn.occasion), utf8(hymn.place), std::to_string(hymn.hymnal),
            utf8(hymn.hymnbook), utf8(hymn.title)};
}

std::string csvText(const std::vector<ServiceHymn>& hymns) {
    std::vector<std::string> names;
    for (const ServiceField field : csvColumns) names.emplace_back(planning::layoutOf(field).name);
    std::string out = csvRecord(names);
    for (const auto& hymn : hymns) out += csvRecord(csvValues(hymn));
    return out;
}

std::string textLines(const std::vector<ServiceHymn>& hymns) {
    std::string out;
    for (const auto& hymn : hymns) {
        const std::vector<std::string> values = csvValues(hymn);
        for (std::size_t v = 0; v < values.size(); ++v) out += (v == 0 ? "" : "\t") + values[v];
        out += "\n";
    }
    return out;
}

std::string jsonLines(const std::vector<ServiceHymn>& hymns) {
    std::string out = "[";
    for (std::size_t h = 0; h < hymns.size(); ++h) {
        const ServiceHymn& hymn = hymns[h];
        out += std::string(h == 0 ? "\n" : ",\n") + "  {\"DATE\": " + jsonString(hymn.date) + ", \"ORDER\": " + std::to_string(hymn.order) +
               ", \"OCCASION\": " + jsonString(utf8(hymn.occasion)) + ", \"PLACE\": " + jsonString(utf8(hymn.place)) +
               ", \"HYMNAL\": " + std::to_string(hymn.hymnal) + ", \"HYMNBOOK\": " + jsonString(utf8(hymn.hymnbook)) +
               ", \"TITLE\": " + jsonString(utf8(hymn.title)) + "}";
    }
    return out + (hymns.empty() ? "]\n" : "\n]\n");
}

// ---- The subcommands -------------------------------------------------------

int runAdd(Arguments arguments) {
    const AddWords add = addWordsFrom(arguments);
    // Every hymn found in its hymnal before the log is opened: one that no
    // hymnal holds refuses the whole service.
    std::map<int, HymnalHymns> read;
    std::vector<ServiceHymn> sung;
    std::vector<std::string> unheld;
    for (const NamedHymn& named : add.hymns) {
        const hymnal::FoundHymn* hymn = hymnNamed(hymnsOf(read, named.hymnal), named);
        if (hymn == nullptr) {
            unheld.push_back(named.written);
            continue;
        }
        ServiceHymn entry;
        entry.date = add.date;
        entry.place = named.place;
        entry.hymnal = named.hymnal;
        entry.hymnbook = fieldOf(*hymn, hymnal::HymnField::HYMNBOOK);
        entry.title = fieldOf(*hymn, hymnal::HymnField::TITLE);
        sung.push_back(std::move(entry));
    }
    for (const auto& named : unheld) std::fprintf(stderr, "cantidex-tool: no hymnal holds %s\n", shown(named).c_str());
    if (!unheld.empty()) {
        std::fprintf(stderr, "cantidex-tool: nothing added\n");
        return 2;
    }
    ToolHymnal log(planning::serviceLogDeclaration(), std::string(planning::serviceLogName));
    const std::vector<LoggedHymn> service = serviceOf(loggedHymns(openedForChanges(log)), add.date);
    const int last = service.empty() ? 0 : service.back().hymn.order;
    if (last + static_cast<int>(sung.size()) > planning::mostHymnsInAService) {
        std::fprintf(stderr, "cantidex-tool: a service holds at most %d hymns; nothing added\n", planning::mostHymnsInAService);
        return 1;
    }
    // The occasion is the service's: one given is given to its hymns
    // already logged too; without one the new hymns take theirs, and a day
    // without one takes its name in the church calendar, its hymns logged
    // already too.
    const std::string dayOccasion = service.empty() ? std::string() : service.front().hymn.occasion;
    const std::string occasion = add.occasion ? *add.occasion : !dayOccasion.empty() ? dayOccasion : calendarOccasion(add.date);
    for (std::size_t i = 0; i < sung.size(); ++i) {
        sung[i].order = last + static_cast<int>(i) + 1;
        sung[i].occasion = occasion;
    }
    const bool added = asOneChange(log, [&] {
        for (const auto& logged : service) {
            if (logged.hymn.occasion == occasion) continue;
            ServiceHymn renamed = logged.hymn;
            renamed.occasion = occasion;
            if (!rewriteHymn(log, logged.record, renamed)) return false;
        }
        for (const auto& hymn : sung)
            if (!addHymn(log, hymn)) return false;
        return true;
    }, "nothing added");
    if (!added) return 1;
    std::printf("added %s to %s\n", counted(sung.size(), "hymn").c_str(), add.date.c_str());
    return 0;
}

int runServiceList(Arguments arguments) {
    const ListWords list = listWordsFrom(arguments);
    std::vector<ServiceHymn> hymns = readServiceLogOrFail();
    std::erase_if(hymns, [&](const ServiceHymn& hymn) { return (list.from && hymn.date < *list.from) || (list.to && hymn.date > *list.to); });
    switch (list.format) {
        case ListFormat::text: writeStandardOutput(textLines(hymns)); break;
        case ListFormat::csv: writeStandardOutput(csvText(hymns)); break;
        case ListFormat::json: writeStandardOutput(jsonLines(hymns)); break;
    }
    return 0;
}

int runShow(Arguments arguments) {
    const std::string date = showDateFrom(arguments);
    std::vector<ServiceHymn> hymns = readServiceLogOrFail();
    std::erase_if(hymns, [&](const ServiceHymn& hymn) { return hymn.date != date; });
    if (hymns.empty()) {
        std::fprintf(stderr, "cantidex-tool: no service on %s\n", date.c_str());
        return 1;
    }
    std::string out = date + (hymns.front().occasion.empty() ? "" : "\t" + utf8(hymns.front().occasion)) + "\n";
    for (const auto& hymn : hymns)
        out += std::to_string(hymn.order) + "\t" + utf8(hymn.place) + "\t" + std::to_string(hymn.hymnal) + "\t" + utf8(hymn.hymnbook) + "\t" +
               utf8(hymn.title) + "\n";
    writeStandardOutput(out);
    return 0;
}

int runServiceDelete(Arguments arguments) {
    const DeleteWords remove = deleteWordsFrom(arguments);
    ToolHymnal log(planning::serviceLogDeclaration(), std::string(planning::serviceLogName));
    const std::vector<LoggedHymn> service = serviceOf(loggedHymns(openedForChanges(log)), remove.date);
    if (service.empty()) {
        std::fprintf(stderr, "cantidex-tool: no service on %s\n", remove.date.c_str());
        return 1;
    }
    const auto asked = std::find_if(service.begin(), service.end(), [&](const LoggedHymn& logged) { return logged.hymn.order == remove.order; });
    if (remove.order != 0 && asked == service.end()) {
        std::fprintf(stderr, "cantidex-tool: the service of %s has no hymn %d\n", remove.date.c_str(), remove.order);
        return 1;
    }
    // One hymn out: those after it move up, so that the service's hymns
    // stay numbered as they are sung.
    const bool deleted = asOneChange(log, [&] {
        for (const auto& logged : service) {
            if (remove.order != 0 && logged.hymn.order < remove.order) continue;
            if (remove.order == 0 || logged.hymn.order == remove.order) {
                if (files::GET(log.file, logged.record) != 0 || files::DELETE(log.file) != 0) return false;
                continue;
            }
            ServiceHymn moved = logged.hymn;
            --moved.order;
            if (!rewriteHymn(log, logged.record, moved)) return false;
        }
        return true;
    }, "nothing deleted");
    if (!deleted) return 1;
    if (remove.order == 0)
        std::printf("deleted the service of %s: %s\n", remove.date.c_str(), counted(service.size(), "hymn").c_str());
    else
        std::printf("deleted hymn %d of %s\n", remove.order, remove.date.c_str());
    return 0;
}

int runServiceImport(Arguments arguments) {
    const std::string name = importFileFrom(arguments);
    ImportProblems problems;
    std::vector<ImportedRow> rows;
    {
        CsvFile file(name);
        rows = importedRows(file, problems);
    }
    if (problems.count != 0) {
        reportProblems(name, problems);
        return 1;
    }
    ToolHymnal log(planning::serviceLogDeclaration(), std::string(planning::serviceLogName));
    placeRows(rows, loggedHymns(openedForChanges(log)), problems);
    if (problems.count != 0) {
        reportProblems(name, problems);
        return 1;
    }
    const bool imported = asOneChange(log, [&] {
        for (const auto& row : rows)
            if (!addHymn(log, row.hymn)) return false;
        return true;
    }, "nothing imported");
    if (!imported) return 1;
    std::printf("imported %zu\n", rows.size());
    return 0;
}

int runServiceExport(Arguments arguments) {
    const std::string target = exportTargetFrom(arguments);
    const bool toFile = target != standardStreamName;
    if (toFile) refuseHymnalFileAsOutput(target, fromStartingFolder(target), "the export");
    const std::string out = csvText(readServiceLogOrFail());
    if (!toFile) {
        writeStandardOutput(out);
        return 0;
    }
    return writeOutputFile(target, fromStartingFolder(target), out) ? 0 : 1;
}

struct Subcommand {
    std::string_view name;
    int (*run)(Arguments arguments);
    void (*check)(Arguments arguments);
    bool readsOnly;
};

constexpr std::array<Subcommand, 6> subcommands{{
    {"add", runAdd, [](Arguments a) { addWordsFrom(a); }, false},
    {"list", runServiceList, [](Arguments a) { listWordsFrom(a); }, true},
    {"show", runShow, [](Arguments a) { showDateFrom(a); }, true},
    {"delete", runServiceDelete, [](Arguments a) { deleteWordsFrom(a); }, false},
    {"import", runServiceImport, [](Arguments a) { importFileFrom(a); }, false},
    {"export", runServiceExport, [](Arguments a) { exportTargetFrom(a); }, true},
}};

// The subcommand the first word names, and the words after it.
std::pair<const Subcommand*, Arguments> subcommandOf(Arguments arguments) {
    if (arguments.empty()) throw UsageError("service takes add, list, show, delete, import or export");
    for (const auto& subcommand : subcommands)
        if (subcommand.name == arguments[0]) return {&subcommand, arguments.subspan(1)};
    throw UsageError("service takes add, list, show, delete, import or export, not \"" + arguments[0] + "\"");
}

}  // namespace

void checkService(Arguments arguments) {
    const auto [subcommand, rest] = subcommandOf(arguments);
    subcommand->check(rest);
}

int runService(Arguments arguments) {
    const auto [subcommand, rest] = subcommandOf(arguments);
    return subcommand->run(rest);
}

bool serviceReadsOnly(Arguments arguments) {
    if (arguments.empty()) return true;
    for (const auto& subcommand : subcommands)
        if (subcommand.name == arguments[0]) return subcommand.readsOnly;
    return true;
}

}  // namespace cantidex::tool
