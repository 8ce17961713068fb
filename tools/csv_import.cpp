#include "csv_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "csv.h"
#include "hymn_text.h"
#include "hymnal/hymn_record.h"
#include "output_file.h"
#include "shown_text.h"
#include "tool_support.h"

namespace cantidex::tool {

namespace {

using hymnal::HymnField;

// No character takes more than four bytes in UTF-8, so a value longer than
// this cannot be one of a field's 50 characters: the reader keeps no more.
constexpr std::size_t valueBytesKept = 4 * hymnal::hymnFieldLength;
// A header of more names than this cannot be of a hymn; the names past
// them are counted, not kept.
constexpr std::size_t headerNamesKept = 4 * hymnal::hymnFieldCount;
constexpr std::size_t copyBlock = 64 * 1024;

std::string atLine(std::size_t line, const std::string& problem) { return "line " + std::to_string(line) + ": " + problem; }

bool isCut(const CsvRow& row, std::size_t field) {
    return std::find(row.cutFields.begin(), row.cutFields.end(), field) != row.cutFields.end();
}

// The columns of the file as its header row names them: a field of a hymn
// each, or a column read past (nullopt): the HYMNAL, RECORD and LAST_SUNG
// columns of find --format csv, and SCORE and WHY of suggest's. Empty names after the last name (spreadsheets write
// them) are no columns; their values must be empty too.
struct ImportColumns {
    std::vector<std::optional<HymnField>> fields;
    std::size_t width = 0;  // the header's fields, the empty ones at its end too

    bool holdsTitle() const { return std::find(fields.begin(), fields.end(), HymnField::TITLE) != fields.end(); }
};

bool isReadPast(std::string_view name) {
    const auto same = [name](std::string_view known) {
        return name.size() == known.size() && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                   return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 0x20) : b);
               });
    };
    return same("HYMNAL") || same("RECORD") || same("LAST_SUNG") || same("SCORE") || same("WHY");
}

// The columns the header row names; problems for the names it cannot have.
ImportColumns headerColumns(const CsvRow& header, ImportProblems& problems) {
    ImportColumns columns;
    columns.width = header.fieldCount;
    // Names past those kept are not known: they count as named.
    std::size_t named = header.fieldCount > header.fields.size() ? header.fieldCount : 0;
    for (std::size_t c = header.fields.size(); named == 0 && c > 0; --c)
        if (!header.fields[c - 1].empty() || isCut(header, c - 1)) named = c;
    std::set<HymnField> seen;
    for (std::size_t c = 0; c < std::min(named, header.fields.size()); ++c) {
        const std::string& name = header.fields[c];
        if (!isCut(header, c) && isReadPast(name)) {
            columns.fields.emplace_back(std::nullopt);
            continue;
        }
        const auto field = isCut(header, c) ? std::nullopt : hymnFieldNamed(name);
        if (!field)
            problems.add(atLine(1, "\"" + name + (isCut(header, c) ? "..." : "") + "\" is not a field of a hymn"));
        else if (!seen.insert(*field).second)
            problems.add(atLine(1, name + " is named twice"));
        columns.fields.emplace_back(field);
    }
    if (header.fieldCount > header.fields.size())
        problems.add(atLine(1, counted(header.fieldCount, "name") + ", more than the " + std::to_string(hymnal::hymnFieldCount) +
                                   " fields of a hymn"));
    return columns;
}

// Puts a value of printable ASCII that fits into the record as it is, and
// says whether it did: those characters are themselves in code page 437,
// so setFieldUtf8 would store the same bytes. Most values of most files are
// such, and this keeps them from being decoded character by character.
bool setAsciiField(std::vector<std::uint8_t>& record, HymnField field, std::string_view value) {
    if (value.size() > hymnal::hymnFieldLength) return false;
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return false;
    std::copy(value.begin(), value.end(), record.begin() + static_cast<std::ptrdiff_t>(hymnal::fieldOffset(field)));
    return true;
}

// Whether the record's title is all blanks (an empty title, once read).
bool titleIsBlank(const std::vector<std::uint8_t>& record) {
    const auto title = record.begin() + static_cast<std::ptrdiff_t>(hymnal::fieldOffset(HymnField::TITLE));
    return std::all_of(title, title + hymnal::hymnFieldLength, [](std::uint8_t byte) { return byte == ' '; });
}

