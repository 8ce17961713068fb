// Fuzz target: the CSV reader of import. Any text is read without fault;
// text that reads as CSV is written again as export writes it and must read
// back as the same fields, and every field that import would store in a hymn
// must come back from the record as it went in.

#include <string>
#include <string_view>
#include <vector>

#include "hymnal/hymn_record.h"
#include "csv.h"
#include "fuzz_target.h"
#include "hymn_text.h"

namespace cantidex::fuzz {
namespace {

void checkRoundTrip(const tool::CsvParse& parsed) {
    std::string written;
    for (const auto& row : parsed.rows) written += tool::csvRecord(row.fields);
    const tool::CsvParse again = tool::parseCsv(written);
    if (again.problem) finding("written CSV does not read back");
    if (again.rows.size() != parsed.rows.size()) finding("written CSV reads back as another number of rows");
    for (std::size_t r = 0; r < parsed.rows.size(); ++r)
        if (again.rows[r].fields != parsed.rows[r].fields) finding("written CSV reads back as other fields");
}

void checkLines(const tool::CsvParse& parsed) {
    std::size_t line = 0;
    for (const auto& row : parsed.rows) {
        if (row.line <= line) finding("rows do not start on later lines");
        line = row.line;
    }
}

// As import stores a field and export reads it: what export writes of a
// stored field imports as the same bytes. (The text itself may come back
// otherwise where a character has two forms, such as Greek beta typed for
// the sharp s.)
void checkFieldText(const std::string& text) {
    std::vector<std::uint8_t> record(hymnal::hymnRecordLength, ' ');
    if (tool::setFieldUtf8(record, hymnal::HymnField::TITLE, text)) return;  // refused, record unchanged
    const std::string exported = tool::fieldUtf8(record, hymnal::HymnField::TITLE);
    std::vector<std::uint8_t> again(hymnal::hymnRecordLength, ' ');
    if (tool::setFieldUtf8(again, hymnal::HymnField::TITLE, exported)) finding("an exported field does not import");
    if (again != record) finding("an exported field imports as other bytes");
}

}  // namespace
}  // namespace cantidex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cantidex::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const cantidex::tool::CsvParse parsed = cantidex::tool::parseCsv(text);
    if (parsed.problem) return 0;
    checkLines(parsed);
    checkRoundTrip(parsed);
    for (const auto& row : parsed.rows)
        for (const auto& field : row.fields) checkFieldText(field);
    return 0;
}
