// The commands that read and change hymns: list, get, import, export,
// update and delete. The changing ones go through the file operations the
// program uses; the reading ones read the data file as find does, beside a
// program that has the hymnal open, and change nothing.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "commands.h"
#include "csv.h"
#include "files/change_journal.h"
#include "files/errors.h"
#include "files/key_file.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "hymn_text.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include "progress_line.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

using app::HymnField;

HymnField fieldAt(std::size_t index) { return static_cast<HymnField>(index); }

ToolHymnal& opened(ToolHymnal& hymnal) {
    if (!hymnal.openAsAtStart()) throw ToolFailure();
    return hymnal;
}

bool titleIsBlank(const ToolHymnal& hymnal) { return fieldUtf8(hymnal.record, HymnField::TITLE).empty(); }

// A live hymn as a reading gave it: its record number, its bytes as stored,
// and the value the hymnal's key makes of them.
struct ReadHymn {
    std::uint32_t record = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> keyValue;
};

std::string shortName(int number) { return std::string(app::hymnals[static_cast<std::size_t>(number - 1)].shortName); }

// The live hymns of hymnal n in record order, read as find reads them: in
// one reading beside any program or tool that has the hymnal open, which
// waits for a change in progress. A missing hymnal holds none. When it
// cannot be read, the reason is printed and the command fails.
std::vector<ReadHymn> readHymns(int number) {
    const files::FileDeclaration& declaration = app::hymnalDeclaration(number);
    const files::KeyDeclaration& key = declaration.keys[0];
    std::vector<ReadHymn> hymns;
    const auto outcome = hymnal::readHymnal(number, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
        ReadHymn& hymn = hymns.emplace_back();
        hymn.record = record;
        hymn.bytes.assign(bytes.begin(), bytes.end());
        hymn.keyValue.assign(key.keyLength, 0);
        files::MAKEKEY(declaration, key, hymn.bytes, hymn.keyValue);
    });
    if (outcome == hymnal::ReadingOutcome::failed) {
        std::fprintf(stderr, "cantidex-tool: %s: %s\n", shortName(number).c_str(), files::ERROR().c_str());
        throw ToolFailure();
    }
    return hymns;
}

// The hymns the hymnal's key holds (those with a title), in the key file's
// order: by key value and, for equal values, by record number. With
// `untitledToo`, the hymns the key leaves out follow in record order.
std::vector<ReadHymn> inKeyOrder(std::vector<ReadHymn> hymns, int number, bool untitledToo) {
    const files::FileDeclaration& declaration = app::hymnalDeclaration(number);
    const auto untitled = std::stable_partition(hymns.begin(), hymns.end(), [&](const ReadHymn& hymn) {
        return !files::BLANKKEY(declaration, declaration.keys[0], hymn.keyValue);
    });
    std::sort(hymns.begin(), untitled, [](const ReadHymn& a, const ReadHymn& b) {
        return files::compareEntries(a.keyValue, a.record, b.keyValue, b.record) < 0;
    });
    if (!untitledToo) hymns.erase(untitled, hymns.end());
    return hymns;
}

std::uint32_t hymnalArgument(Arguments arguments, std::string_view command) {
    if (arguments.empty()) throw UsageError(std::string(command) + " needs a hymnal number");
    return static_cast<std::uint32_t>(hymnalNumberFrom(arguments[0]));
}

void getOrFail(ToolHymnal& hymnal, std::uint32_t record) {
    if (files::GET(hymnal.file, record) != 0) {
        std::fprintf(stderr, "cantidex-tool: %s: record %u: %s\n", hymnal.name().c_str(), record, files::ERROR().c_str());
        throw ToolFailure();
    }
}

// The text of a file named on the command line, or of the standard input for "-".
std::string readTextFile(const std::string& name) {
    std::ostringstream text;
    if (name == standardStreamName) {
        text << std::cin.rdbuf();
        if (std::cin.bad()) {
            std::fprintf(stderr, "cantidex-tool: cannot read the standard input\n");
            throw ToolFailure();
        }
        return text.str();
    }
    const std::string path = fromStartingFolder(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cantidex-tool: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
        throw ToolFailure();
    }
    text << in.rdbuf();
    return text.str();
}

// The hymns of a CSV file, every row checked before any is added.
struct ImportPlan {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::size_t> lines;  // the line each record starts on
    std::vector<std::string> problems;
};

