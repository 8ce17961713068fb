// The commands that read and change hymns: list, get, import, export,
// update and delete. The changing ones go through the file operations the
// program uses; the reading ones read the data file as find does, beside a
// program that has the hymnal open, and change nothing.

#include <algorithm>
#include <array>
#include <optional>
#include <cstdio>

#include "commands.h"
#include "csv.h"
#include "csv_import.h"
#include "files/change_batch.h"
#include "files/data_file_rewrite.h"
#include "files/errors.h"
#include "files/key_file.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "hymn_text.h"
#include "import_review.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/hymnals.h"
#include "output_file.h"
#include "progress_line.h"
#include "shown_text.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

using hymnal::HymnField;

HymnField fieldAt(std::size_t index) { return static_cast<HymnField>(index); }

ToolHymnal& opened(ToolHymnal& hymnal) {
    if (!hymnal.openAsAtStart()) throw ToolFailure();
    return hymnal;
}

bool titleIsBlank(const ToolHymnal& hymnal) { return fieldUtf8(hymnal.record, HymnField::TITLE).empty(); }

// A live hymn as a reading gave it: its record number, its bytes as stored,
// and (once put in key order) the value the hymnal's key makes of them.
struct ReadHymn {
    std::uint32_t record = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> keyValue;
};

std::string shortName(int number) { return std::string(hymnal::hymnals[static_cast<std::size_t>(number - 1)].shortName); }

// Visits the live hymns of hymnal n in record order, read as find reads
// them: in one reading beside any program or tool that has the hymnal open,
// which waits for a change in progress. A missing hymnal holds none. When
// it cannot be read, the reason is printed and the command fails.
void readHymnsOrFail(int number, const hymnal::HymnVisit& visit) {
    if (hymnal::readHymnal(number, visit) != hymnal::ReadingOutcome::failed) return;
    std::fprintf(stderr, "cantidex-tool: %s: %s\n", shortName(number).c_str(), files::ERROR().c_str());
    throw ToolFailure();
}

std::vector<ReadHymn> readHymns(int number) {
    std::vector<ReadHymn> hymns;
    readHymnsOrFail(number, [&](std::uint32_t record, std::span<const std::uint8_t> bytes) {
        hymns.push_back({record, {bytes.begin(), bytes.end()}, {}});
    });
    return hymns;
}

