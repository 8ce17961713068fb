#pragma once
// Comma-separated values as RFC 4180 has them: fields in double quotes may
// hold commas, line ends and doubled quotes; records end with CRLF, LF or a
// lone CR.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cantidex::tool {

// How much of a record a reader keeps, so that its memory stays bounded
// whatever it reads: the bytes and fields beyond these are read and
// counted, not kept.
struct CsvLimits {
    std::size_t fieldBytes = std::numeric_limits<std::size_t>::max();  // of each field
    std::size_t fields = std::numeric_limits<std::size_t>::max();      // of each record
};

struct CsvRow {
    std::size_t line = 0;  // the line the record starts on, from 1
    std::vector<std::string> fields;  // the fields kept, each at most the limit's bytes
    std::size_t fieldCount = 0;       // every field of the record, kept or not
    std::vector<std::size_t> cutFields;  // the kept fields longer than the limit, by their place
};

struct CsvParse {
    std::vector<CsvRow> rows;
    std::optional<std::string> problem;  // the first of the problems, when the text is not CSV
    std::vector<std::string> problems;   // every one, each with its line
};

// Where a reader's bytes come from, a block at a time, and again from an
// earlier byte (to read on after a quote that is never closed).
class CsvSource {
public:
    virtual ~CsvSource() = default;
    // Up to into.size() bytes from the current position; 0 at the end.
    virtual std::size_t read(std::span<char> into) = 0;
    // On from that byte of the source; false when it cannot go back.
    virtual bool seek(std::uint64_t position) = 0;
};

// Reads the records of a source one at a time, counting their lines. A
// byte order mark at the start is passed over.
class CsvReader {
public:
    enum class Outcome : std::uint8_t { record, problem, end };

    // Fields are separated by commas, or by the separator given (a
    // semicolon, as some spreadsheets write them).
    explicit CsvReader(CsvSource& source, char separator = ',');

    // The next record into row, or, when it is not CSV, its problem (with
    // its line); reading goes on at the next line end, so that one bad quote
    // does not hide the rows after it.
    Outcome next(CsvRow& row, std::string& problem, const CsvLimits& limits = {});

private:
    struct FieldSink;

    bool ensure(std::size_t count);  // at least count bytes unread in the buffer, unless the source ends
    bool atEnd() { return !ensure(1); }
    char peek() const { return buffer_[at_]; }
    bool atFieldEnd();
    bool skipLineEnd();
    void skipToNextLine();
    void rewindTo(std::uint64_t position);
    std::optional<std::string> quotedField(FieldSink& sink);
    std::optional<std::string> plainField(FieldSink& sink);
    std::size_t plainRun() const;

    CsvSource& source_;
    char separator_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t base_ = 0;  // the source's position of buffer_[0]
    std::size_t line_ = 1;
    bool started_ = false;
    bool lost_ = false;  // the source could not go back: nothing more is read
};

// Every record of the text at once.
CsvParse parseCsv(std::string_view text);

// Whether a file whose first line this is (up to its line end, a byte
// order mark aside) separates its fields by semicolons: the line holds a
// semicolon and no comma.
bool separatedBySemicolons(std::string_view firstLine);

// UTF-8's byte order mark, which some editors write first.
inline constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// One field as written: quoted when it holds a comma, a quote, a line end
// or blanks at either end, or starts with a byte order mark.
std::string csvField(std::string_view text);

// A record of fields, ended by CRLF.
std::string csvRecord(const std::vector<std::string>& fields);

}  // namespace cantidex::tool