// One row as a record; each problem of the row is added once.
void rowRecord(const CsvRow& row, const ImportColumns& columns, std::vector<std::uint8_t>& record, ImportProblems& problems) {
    std::fill(record.begin(), record.end(), ' ');
    bool titleRejected = false;
    for (std::size_t c = 0; c < columns.fields.size(); ++c) {
        if (!columns.fields[c]) continue;
        const HymnField field = *columns.fields[c];
        if (!isCut(row, c) && setAsciiField(record, field, row.fields[c])) continue;
        const std::string name(hymnal::hymnFieldNames[static_cast<std::size_t>(field)]);
        const auto problem = isCut(row, c) ? name + " has more than " + std::to_string(hymnal::hymnFieldLength) + " characters"
                                           : setFieldUtf8(record, field, row.fields[c]);
        if (problem) {
            problems.add(atLine(row.line, *problem));
            titleRejected = titleRejected || field == HymnField::TITLE;
        }
    }
    if (!columns.holdsTitle())
        problems.add(atLine(row.line, "no TITLE"));
    else if (!titleRejected && titleIsBlank(record))
        problems.add(atLine(row.line, "TITLE is empty"));
}

// A row of nothing but empty values, as a spreadsheet writes below its
// last row: no hymn, and no problem.
bool isBlankRow(const CsvRow& row) {
    return row.fields.size() == row.fieldCount && row.cutFields.empty() &&
           std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& value) { return value.empty(); });
}

// Whether the row has the header's columns, with or without the empty ones
// at its end (which must then be empty); a problem when not.
bool rowFitsHeader(const CsvRow& row, const ImportColumns& columns, ImportProblems& problems) {
    const std::size_t named = columns.fields.size();
    if (row.fieldCount < named || row.fieldCount > std::max(named, columns.width)) {
        problems.add(atLine(row.line, counted(row.fieldCount, "field") + ", the header names " + std::to_string(named)));
        return false;
    }
    for (std::size_t c = named; c < row.fieldCount; ++c) {
        if (c < row.fields.size() && row.fields[c].empty() && !isCut(row, c)) continue;
        problems.add(atLine(row.line, "a value in column " + std::to_string(c + 1) + ", which the header does not name"));
        return false;
    }
    return true;
}

// After a header that is not right: the rest of the file only for what is
// not CSV in it, keeping no field.
void readForQuotingMistakes(CsvReader& reader, ImportProblems& problems) {
    CsvRow row;
    std::string problem;
    const CsvLimits nothingKept{0, 0};
    for (CsvReader::Outcome outcome; (outcome = reader.next(row, problem, nothingKept)) != CsvReader::Outcome::end;)
        if (outcome == CsvReader::Outcome::problem) problems.add(problem);
}

bool readRows(CsvReader& reader, const ImportColumns& columns, std::size_t recordLength, ImportProblems& problems,
              const HymnVisit& visit) {
    const CsvLimits limits{valueBytesKept, std::max(columns.fields.size(), columns.width)};
    std::vector<std::uint8_t> record(recordLength, ' ');
    CsvRow row;
    std::string problem;
    for (;;) {
        const CsvReader::Outcome outcome = reader.next(row, problem, limits);
        if (outcome == CsvReader::Outcome::end) return true;
        if (outcome == CsvReader::Outcome::problem) {
            problems.add(problem);
            continue;
        }
        if (isBlankRow(row) || !rowFitsHeader(row, columns, problems)) continue;
        const std::size_t before = problems.count;
        rowRecord(row, columns, record, problems);
        if (problems.count == before && !visit(record, row.line)) return false;
    }
}

}  // namespace

void ImportProblems::add(std::string problem) {
    ++count;
    if (named.size() < importProblemsNamed) named.push_back(std::move(problem));
}