// The line a problem names ("line 12: ..."), to list problems in file order.
std::size_t lineOfProblem(std::string_view problem) {
    std::size_t line = 0;
    if (problem.starts_with("line ")) std::from_chars(problem.data() + 5, problem.data() + problem.size(), line);
    return line;
}

// The columns the header row names; problems for the names it cannot have.
std::vector<HymnField> headerColumns(const CsvRow& header, std::vector<std::string>& problems) {
    std::vector<HymnField> columns;
    std::set<HymnField> seen;
    for (const auto& name : header.fields) {
        const auto field = hymnFieldNamed(name);
        if (!field)
            problems.push_back("line 1: \"" + name + "\" is not a field of a hymn");
        else if (!seen.insert(*field).second)
            problems.push_back("line 1: " + name + " is named twice");
        else
            columns.push_back(*field);
    }
    return columns;
}

// One row as a record; each problem of the row is added once.
std::vector<std::uint8_t> rowRecord(const CsvRow& row, const std::vector<HymnField>& columns, std::size_t recordLength,
                                    std::vector<std::string>& problems) {
    const std::string where = "line " + std::to_string(row.line) + ": ";
    std::vector<std::uint8_t> record(recordLength, ' ');
    bool hasTitle = false;
    bool titleRejected = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const bool isTitle = columns[c] == HymnField::TITLE;
        hasTitle = hasTitle || isTitle;
        if (const auto problem = setFieldUtf8(record, columns[c], row.fields[c])) {
            problems.push_back(where + *problem);
            titleRejected = titleRejected || isTitle;
        }
    }
    if (!hasTitle)
        problems.push_back(where + "no TITLE");
    else if (!titleRejected && fieldUtf8(record, HymnField::TITLE).empty())
        problems.push_back(where + "TITLE is empty");
    return record;
}

ImportPlan planImport(std::string_view text, std::size_t recordLength) {
    ImportPlan plan;
    const CsvParse parsed = parseCsv(text);
    plan.problems = parsed.problems;
    if (parsed.rows.empty() || parsed.rows[0].line != 1) {
        if (plan.problems.empty()) plan.problems.push_back("line 1: no header row");
        return plan;
    }
    const std::vector<HymnField> columns = headerColumns(parsed.rows[0], plan.problems);
    if (columns.size() != parsed.rows[0].fields.size()) return plan;
    for (std::size_t r = 1; r < parsed.rows.size(); ++r) {
        const CsvRow& row = parsed.rows[r];
        if (row.fields.size() == 1 && row.fields[0].empty()) continue;  // an empty line
        if (row.fields.size() != columns.size()) {
            plan.problems.push_back("line " + std::to_string(row.line) + ": " + counted(row.fields.size(), "field") +
                                    ", the header names " + std::to_string(columns.size()));
            continue;
        }
        plan.records.push_back(rowRecord(row, columns, recordLength, plan.problems));
        plan.lines.push_back(row.line);
    }
    std::stable_sort(plan.problems.begin(), plan.problems.end(),
                     [](const std::string& a, const std::string& b) { return lineOfProblem(a) < lineOfProblem(b); });
    return plan;
}

struct ImportOptions {
    std::string fileName;
    bool replace = false;       // empty the hymnal first, in the same change
    bool noDuplicates = false;  // refuse a row whose title the hymnal holds already
};

ImportOptions importOptionsFrom(Arguments arguments) {
    ImportOptions options;
    bool named = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--replace")
            options.replace = true;
        else if (arguments[i] == "--no-duplicates")
            options.noDuplicates = true;
        else if (arguments[i].starts_with("--") || named)
            throw UsageError("import does not take \"" + arguments[i] + "\"");
        else {
            options.fileName = arguments[i];
            named = true;
        }
    }
    if (!named) throw UsageError("import takes a hymnal number and a CSV file");
    return options;
}

using TitleBytes = std::vector<std::uint8_t>;

TitleBytes titleOf(std::span<const std::uint8_t> record) {
    const auto title = record.subspan(app::fieldOffset(HymnField::TITLE), app::hymnFieldLength);
    return TitleBytes(title.begin(), title.end());
}

