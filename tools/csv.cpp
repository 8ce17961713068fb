#include "csv.h"

#include <algorithm>
#include <cstring>

namespace cantidex::tool {

namespace {

constexpr std::string_view byteOrderMark = utf8ByteOrderMark;
constexpr std::size_t readBlock = 64 * 1024;

std::string atLine(std::size_t line, std::string_view problem) { return "line " + std::to_string(line) + ": " + std::string(problem); }

// The bytes of text in memory.
class TextSource : public CsvSource {
public:
    explicit TextSource(std::string_view text) : text_(text) {}
    std::size_t read(std::span<char> into) override {
        const std::size_t count = std::min(into.size(), text_.size() - at_);
        std::memcpy(into.data(), text_.data() + at_, count);
        at_ += count;
        return count;
    }
    bool seek(std::uint64_t position) override {
        if (position > text_.size()) return false;
        at_ = static_cast<std::size_t>(position);
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// Where the bytes of one field go: kept up to the limit, the rest only
// noted; a field past the record's count of fields is not kept at all.
struct CsvReader::FieldSink {
    std::string* field;  // null when the field is not kept
    std::size_t limit;
    bool cut = false;

    void add(char c) {
        if (field == nullptr) return;
        if (field->size() < limit)
            field->push_back(c);
        else
            cut = true;
    }
    // A run of bytes at once: what fits under the limit is kept.
    void add(std::string_view run) {
        if (field == nullptr || run.empty()) return;
        const std::size_t room = limit - std::min(limit, field->size());
        field->append(run.substr(0, room));
        cut = cut || run.size() > room;
    }
};

CsvReader::CsvReader(CsvSource& source, char separator) : source_(source), separator_(separator), buffer_(readBlock) {}

bool CsvReader::ensure(std::size_t count) {
    while (end_ - at_ < count) {
        if (lost_) return false;
        // The unread bytes move to the front, and the source fills the rest.
        std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
        base_ += at_;
        end_ -= at_;
        at_ = 0;
        const std::size_t got = source_.read(std::span(buffer_).subspan(end_));
        if (got == 0) return false;
        end_ += got;
    }
    return true;
}

bool CsvReader::atFieldEnd() {
    if (atEnd()) return true;
    const char c = peek();
    return c == separator_ || c == '\r' || c == '\n';
}

// Steps over a record's end (CRLF, LF or a lone CR); false when there is none here.
bool CsvReader::skipLineEnd() {
    if (atEnd() || (peek() != '\r' && peek() != '\n')) return false;
    if (peek() == '\r' && ensure(2) && buffer_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
    return true;
}

// After a problem: on to the start of the next line.
void CsvReader::skipToNextLine() {
    while (!atEnd() && !skipLineEnd()) ++at_;
}

void CsvReader::rewindTo(std::uint64_t position) {
    if (position >= base_) {
        at_ = static_cast<std::size_t>(position - base_);  // still in the buffer
        return;
    }
    at_ = end_ = 0;
    base_ = position;
    lost_ = !source_.seek(position);
}

// A quoted field from its opening quote; a problem when it is not CSV.
std::optional<std::string> CsvReader::quotedField(FieldSink& sink) {
    const std::uint64_t openedAt = base_ + at_;
    const std::size_t openedLine = line_;
    ++at_;
    for (;;) {
        if (atEnd()) {
            // Unclosed: what follows the opening line may still be rows of their own.
            rewindTo(openedAt);
            line_ = openedLine;
            return atLine(openedLine, "a quoted field is not closed");
        }
        const char c = peek();
        if (c == '"') {
            if (ensure(2) && buffer_[at_ + 1] == '"') {
                sink.add('"');
                at_ += 2;
                continue;
            }
            ++at_;
            break;
        }
        if (c == '\n') ++line_;
        sink.add(c);
        ++at_;
    }
    if (!atFieldEnd()) return atLine(line_, "text after a closing quote");
    return std::nullopt;
}

// The bytes from at_ up to the first that ends or breaks a plain field (the
// separator, a line end, a quote), or to the end of the buffer.
std::size_t CsvReader::plainRun() const {
    const char* const from = buffer_.data() + at_;
    const char* const end = buffer_.data() + end_;
    const char* stop = from;
    while (stop != end && *stop != separator_ && *stop != '\n' && *stop != '\r' && *stop != '"') ++stop;
    return static_cast<std::size_t>(stop - from);
}

// Taken a run at a time: a field is mostly ordinary bytes, and the buffer
// is refilled only where a run meets its end.
std::optional<std::string> CsvReader::plainField(FieldSink& sink) {
    while (!atEnd()) {
        const std::size_t run = plainRun();
        sink.add(std::string_view(buffer_.data() + at_, run));
        at_ += run;
        if (at_ == end_) continue;
        if (peek() == '"') return atLine(line_, "a quote inside an unquoted field");
        break;
    }
    return std::nullopt;
}

CsvReader::Outcome CsvReader::next(CsvRow& row, std::string& problem, const CsvLimits& limits) {
    if (!started_) {
        started_ = true;
        if (ensure(byteOrderMark.size()) && std::string_view(buffer_.data(), byteOrderMark.size()) == byteOrderMark)
            at_ += byteOrderMark.size();
    }
    if (atEnd()) return Outcome::end;
    row.line = line_;
    row.fieldCount = 0;
    row.cutFields.clear();
    // The strings of the row before are reused, so that a row of fields of
    // the usual lengths costs no allocation.
    std::size_t kept = 0;
    const auto nextKept = [&]() -> std::string* {
        if (row.fieldCount >= limits.fields) return nullptr;
        if (kept == row.fields.size()) row.fields.emplace_back();
        std::string& field = row.fields[kept++];
        field.clear();
        return &field;
    };
    for (;;) {
        FieldSink sink{nextKept(), limits.fieldBytes};
        const auto fieldProblem = !atEnd() && peek() == '"' ? quotedField(sink) : plainField(sink);
        if (fieldProblem) {
            row.fields.resize(kept);
            problem = *fieldProblem;
            skipToNextLine();
            return Outcome::problem;
        }
        if (sink.cut) row.cutFields.push_back(row.fieldCount);
        ++row.fieldCount;
        if (!atEnd() && peek() == separator_) {
            ++at_;
            continue;
        }
        row.fields.resize(kept);
        skipLineEnd();
        return Outcome::record;
    }
}

CsvParse parseCsv(std::string_view text) {
    CsvParse result;
    TextSource source(text);
    CsvReader reader(source);
    CsvRow row;
    std::string problem;
    for (;;) {
        const CsvReader::Outcome outcome = reader.next(row, problem);
        if (outcome == CsvReader::Outcome::end) break;
        if (outcome == CsvReader::Outcome::problem) {
            if (!result.problem) result.problem = problem;
            result.problems.push_back(problem);
            continue;
        }
        result.rows.push_back(row);
    }
    return result;
}

bool separatedBySemicolons(std::string_view firstLine) {
    if (firstLine.starts_with(byteOrderMark)) firstLine.remove_prefix(byteOrderMark.size());
    firstLine = firstLine.substr(0, firstLine.find_first_of("\r\n"));
    return firstLine.find(';') != std::string_view::npos && firstLine.find(',') == std::string_view::npos;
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
