#include "planning/service_log.h"

#include <algorithm>
#include <charconv>

#include "files/data_file.h"
#include "hymnal/hymnal_reading.h"
#include "hymnal/text_match.h"
#include "planning/civil_date.h"

namespace cantidex::planning {

namespace {

constexpr std::string_view prefix = "SVC";

files::FileDeclaration declare() {
    files::FileDeclaration declaration;
    declaration.fileName = std::string(serviceLogDataFile);
    declaration.attributes = files::attrCreate | files::attrReclaim;
    declaration.recordName = "SERVICE";
    declaration.prefix = std::string(prefix);
    declaration.recordLength = static_cast<std::uint16_t>(serviceRecordLength);
    for (const ServiceFieldLayout& layout : serviceFields) {
        files::FieldDeclaration field;
        field.type = files::fieldTypeString;
        field.name = std::string(prefix) + ":" + std::string(layout.name);
        field.offset = layout.offset;
        field.length = layout.length;
        declaration.fields.push_back(field);
    }
    // Date, then order: both text of fixed width, so their bytes sort as
    // the days and the places do.
    files::KeyDeclaration byDate;
    byDate.name = std::string(prefix) + ":BY_DATE";
    byDate.attributes = 0;
    const ServiceFieldLayout& date = layoutOf(ServiceField::DATE);
    const ServiceFieldLayout& order = layoutOf(ServiceField::ORDER);
    byDate.keyLength = static_cast<std::uint8_t>(date.length + order.length);
    byDate.components.push_back({files::fieldTypeString, 1, date.offset, static_cast<std::uint8_t>(date.length)});
    byDate.components.push_back({files::fieldTypeString, 2, order.offset, static_cast<std::uint8_t>(order.length)});
    declaration.keys.push_back(byDate);
    return declaration;
}

void putText(std::span<std::uint8_t> record, ServiceField field, std::string_view text) {
    const ServiceFieldLayout& layout = layoutOf(field);
    const auto into = record.subspan(layout.offset, layout.length);
    std::fill(into.begin(), into.end(), std::uint8_t{' '});
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), layout.length), into.begin());
}

std::string textOf(std::span<const std::uint8_t> record, ServiceField field) {
    const ServiceFieldLayout& layout = layoutOf(field);
    return std::string(hymnal::trimmed(record.subspan(layout.offset, layout.length)));
}

// A whole number written in digits only; nothing for any other text.
std::optional<int> digitsValue(std::string_view text) {
    int value = 0;
    if (text.empty() || text.size() > 6) return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || stop != text.data() + text.size() || text.front() == '-') return std::nullopt;
    return value;
}

std::optional<std::string> tooLong(ServiceField field, const std::string& text) {
    const ServiceFieldLayout& layout = layoutOf(field);
    if (text.size() <= layout.length) return std::nullopt;
    return std::string(layout.name) + " has " + std::to_string(text.size()) + " characters, more than " + std::to_string(layout.length);
}

}  // namespace

const files::FileDeclaration& serviceLogDeclaration() {
    static const files::FileDeclaration declaration = declare();
    return declaration;
}

std::string orderText(int order) {
    std::string text = std::to_string(order);
    return std::string(text.size() < 3 ? 3 - text.size() : 0, '0') + text;
}

void encodeServiceHymn(const ServiceHymn& hymn, std::span<std::uint8_t> record) {
    putText(record, ServiceField::DATE, hymn.date);
    putText(record, ServiceField::ORDER, orderText(hymn.order));
    putText(record, ServiceField::OCCASION, hymn.occasion);
    putText(record, ServiceField::PLACE, hymn.place);
    putText(record, ServiceField::HYMNAL, std::to_string(hymn.hymnal));
    putText(record, ServiceField::HYMNBOOK, hymn.hymnbook);
    putText(record, ServiceField::TITLE, hymn.title);
}

ServiceHymn decodeServiceHymn(std::span<const std::uint8_t> record) {
    ServiceHymn hymn;
    hymn.date = textOf(record, ServiceField::DATE);
    hymn.order = digitsValue(textOf(record, ServiceField::ORDER)).value_or(0);
    hymn.occasion = textOf(record, ServiceField::OCCASION);
    hymn.place = textOf(record, ServiceField::PLACE);
    hymn.hymnal = digitsValue(textOf(record, ServiceField::HYMNAL)).value_or(0);
    hymn.hymnbook = textOf(record, ServiceField::HYMNBOOK);
    hymn.title = textOf(record, ServiceField::TITLE);
    return hymn;
}

std::optional<std::string> serviceHymnProblem(const ServiceHymn& hymn) {
    if (!parseIsoDate(hymn.date)) return "DATE \"" + hymn.date + "\" is not a day (YYYY-MM-DD)";
    if (hymn.order < 1 || hymn.order > mostHymnsInAService)
        return "ORDER " + std::to_string(hymn.order) + " is not 1 to " + std::to_string(mostHymnsInAService);
    if (hymn.hymnal < 1 || hymn.hymnal > 7) return "HYMNAL " + std::to_string(hymn.hymnal) + " is not 1 to 7";
    if (hymn.title.empty()) return std::string("TITLE is empty");
    for (const auto& [field, text] : {std::pair{ServiceField::OCCASION, &hymn.occasion}, std::pair{ServiceField::PLACE, &hymn.place},
                                      std::pair{ServiceField::HYMNBOOK, &hymn.hymnbook}, std::pair{ServiceField::TITLE, &hymn.title}})
        if (auto problem = tooLong(field, *text)) return problem;
    return std::nullopt;
}

std::string serviceLogPathHere() {
    return hymnal::dataPathHere(serviceLogDataFile);
}

void sortByDateAndOrder(std::vector<ServiceHymn>& hymns) {
    std::stable_sort(hymns.begin(), hymns.end(), [](const ServiceHymn& a, const ServiceHymn& b) {
        return a.date != b.date ? a.date < b.date : a.order < b.order;
    });
}

ServiceLogReading readServiceLog() {
    ServiceLogReading reading;
    reading.outcome = hymnal::readDeclaredFile(serviceLogDeclaration(), serviceLogPathHere(),
                                               [&](std::uint32_t, std::span<const std::uint8_t> record) {
                                                   reading.hymns.push_back(decodeServiceHymn(record));
                                               });
    sortByDateAndOrder(reading.hymns);
    return reading;
}

}  // namespace cantidex::planning