// The titles the hymnal holds, as stored.
std::set<TitleBytes> titlesIn(ToolHymnal& hymnal) {
    std::set<TitleBytes> titles;
    files::SET(files::keyOf(hymnal.file));
    while (files::NEXT(hymnal.file) == 0) titles.insert(titleOf(hymnal.record));
    return titles;
}

// The rows whose title the hymnal holds already, one line each: warnings,
// or with --no-duplicates problems. The count of them.
std::size_t reportDuplicates(ToolHymnal& hymnal, const ImportPlan& plan, const ImportOptions& options) {
    const std::set<TitleBytes> titles = titlesIn(hymnal);
    std::size_t found = 0;
    for (std::size_t r = 0; r < plan.records.size(); ++r) {
        if (titles.count(titleOf(plan.records[r])) == 0) continue;
        std::fprintf(stderr, "%s: line %zu: %s: \"%s\" is already in %s\n", options.fileName.c_str(), plan.lines[r],
                     options.noDuplicates ? "refused" : "warning", fieldUtf8(plan.records[r], HymnField::TITLE).c_str(),
                     hymnal.name().c_str());
        ++found;
    }
    return found;
}

// Deletes every live hymn, inside the batch the caller has begun.
bool emptyHymnal(ToolHymnal& hymnal) {
    for (std::uint32_t r = 1; r <= hymnal.file.header.recordSlots; ++r) {
        if (files::GET(hymnal.file, r) != 0) continue;
        if (files::DELETE(hymnal.file) != 0) return false;
    }
    return true;
}

// The records added to the hymnal as one change: all of them, or none.
bool addAsOneChange(ToolHymnal& hymnal, const ImportPlan& plan, bool replace) {
    files::beginBatch(hymnal.file, files::BatchKeys::rebuiltWhenLarge);
    try {
        bool written = !replace || emptyHymnal(hymnal);
        ProgressLine progress("import " + hymnal.name(), plan.records.size());
        for (std::size_t r = 0; written && r < plan.records.size(); ++r) {
            std::copy(plan.records[r].begin(), plan.records[r].end(), hymnal.record.begin());
            written = files::ADD(hymnal.file) == 0;
            progress.update(r + 1);
        }
        if (!written) {
            std::fprintf(stderr, "cantidex-tool: %s: %s; nothing imported\n", hymnal.name().c_str(), files::ERROR().c_str());
            files::abandonBatch(hymnal.file);
            return false;
        }
        files::commitBatch(hymnal.file);
    } catch (...) {
        files::abandonBatch(hymnal.file);
        throw;
    }
    return true;
}

}  // namespace

int runList(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "list");
    if (arguments.size() > 1) throw UsageError("list takes only a hymnal number");
    std::string out;
    for (const ReadHymn& hymn : inKeyOrder(readHymns(static_cast<int>(number)), static_cast<int>(number), false))
        out += std::to_string(hymn.record) + "\t" + fieldUtf8(hymn.bytes, HymnField::TITLE) + "\n";
    writeStandardOutput(out);
    return 0;
}

int runGet(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "get");
    if (arguments.size() != 2) throw UsageError("get takes a hymnal number and a record number");
    const std::uint32_t record = ToolHymnal::recordNumberFrom(arguments[1]);
    const std::vector<ReadHymn> hymns = readHymns(static_cast<int>(number));
    const auto found = std::find_if(hymns.begin(), hymns.end(), [&](const ReadHymn& hymn) { return hymn.record == record; });
    if (found == hymns.end()) {
        files::errorState().errorCode = files::errRecordNotFound;
        std::fprintf(stderr, "cantidex-tool: %s: record %u: %s\n", shortName(static_cast<int>(number)).c_str(), record,
                     files::ERROR().c_str());
        throw ToolFailure();
    }
    std::string out;
    for (std::size_t i = 0; i < app::hymnFieldCount; ++i)
        out += std::string(app::hymnFieldNames[i]) + "=" + fieldUtf8(found->bytes, fieldAt(i)) + "\n";
    writeStandardOutput(out);
    return 0;
}