// The hymns the hymnal's key holds (those with a title), in the key file's
// order: by key value and, for equal values, by record number. With
// `untitledToo`, the hymns the key leaves out follow in record order.
std::vector<ReadHymn> inKeyOrder(std::vector<ReadHymn> hymns, int number, bool untitledToo) {
    const files::FileDeclaration& declaration = hymnal::hymnalDeclaration(number);
    const files::KeyDeclaration& key = declaration.keys[0];
    for (ReadHymn& hymn : hymns) {
        hymn.keyValue.assign(key.keyLength, 0);
        files::MAKEKEY(declaration, key, hymn.bytes, hymn.keyValue);
    }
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

// The file read once more beside what the hymnal holds, for the good rows
// that are worth a word.
ImportReview reviewRows(ToolHymnal& hymnal, ImportFile& file, bool replacing) {
    ImportReview review(hymnal, replacing);
    ImportProblems unexpected;
    file.readHymns(hymnal.record.size(), unexpected, [&](std::span<const std::uint8_t> record, std::size_t line) {
        review.review(record, line);
        return true;
    });
    return review;
}

// Each kind of notice in one line; false when --no-duplicates refuses the
// file for its titles.
bool tellReview(const ImportReview& review, const ToolHymnal& hymnal, const ImportOptions& options) {
    if (const RowNotice& numbers = review.numbersUsedTwice; numbers.count != 0)
        std::fprintf(stderr, "cantidex-tool: warning: %s %s used twice in %s (first: %s)\n", counted(numbers.count, "HYMNBOOK number").c_str(),
                     numbers.count == 1 ? "is" : "are", hymnal.name().c_str(), shown(numbers.first).c_str());
    const RowNotice& titles = review.titlesHeld;
    if (titles.count == 0) return true;
    const std::string held = counted(titles.count, "title") + (titles.count == 1 ? " is in " : " are in ") + hymnal.name() +
                             " already (first: " + shown(titles.first) + ")";
    if (options.noDuplicates) {
        std::fprintf(stderr, "cantidex-tool: %s; nothing imported\n", held.c_str());
        return false;
    }
    std::fprintf(stderr, "cantidex-tool: warning: %s; --no-duplicates refuses them, --replace empties the hymnal first\n", held.c_str());
    return true;
}

// The hymns of the checked file added to the hymnal as one change: all of
// them, or none. The file is read again for them; one that reads otherwise
// now (changed since it was checked) is undone.
bool addAsOneChange(ToolHymnal& hymnal, ImportFile& file, std::size_t hymns) {
    files::beginBatch(hymnal.file, files::BatchKeys::rebuiltWhenLarge);
    try {
        bool written = true;
        ProgressLine progress("import " + hymnal.name(), hymns);
        std::size_t added = 0;
        ImportProblems problems;
        const bool readToTheEnd = written && file.readHymns(hymnal.record.size(), problems, [&](std::span<const std::uint8_t> record, std::size_t) {
            if (added == hymns) return false;
            std::copy(record.begin(), record.end(), hymnal.record.begin());
            written = files::ADD(hymnal.file) == 0;
            progress.update(++added);
            return written;
        });
        if (!written) {
            std::fprintf(stderr, "cantidex-tool: %s: %s; nothing imported\n", hymnal.name().c_str(), files::ERROR().c_str());
            files::abandonBatch(hymnal.file);
            return false;
        }
        if (!readToTheEnd || added != hymns || problems.count != 0) {
            std::fprintf(stderr, "cantidex-tool: %s changed while it was imported; nothing imported\n", shown(file.name()).c_str());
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

// The hymns of the checked file in place of every hymn the hymnal held, as
// one change: a new data file of them is written beside the old one and
// takes its place once it is complete (files/data_file_rewrite.h), so that
// the hymnal holds no deleted slots afterwards, and a failed import leaves
// the old file as it was.
bool replaceAsOneChange(ToolHymnal& hymnal, ImportFile& file, std::size_t hymns) {
    files::DataFileRewrite rewrite(hymnal.file);
    ProgressLine progress("import " + hymnal.name(), hymns);
    ImportProblems problems;
    const bool readToTheEnd = file.readHymns(hymnal.record.size(), problems, [&](std::span<const std::uint8_t> record, std::size_t) {
        if (rewrite.records() == hymns) return false;
        rewrite.addRecord(record);
        progress.update(rewrite.records());
        return true;
    });
    if (!readToTheEnd || rewrite.records() != hymns || problems.count != 0) {
        std::fprintf(stderr, "cantidex-tool: %s changed while it was imported; nothing imported\n", shown(file.name()).c_str());
        return false;
    }
    rewrite.replaceOpenFile();
    return true;
}

// The words of list, get, export, update and delete: the hymnal, then
// what each takes. A wrong one is a UsageError before anything is opened.
std::uint32_t listArgumentsFrom(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "list");
    if (arguments.size() > 1) throw UsageError("list takes only a hymnal number");
    return number;
}

std::pair<std::uint32_t, std::uint32_t> getArgumentsFrom(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "get");
    if (arguments.size() != 2) throw UsageError("get takes a hymnal number and a record number");
    return {number, ToolHymnal::recordNumberFrom(arguments[1])};
}

struct ExportArguments {
    std::uint32_t number = 0;
    std::string target{standardStreamName};  // the file, "-" for the standard output
    bool byteOrderMark = false;  // --bom: UTF-8's mark first, for a spreadsheet opened by double-click
};

ExportArguments exportArgumentsFrom(Arguments arguments) {
    ExportArguments wanted;
    wanted.number = hymnalArgument(arguments, "export");
    bool named = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--bom") {
            wanted.byteOrderMark = true;
            continue;
        }
        if (arguments[i].starts_with("--")) throw UsageError("export does not take \"" + arguments[i] + "\"");
        if (named) throw UsageError("export takes a hymnal number and at most one file");
        if (arguments[i].empty()) throw UsageError("export needs a file name, or - for the standard output");
        wanted.target = arguments[i];
        named = true;
    }
    return wanted;
}

