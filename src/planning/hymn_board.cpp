#include "planning/hymn_board.h"

#include <array>
#include <string_view>

#include "hymnal/text_match.h"

namespace cantidex::planning {

namespace {

using hymnal::HymnField;

std::string upperField(const hymnal::HymnRecord& hymn, HymnField field) { return hymnal::upperText(hymnal::trimmed(hymn.field(field))); }

bool isTheLoggedHymn(const HymnalHymn& hymn, const ServiceHymn& sung) {
    if (hymn.hymnal != sung.hymnal) return false;
    if (upperField(hymn.hymn, HymnField::TITLE) != hymnal::upperText(hymnal::trimmed(sung.title))) return false;
    return sung.hymnbook.empty() || upperField(hymn.hymn, HymnField::HYMNBOOK) == hymnal::upperText(hymnal::trimmed(sung.hymnbook));
}

std::string tuneOf(const ServiceHymn& sung, const std::vector<HymnalHymn>& hymns) {
    for (const HymnalHymn& hymn : hymns)
        if (isTheLoggedHymn(hymn, sung)) return std::string(hymnal::trimmed(hymn.hymn.field(HymnField::TUNE)));
    return {};
}

}  // namespace

HymnBoard hymnBoardOf(const std::string& date, const std::vector<ServiceHymn>& log, const std::vector<HymnalHymn>& hymns) {
    HymnBoard board;
    board.date = date;
    for (const ServiceHymn& sung : log) {
        if (sung.date != date) continue;
        if (board.hymns.empty()) board.occasion = sung.occasion;
        else if (sung.hymnal != board.hymns.front().sung.hymnal) board.severalHymnals = true;
        board.hymns.push_back({sung, tuneOf(sung, hymns)});
    }
    return board;
}

std::string longDate(const CivilDate& date) {
    static constexpr std::array<std::string_view, 7> weekdays{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static constexpr std::array<std::string_view, 12> months{"January", "February", "March",     "April",   "May",      "June",
                                                             "July",    "August",   "September", "October", "November", "December"};
    return std::string(weekdays[static_cast<std::size_t>(weekdayOf(date))]) + ", " + std::to_string(date.day) + " " +
           std::string(months[static_cast<std::size_t>(date.month - 1)]) + " " + std::to_string(date.year);
}

}  // namespace cantidex::planning