int runImport(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "import");
    const ImportOptions options = importOptionsFrom(arguments);
    const std::string text = readTextFile(options.fileName);
    ToolHymnal hymnal(static_cast<int>(number));
    const ImportPlan plan = planImport(text, hymnal.record.size());
    if (!plan.problems.empty()) {
        for (const auto& problem : plan.problems) std::fprintf(stderr, "%s: %s\n", options.fileName.c_str(), problem.c_str());
        std::fprintf(stderr, "cantidex-tool: %s; nothing imported\n", counted(plan.problems.size(), "problem").c_str());
        return 1;
    }
    opened(hymnal);
    const std::size_t duplicates = options.replace ? 0 : reportDuplicates(hymnal, plan, options);
    if (options.noDuplicates && duplicates != 0) {
        std::fprintf(stderr, "cantidex-tool: %s already in %s; nothing imported\n", counted(duplicates, "title").c_str(),
                     hymnal.name().c_str());
        return 1;
    }
    if (!addAsOneChange(hymnal, plan, options.replace)) return 1;
    std::printf("imported %zu\n", plan.records.size());
    return 0;
}

int runExport(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "export");
    if (arguments.size() > 2) throw UsageError("export takes a hymnal number and at most one file");
    const std::vector<ReadHymn> hymns = inKeyOrder(readHymns(static_cast<int>(number)), static_cast<int>(number), true);
    std::vector<std::string> names(app::hymnFieldNames.begin(), app::hymnFieldNames.end());
    std::string out = csvRecord(names);
    ProgressLine progress("export " + shortName(static_cast<int>(number)), hymns.size());
    std::size_t exported = 0;
    for (const ReadHymn& hymn : hymns) {
        progress.update(++exported);
        std::vector<std::string> values;
        for (std::size_t i = 0; i < app::hymnFieldCount; ++i) values.push_back(fieldUtf8(hymn.bytes, fieldAt(i)));
        out += csvRecord(values);
    }
    if (arguments.size() == 1 || arguments[1] == standardStreamName) {
        writeStandardOutput(out);
        return 0;
    }
    std::ofstream file(fromStartingFolder(arguments[1]), std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) {
        std::fprintf(stderr, "cantidex-tool: cannot write %s\n", arguments[1].c_str());
        return 1;
    }
    return 0;
}

int runUpdate(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "update");
    if (arguments.size() < 3) throw UsageError("update takes a hymnal number, a record number and FIELD=VALUE changes");
    const std::uint32_t record = ToolHymnal::recordNumberFrom(arguments[1]);
    std::vector<std::pair<HymnField, std::string>> changes;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const auto equals = arguments[i].find('=');
        const auto field = equals == std::string::npos ? std::nullopt : hymnFieldNamed(std::string_view(arguments[i]).substr(0, equals));
        if (!field) throw UsageError("\"" + arguments[i] + "\" is not FIELD=VALUE with a field of a hymn");
        changes.emplace_back(*field, arguments[i].substr(equals + 1));
    }
    ToolHymnal hymnal(static_cast<int>(number));
    getOrFail(opened(hymnal), record);
    for (const auto& [field, value] : changes) {
        if (const auto problem = setFieldUtf8(hymnal.record, field, value)) {
            std::fprintf(stderr, "cantidex-tool: %s\n", problem->c_str());
            return 1;
        }
    }
    if (titleIsBlank(hymnal)) {
        std::fprintf(stderr, "cantidex-tool: a hymn needs a TITLE\n");
        return 1;
    }
    if (files::PUT(hymnal.file) != 0) {
        std::fprintf(stderr, "cantidex-tool: %s: record %u: %s\n", hymnal.name().c_str(), record, files::ERROR().c_str());
        return 1;
    }
    std::printf("updated %u\n", record);
    return 0;
}

int runDelete(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "delete");
    if (arguments.size() < 2) throw UsageError("delete takes a hymnal number and record numbers");
    std::vector<std::uint32_t> records;
    for (std::size_t i = 1; i < arguments.size(); ++i) records.push_back(ToolHymnal::recordNumberFrom(arguments[i]));
    ToolHymnal hymnal(static_cast<int>(number));
    opened(hymnal);
    int failures = 0;
    std::size_t deleted = 0;
    for (const std::uint32_t record : records) {
        if (files::GET(hymnal.file, record) != 0 || files::DELETE(hymnal.file) != 0) {
            std::fprintf(stderr, "cantidex-tool: %s: record %u: %s\n", hymnal.name().c_str(), record, files::ERROR().c_str());
            ++failures;
            continue;
        }
        ++deleted;
    }
    std::printf("deleted %zu\n", deleted);
    return failures == 0 ? 0 : 1;
}

}  // namespace cantidex::tool