struct UpdateArguments {
    std::uint32_t number = 0;
    std::uint32_t record = 0;
    std::vector<std::pair<HymnField, std::string>> changes;
};

UpdateArguments updateArgumentsFrom(Arguments arguments) {
    UpdateArguments update;
    update.number = hymnalArgument(arguments, "update");
    if (arguments.size() < 3) throw UsageError("update takes a hymnal number, a record number and FIELD=VALUE changes");
    update.record = ToolHymnal::recordNumberFrom(arguments[1]);
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const auto equals = arguments[i].find('=');
        const auto field = equals == std::string::npos ? std::nullopt : hymnFieldNamed(std::string_view(arguments[i]).substr(0, equals));
        if (!field) throw UsageError("\"" + arguments[i] + "\" is not FIELD=VALUE with a field of a hymn");
        update.changes.emplace_back(*field, arguments[i].substr(equals + 1));
    }
    return update;
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> deleteArgumentsFrom(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "delete");
    if (arguments.size() < 2) throw UsageError("delete takes a hymnal number and record numbers");
    std::vector<std::uint32_t> records;
    for (std::size_t i = 1; i < arguments.size(); ++i) records.push_back(ToolHymnal::recordNumberFrom(arguments[i]));
    return {number, records};
}

// The most hymns a hymnal's data file holds: its records follow the header,
// and its length must stay within 32 bits.
std::uint64_t mostHymnsIn(const ToolHymnal& hymnal) {
    const files::DataFileHeader& header = hymnal.file.header;
    return (std::uint64_t{0xFFFFFFFF} - header.firstRecordOffset) / header.recordLength;
}

// Whether the checked hymns of the file fit beside the `holds` hymns that the
// hymnal keeps; when they do not, says so.
bool roomFor(const ToolHymnal& hymnal, std::size_t hymns, std::uint64_t holds, const std::string& fileName) {
    const std::uint64_t most = mostHymnsIn(hymnal);
    const std::uint64_t room = most > holds ? most - holds : 0;
    if (hymns <= room) return true;
    std::fprintf(stderr,
                 "cantidex-tool: %s has %s, more than the %llu %s has room for (a hymnal holds at most %llu within its "
                 "data file's 4 GiB); nothing imported\n",
                 shown(fileName).c_str(), counted(hymns, "hymn").c_str(), static_cast<unsigned long long>(room),
                 hymnal.name().c_str(), static_cast<unsigned long long>(most));
    return false;
}

}  // namespace

void checkList(Arguments arguments) { listArgumentsFrom(arguments); }
void checkGet(Arguments arguments) { getArgumentsFrom(arguments); }
void checkImport(Arguments arguments) {
    hymnalArgument(arguments, "import");
    importOptionsFrom(arguments);
}
void checkExport(Arguments arguments) { exportArgumentsFrom(arguments); }
void checkUpdate(Arguments arguments) { updateArgumentsFrom(arguments); }
void checkDelete(Arguments arguments) { deleteArgumentsFrom(arguments); }

int runList(Arguments arguments) {
    const auto number = listArgumentsFrom(arguments);
    std::string out;
    for (const ReadHymn& hymn : inKeyOrder(readHymns(static_cast<int>(number)), static_cast<int>(number), false))
        out += std::to_string(hymn.record) + "\t" + fieldUtf8(hymn.bytes, HymnField::TITLE) + "\n";
    writeStandardOutput(out);
    return 0;
}

int runGet(Arguments arguments) {
    const auto [number, record] = getArgumentsFrom(arguments);
    // Only the hymn asked for is kept of the reading.
    std::optional<std::vector<std::uint8_t>> found;
    readHymnsOrFail(static_cast<int>(number), [&found, wanted = record](std::uint32_t at, std::span<const std::uint8_t> bytes) {
        if (at == wanted) found.emplace(bytes.begin(), bytes.end());
    });
    if (!found) {
        files::errorState().errorCode = files::errRecordNotFound;
        std::fprintf(stderr, "cantidex-tool: %s: record %u: %s\n", shortName(static_cast<int>(number)).c_str(), record,
                     files::ERROR().c_str());
        throw ToolFailure();
    }
    std::string out;
    for (std::size_t i = 0; i < hymnal::hymnFieldCount; ++i)
        out += std::string(hymnal::hymnFieldNames[i]) + "=" + fieldUtf8(*found, fieldAt(i)) + "\n";
    writeStandardOutput(out);
    return 0;
}

