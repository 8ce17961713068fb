#pragma once
// Dates of the planning layer: a day of the Gregorian calendar, written as
// ISO 8601 ("2027-01-03") wherever a user reads or types one, and counted
// as days since 1 January 1970 for arithmetic (a week later, the Sunday
// before). The hymnal files keep their own day numbers; these are apart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cantidex::planning {

struct CivilDate {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to the month's length
    auto operator<=>(const CivilDate&) const = default;
};

enum class Weekday : std::uint8_t { sunday, monday, tuesday, wednesday, thursday, friday, saturday };

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// Days since 1970-01-01 (negative before it), and back.
std::int64_t dayNumber(const CivilDate& date);
CivilDate dateOfDayNumber(std::int64_t days);

CivilDate addDays(const CivilDate& date, std::int64_t days);
Weekday weekdayOf(const CivilDate& date);

// "YYYY-MM-DD" with a year from 1583 (the first whole Gregorian year) to
// 9999; nothing for any other text or a day the month does not have.
std::optional<CivilDate> parseIsoDate(std::string_view text);
std::string isoDate(const CivilDate& date);

}  // namespace cantidex::planning