// The bytes of the file through its descriptor, from any position again;
// the file's bytes start at `start` (a standard input already read in part).
class ImportFile::Source : public CsvSource {
public:
    explicit Source(int fd, off_t start = 0) : fd_(fd), start_(start) {}
    ~Source() override { close(fd_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    std::size_t read(std::span<char> into) override {
        for (;;) {
            const ssize_t got = ::read(fd_, into.data(), into.size());
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR) continue;
            if (error_ == 0) error_ = errno;
            return 0;
        }
    }
    bool seek(std::uint64_t position) override {
        const off_t at = start_ + static_cast<off_t>(position);
        return lseek(fd_, at, SEEK_SET) == at;
    }
    // The errno of the first failed read, 0 when none failed.
    int error() const { return error_; }

private:
    int fd_;
    off_t start_;
    int error_ = 0;
};

namespace {

[[noreturn]] void cannotRead(const std::string& name, int error) {
    if (name == standardStreamName)
        std::fprintf(stderr, "cantidex-tool: cannot read the standard input: %s\n", std::strerror(error));
    else
        std::fprintf(stderr, "cantidex-tool: cannot read %s: %s\n", shown(name).c_str(), std::strerror(error));
    throw ToolFailure();
}

// A stream that cannot be read twice (a pipe), copied into a temporary file
// of the current folder (that of the hymnals); its descriptor, at the start.
int keptInTemporaryFile(int from, const std::string& name) {
    const int kept = createUnnamedFile(".");
    if (kept < 0) {
        std::fprintf(stderr, "cantidex-tool: cannot make a temporary file to read %s from: %s\n",
                     name == standardStreamName ? "the standard input" : shown(name).c_str(), std::strerror(errno));
        throw ToolFailure();
    }
    std::vector<char> block(copyBlock);
    for (;;) {
        const ssize_t got = read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            close(kept);
            cannotRead(name, error);
        }
        if (got == 0) break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = write(kept, block.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                const int error = put < 0 ? errno : EIO;
                std::fprintf(stderr, "cantidex-tool: cannot keep %s in a temporary file: %s\n",
                             name == standardStreamName ? "the standard input" : shown(name).c_str(), std::strerror(error));
                close(kept);
                throw ToolFailure();
            }
            written += put;
        }
    }
    lseek(kept, 0, SEEK_SET);
    return kept;
}

}  // namespace

ImportFile::ImportFile(std::string name) : name_(std::move(name)) {
    const bool standardInput = name_ == standardStreamName;
    const int fd = standardInput ? dup(STDIN_FILENO) : open(fromStartingFolder(name_).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        const int error = errno;
        if (fd >= 0) close(fd);
        cannotRead(name_, error);
    }
    if (S_ISDIR(status.st_mode)) {
        close(fd);
        cannotRead(name_, EISDIR);
    }
    // A file is read where it is, from where a standard input stands.
    const off_t start = S_ISREG(status.st_mode) ? lseek(fd, 0, SEEK_CUR) : -1;
    if (start >= 0) {
        source_ = std::make_unique<Source>(fd, start);
        return;
    }
    // A pipe or a device: kept, so that it can be read twice.
    try {
        source_ = std::make_unique<Source>(keptInTemporaryFile(fd, name_));
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

ImportFile::~ImportFile() = default;

bool ImportFile::readHymns(std::size_t recordLength, ImportProblems& problems, const HymnVisit& visit) {
    if (!separator_) separator_ = separatorOfFirstLine();
    if (!source_->seek(0)) cannotRead(name_, errno != 0 ? errno : EIO);
    CsvReader reader(*source_, *separator_);
    CsvRow header;
    std::string problem;
    bool whole = true;
    switch (reader.next(header, problem, CsvLimits{valueBytesKept, headerNamesKept})) {
        case CsvReader::Outcome::end: problems.add(atLine(1, "no header row")); break;
        case CsvReader::Outcome::problem:
            problems.add(problem);
            readForQuotingMistakes(reader, problems);
            break;
        case CsvReader::Outcome::record: {
            const std::size_t before = problems.count;
            const ImportColumns columns = headerColumns(header, problems);
            if (problems.count != before)
                readForQuotingMistakes(reader, problems);
            else
                whole = readRows(reader, columns, recordLength, problems, visit);
            break;
        }
    }
    if (source_->error() != 0) cannotRead(name_, source_->error());
    return whole;
}

char ImportFile::separatorOfFirstLine() {
    if (!source_->seek(0)) cannotRead(name_, errno != 0 ? errno : EIO);
    std::string start(copyBlock, '\0');
    std::size_t got = 0;
    for (std::size_t read = 1; read != 0 && got < start.size(); got += read)
        read = source_->read(std::span(start).subspan(got));
    start.resize(got);
    if (source_->error() != 0) cannotRead(name_, source_->error());
    return tool::separatedBySemicolons(start) ? ';' : ',';
}

}  // namespace cantidex::tool