int runImport(Arguments arguments) {
    const auto number = hymnalArgument(arguments, "import");
    const ImportOptions options = importOptionsFrom(arguments);
    ImportFile file(options.fileName);
    ToolHymnal hymnal(static_cast<int>(number));
    // The whole file checked first, keeping only the count of its hymns and
    // its first problems.
    ImportProblems problems;
    std::size_t hymns = 0;
    file.readHymns(hymnal.record.size(), problems, [&](std::span<const std::uint8_t> record, std::size_t line) {
        // A reference that cannot be read is kept as written, but named.
        for (const auto& warning : scriptureWarnings(record))
            std::fprintf(stderr, "%s: line %zu: warning: %s\n", shown(options.fileName).c_str(), line, shown(warning).c_str());
        return ++hymns, true;
    });
    if (file.separatedBySemicolons())
        std::fprintf(stderr, "cantidex-tool: %s: read as separated by semicolons, as its header row has no comma\n",
                     shown(options.fileName).c_str());
    if (problems.count != 0) {
        const std::string name = shown(options.fileName);
        for (const auto& problem : problems.named) std::fprintf(stderr, "%s: %s\n", name.c_str(), shown(problem).c_str());
        if (const std::size_t more = problems.count - problems.named.size(); more != 0)
            std::fprintf(stderr, "%s: and %zu more %s\n", name.c_str(), more, more == 1 ? "problem" : "problems");
        std::fprintf(stderr, "cantidex-tool: %s; nothing imported\n", counted(problems.count, "problem").c_str());
        return 1;
    }
    // Too many for any hymnal: refused before a file is opened or made.
    if (!roomFor(hymnal, hymns, 0, options.fileName)) return 1;
    opened(hymnal);
    const std::uint32_t holds = hymnal.file.header.recordSlots - hymnal.file.header.deletedCount;
    if (!roomFor(hymnal, hymns, options.replace ? 0 : holds, options.fileName)) return 1;
    if (!tellReview(reviewRows(hymnal, file, options.replace), hymnal, options)) return 1;
    if (!(options.replace ? replaceAsOneChange(hymnal, file, hymns) : addAsOneChange(hymnal, file, hymns))) return 1;
    std::printf("imported %zu\n", hymns);
    return 0;
}

int runExport(Arguments arguments) {
    const auto [number, target, byteOrderMark] = exportArgumentsFrom(arguments);
    const bool toFile = target != standardStreamName;
    if (toFile) refuseHymnalFileAsOutput(target, fromStartingFolder(target), "the export");
    const std::vector<ReadHymn> hymns = inKeyOrder(readHymns(static_cast<int>(number)), static_cast<int>(number), true);
    std::vector<std::string> names(hymnal::hymnFieldNames.begin(), hymnal::hymnFieldNames.end());
    std::string out = (byteOrderMark ? std::string(utf8ByteOrderMark) : std::string()) + csvRecord(names);
    ProgressLine progress("export " + shortName(static_cast<int>(number)), hymns.size());
    std::size_t exported = 0;
    for (const ReadHymn& hymn : hymns) {
        progress.update(++exported);
        std::vector<std::string> values;
        for (std::size_t i = 0; i < hymnal::hymnFieldCount; ++i) values.push_back(fieldUtf8(hymn.bytes, fieldAt(i)));
        out += csvRecord(values);
    }
    if (!toFile) {
        writeStandardOutput(out);
        return 0;
    }
    return writeOutputFile(target, fromStartingFolder(target), out) ? 0 : 1;
}

int runUpdate(Arguments arguments) {
    const auto [number, record, changes] = updateArgumentsFrom(arguments);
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
    const auto [number, records] = deleteArgumentsFrom(arguments);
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
