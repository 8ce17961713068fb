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

using app::HymnField;

// No character takes more than four bytes in UTF-8, so a value longer than
// this cannot be one of a field's 50 characters: the reader keeps no more.
constexpr std::size_t valueBytesKept = 4 * app::hymnFieldLength;
// A header of more names than this cannot be of a hymn; the names past
// them are counted, not kept.
constexpr std::size_t headerNamesKept = 4 * app::hymnFieldCount;
constexpr std::size_t copyBlock = 64 * 1024;

std::string atLine(std::size_t line, const std::string& problem) { return "line " + std::to_string(line) + ": " + problem; }

bool isCut(const CsvRow& row, std::size_t field) {
    return std::find(row.cutFields.begin(), row.cutFields.end(), field) != row.cutFields.end();
}

// The columns the header row names; problems for the names it cannot have.
std::vector<HymnField> headerColumns(const CsvRow& header, ImportProblems& problems) {
    std::vector<HymnField> columns;
    std::set<HymnField> seen;
    for (std::size_t c = 0; c < header.fields.size(); ++c) {
        const std::string& name = header.fields[c];
        const auto field = isCut(header, c) ? std::nullopt : hymnFieldNamed(name);
        if (!field)
            problems.add(atLine(1, "\"" + name + (isCut(header, c) ? "..." : "") + "\" is not a field of a hymn"));
        else if (!seen.insert(*field).second)
            problems.add(atLine(1, name + " is named twice"));
        else
            columns.push_back(*field);
    }
    if (header.fieldCount > header.fields.size())
        problems.add(atLine(1, counted(header.fieldCount, "name") + ", more than the " + std::to_string(app::hymnFieldCount) +
                                   " fields of a hymn"));
    return columns;
}

// One row as a record; each problem of the row is added once.
void rowRecord(const CsvRow& row, const std::vector<HymnField>& columns, std::vector<std::uint8_t>& record,
               ImportProblems& problems) {
    std::fill(record.begin(), record.end(), ' ');
    bool hasTitle = false;
    bool titleRejected = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const bool isTitle = columns[c] == HymnField::TITLE;
        hasTitle = hasTitle || isTitle;
        const std::string name(app::hymnFieldNames[static_cast<std::size_t>(columns[c])]);
        const auto problem = isCut(row, c) ? name + " has more than " + std::to_string(app::hymnFieldLength) + " characters"
                                           : setFieldUtf8(record, columns[c], row.fields[c]);
        if (problem) {
            problems.add(atLine(row.line, *problem));
            titleRejected = titleRejected || isTitle;
        }
    }
    if (!hasTitle)
        problems.add(atLine(row.line, "no TITLE"));
    else if (!titleRejected && fieldUtf8(record, HymnField::TITLE).empty())
        problems.add(atLine(row.line, "TITLE is empty"));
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

bool readRows(CsvReader& reader, const std::vector<HymnField>& columns, std::size_t recordLength, ImportProblems& problems,
              const HymnVisit& visit) {
    const CsvLimits limits{valueBytesKept, columns.size()};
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
        if (row.fieldCount == 1 && row.fields[0].empty() && row.cutFields.empty()) continue;  // an empty line
        if (row.fieldCount != columns.size()) {
            problems.add(atLine(row.line, counted(row.fieldCount, "field") + ", the header names " + std::to_string(columns.size())));
            continue;
        }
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
    if (!source_->seek(0)) cannotRead(name_, errno != 0 ? errno : EIO);
    CsvReader reader(*source_);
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
            const std::vector<HymnField> columns = headerColumns(header, problems);
            if (columns.size() != header.fieldCount)
                readForQuotingMistakes(reader, problems);
            else
                whole = readRows(reader, columns, recordLength, problems, visit);
            break;
        }
    }
    if (source_->error() != 0) cannotRead(name_, source_->error());
    return whole;
}

}  // namespace cantidex::tool
