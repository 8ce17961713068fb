#pragma once
// Comma-separated values as RFC 4180 has them: fields in double quotes may
// hold commas, line ends and doubled quotes; records end with CRLF, LF or a
// lone CR.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cantidex::tool {

struct CsvRow {
    std::size_t line = 0;  // the line the record starts on, from 1
    std::vector<std::string> fields;
};

struct CsvParse {
    std::vector<CsvRow> rows;
    std::optional<std::string> problem;  // the first of the problems, when the text is not CSV
    std::vector<std::string> problems;   // every one, each with its line
};

// A record that is not CSV is left out with its problem, and reading goes on
// at the next line end, so that one bad quote does not hide the rows after it.
CsvParse parseCsv(std::string_view text);

// One field as written: quoted when it holds a comma, a quote, a line end
// or blanks at either end, or starts with a byte order mark.
std::string csvField(std::string_view text);

// A record of fields, ended by CRLF.
std::string csvRecord(const std::vector<std::string>& fields);

}  // namespace cantidex::tool
