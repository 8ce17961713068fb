// The commands that read and change hymns: list, get, import, export,
// update and delete. All go through the file operations the program uses.

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "commands.h"
#include "csv.h"
#include "files/change_journal.h"
#include "files/errors.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "hymn_text.h"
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

// Every live hymn: those with a title in title-key order, then those
// without one (which the key leaves out) in record order.
template <typename Visit>
void forEachHymn(ToolHymnal& hymnal, Visit visit) {
    files::SET(files::keyOf(hymnal.file));
    while (files::NEXT(hymnal.file) == 0) visit(hymnal.file.currentRecord);
    for (std::uint32_t r = 1; r <= hymnal.file.recordSlots; ++r)
        if (files::GET(hymnal.file, r) == 0 && titleIsBlank(hymnal)) visit(r);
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

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cantidex-tool: cannot read %s\n", path.c_str());
        throw ToolFailure();
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The hymns of a CSV file, every row checked before any is added.
struct ImportPlan {
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::string> problems;
};

ImportPlan planImport(std::string_view text, std::size_t recordLength) {
    ImportPlan plan;
    const CsvParse parsed = parseCsv(text);
    if (parsed.problem) {
        plan.problems.push_back(*parsed.problem);
        return plan;
    }
    if (parsed.rows.empty()) {
        plan.problems.push_back("line 1: no header row");
        return plan;
    }
    std::vector<HymnField> columns;
    std::set<HymnField> seen;
    for (const auto& name : parsed.rows[0].fields) {
        const auto field = hymnFieldNamed(name);
        if (!field)
            plan.problems.push_back("line 1: \"" + name + "\" is not a field of a hymn");
        else if (!seen.insert(*field).second)
            plan.problems.push_back("line 1: " + name + " is named twice");
        else
            columns.push_back(*field);
    }
    if (!plan.problems.empty()) return plan;
    const bool hasTitle = seen.count(HymnField::TITLE) != 0;
    for (std::size_t r = 1; r < parsed.rows.size(); ++r) {
        const CsvRow& row = parsed.rows[r];
        const std::string where = "line " + std::to_string(row.line) + ": ";
        if (row.fields.size() == 1 && row.fields[0].empty()) continue;  // an empty line
        if (row.fields.size() != columns.size()) {
            plan.problems.push_back(where + std::to_string(row.fields.size()) + " fields, the header names " +
                                    std::to_string(columns.size()));
            continue;
        }
        std::vector<std::uint8_t> record(recordLength, ' ');
        bool titled = false;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (const auto problem = setFieldUtf8(record, columns[c], row.fields[c]))
                plan.problems.push_back(where + *problem);
            else if (columns[c] == HymnField::TITLE)
                titled = !fieldUtf8(record, HymnField::TITLE).empty();
        }
        if (!titled && hasTitle) plan.problems.push_back(where + "TITLE is empty");
        if (!hasTitle) plan.problems.push_back(where + "no TITLE");
        plan.records.push_back(std::move(record));
    }
    return plan;
}

}  // namespace

int runList(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "list");
    if (arguments.size() > 1) throw UsageError("list takes only a hymnal number");
    ToolHymnal hymnal(static_cast<int>(number));
    opened(hymnal);
    files::SET(files::keyOf(hymnal.file));
    while (files::NEXT(hymnal.file) == 0)
        std::printf("%u\t%s\n", hymnal.file.currentRecord, fieldUtf8(hymnal.record, HymnField::TITLE).c_str());
    return 0;
}

int runGet(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "get");
    if (arguments.size() != 2) throw UsageError("get takes a hymnal number and a record number");
    const std::uint32_t record = ToolHymnal::recordNumberFrom(arguments[1]);
    ToolHymnal hymnal(static_cast<int>(number));
    getOrFail(opened(hymnal), record);
    for (std::size_t i = 0; i < app::hymnFieldCount; ++i)
        std::printf("%s=%s\n", std::string(app::hymnFieldNames[i]).c_str(), fieldUtf8(hymnal.record, fieldAt(i)).c_str());
    return 0;
}

int runImport(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "import");
    if (arguments.size() != 2) throw UsageError("import takes a hymnal number and a CSV file");
    const std::string text = readTextFile(arguments[1]);
    ToolHymnal hymnal(static_cast<int>(number));
    const ImportPlan plan = planImport(text, hymnal.record.size());
    if (!plan.problems.empty()) {
        for (const auto& problem : plan.problems) std::fprintf(stderr, "%s: %s\n", arguments[1].c_str(), problem.c_str());
        std::fprintf(stderr, "cantidex-tool: nothing imported\n");
        return 1;
    }
    opened(hymnal);
    // One change for all the rows: the hymnal afterwards holds every row or,
    // when the import fails or is cut short, none.
    files::beginBatch(hymnal.file);
    try {
        for (const auto& record : plan.records) {
            std::copy(record.begin(), record.end(), hymnal.record.begin());
            if (files::ADD(hymnal.file) != 0) {
                std::fprintf(stderr, "cantidex-tool: %s: %s; nothing imported\n", hymnal.name().c_str(), files::ERROR().c_str());
                files::abandonBatch(hymnal.file);
                return 1;
            }
        }
        files::commitBatch(hymnal.file);
    } catch (...) {
        files::abandonBatch(hymnal.file);
        throw;
    }
    std::printf("imported %zu\n", plan.records.size());
    return 0;
}

int runExport(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "export");
    if (arguments.size() > 2) throw UsageError("export takes a hymnal number and at most one file");
    ToolHymnal hymnal(static_cast<int>(number));
    opened(hymnal);
    std::vector<std::string> names(app::hymnFieldNames.begin(), app::hymnFieldNames.end());
    std::string out = csvRecord(names);
    forEachHymn(hymnal, [&](std::uint32_t) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < app::hymnFieldCount; ++i) values.push_back(fieldUtf8(hymnal.record, fieldAt(i)));
        out += csvRecord(values);
    });
    if (arguments.size() == 1) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    std::ofstream file(arguments[1], std::ios::binary | std::ios::trunc);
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
