#include "csv.h"

namespace cantidex::tool {

namespace {
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, which some editors write first
}  // namespace

CsvParse parseCsv(std::string_view text) {
    CsvParse result;
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    std::size_t line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        CsvRow row;
        row.line = line;
        for (;;) {
            std::string field;
            if (i < text.size() && text[i] == '"') {
                const std::size_t opened = line;
                ++i;
                for (;;) {
                    if (i >= text.size()) {
                        result.problem = "line " + std::to_string(opened) + ": a quoted field is not closed";
                        return result;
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
                if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    result.problem = "line " + std::to_string(line) + ": text after a closing quote";
                    return result;
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"') {
                        result.problem = "line " + std::to_string(line) + ": a quote inside an unquoted field";
                        return result;
                    }
                    field += text[i++];
                }
            }
            row.fields.push_back(std::move(field));
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // The record ends at CRLF, LF or a lone CR, and so does its line.
            if (i < text.size() && (text[i] == '\r' || text[i] == '\n')) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                ++i;
                ++line;
            }
            break;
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
