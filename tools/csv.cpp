#include "csv.h"

#include <optional>

namespace cantidex::tool {

namespace {
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, which some editors write first
}  // namespace

namespace {

// Reads CSV text from a position on, counting its lines.
struct CsvReader {
    std::string_view text;
    std::size_t i = 0;
    std::size_t line = 1;

    bool atEnd() const { return i >= text.size(); }
    bool atFieldEnd() const { return atEnd() || text[i] == ',' || text[i] == '\r' || text[i] == '\n'; }

    // Steps over a record's end (CRLF, LF or a lone CR); false when there is none here.
    bool skipLineEnd() {
        if (atEnd() || (text[i] != '\r' && text[i] != '\n')) return false;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
        return true;
    }

    // After a problem: on to the start of the next line.
    void skipToNextLine() {
        while (!atEnd() && !skipLineEnd()) ++i;
    }

    // A quoted field from its opening quote; a problem when it is not CSV.
    std::optional<std::string> quotedField(std::string& field) {
        const std::size_t openedAt = i;
        const std::size_t openedLine = line;
        ++i;
        for (;;) {
            if (atEnd()) {
                // Unclosed: what follows the opening line may still be rows of their own.
                i = openedAt;
                line = openedLine;
                return "line " + std::to_string(openedLine) + ": a quoted field is not closed";
            }
            if (text[i] == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            if (text[i] == '\n') ++line;
            field += text[i++];
        }
        if (!atFieldEnd()) return "line " + std::to_string(line) + ": text after a closing quote";
        return std::nullopt;
    }

    std::optional<std::string> plainField(std::string& field) {
        while (!atFieldEnd()) {
            if (text[i] == '"') return "line " + std::to_string(line) + ": a quote inside an unquoted field";
            field += text[i++];
        }
        return std::nullopt;
    }

    // One record into row; a problem when it is not CSV.
    std::optional<std::string> record(CsvRow& row) {
        row.line = line;
        for (;;) {
            std::string field;
            const auto problem = !atEnd() && text[i] == '"' ? quotedField(field) : plainField(field);
            if (problem) return problem;
            row.fields.push_back(std::move(field));
            if (!atEnd() && text[i] == ',') {
                ++i;
                continue;
            }
            skipLineEnd();
            return std::nullopt;
        }
    }
};

}  // namespace

CsvParse parseCsv(std::string_view text) {
    CsvParse result;
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    CsvReader reader{text};
    while (!reader.atEnd()) {
        CsvRow row;
        if (auto problem = reader.record(row)) {
            if (!result.problem) result.problem = *problem;
            result.problems.push_back(std::move(*problem));
            reader.skipToNextLine();
            continue;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::string csvField(std::string_view text) {
    // A field that starts with a byte order mark is quoted too: unquoted at
    // the start of a file, the reader would take the mark for the file's own.
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!text.empty() && (text.front() == ' ' || text.back() == ' ')) || text.starts_with(byteOrderMark);
    if (!quoted) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csvRecord(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += csvField(fields[i]);
    }
    return out + "\r\n";
}

}  // namespace cantidex::tool
