#pragma once
// The church year of the Western churches, computed from the date: Easter
// by the Gregorian computus and the days that hang on it, Advent from
// Christmas, and a name and a season for every day.
//
// The seasons are those of the church-year index, with its names, so that
// a day's season can be given to `find --season` as it stands:
//   Advent     Advent Sunday to 24 December
//   Christmas  Christmas Day to 5 January
//   Epiphany   the Epiphany (6 January) to the eve of Ash Wednesday
//   Lent       Ash Wednesday to the eve of Palm Sunday
//   Holy Week  Palm Sunday to Holy Saturday
//   Easter     Easter Day to the eve of Ascension Day
//   Ascension  Ascension Day to the eve of Pentecost
//   Pentecost  Pentecost Day and its week
//   Trinity    Trinity Sunday to the eve of Advent Sunday (the Sundays
//              after Pentecost, All Saints' Day, Christ the King)
//
// The names of the days:
//   - the Sundays after Christmas, after the Epiphany and after Pentecost
//     are numbered by their place ("Second Sunday after Christmas"); those
//     of Advent, Lent and Easter within their season ("Third Sunday of
//     Advent", "Fifth Sunday in Lent", "Seventh Sunday of Easter");
//   - the Sunday after 6 January is the Baptism of Christ (the first after
//     the Epiphany), the Sunday before Ash Wednesday the Last Sunday after
//     the Epiphany;
//   - the Sundays after Pentecost are counted from the day after Pentecost,
//     so that Trinity Sunday is the first and the Sunday after it the
//     Second Sunday after Pentecost; the Sunday before Advent is Christ the
//     King;
//   - a feast of a fixed date (Christmas Day, the Epiphany, All Saints'
//     Day) takes its day also when it is a Sunday; the Sundays around it
//     keep the numbers of their place;
//   - any other weekday is named after the nearest Sunday or feast before
//     it: "Wednesday after Easter Day", "Thursday after Ash Wednesday",
//     "Friday after the Fourth Sunday of Advent".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "planning/civil_date.h"

namespace cantidex::planning {

// In the order of the church year, as the church-year index orders them.
// In the order of the church-year index: the seasons, then the days of the
// autumn that hymnals give a section of their own. All Saints' Day and the
// Sunday of Christ the King are in theirs; Reformation and Thanksgiving are
// kept by some churches on days of their own choosing, which the calendar
// does not name.
enum class Season : std::uint8_t {
    advent, christmas, epiphany, lent, holyWeek, easter, ascension, pentecost, trinity,
    reformation, allSaints, thanksgiving, christTheKing
};

inline constexpr std::size_t churchSeasonCount = 13;

// "Advent", "Holy Week": the season's name in the church-year index.
std::string_view seasonName(Season season);

// The years the calendar is computed for: the first whole year of the
// Gregorian calendar to the last with four digits.
inline constexpr int firstCalendarYear = 1583;
inline constexpr int lastCalendarYear = 9999;

struct CalendarDay {
    CivilDate date;
    std::string name;  // "Easter Day", "Wednesday after Easter Day"
    Season season = Season::advent;
    // A Sunday or a principal feast: a line of the year's calendar. A
    // weekday named after one of them is not.
    bool listed = false;
};

// Western Easter Day of a year from firstCalendarYear to lastCalendarYear.
CivilDate easterDay(int year);

// The first Sunday of Advent that begins in this year: the fourth Sunday
// before Christmas Day.
CivilDate adventSunday(int year);

// Every Sunday and principal feast of the calendar year, in date order.
std::vector<CalendarDay> churchYearDays(int year);

// The name and season of any day of the years above (a weekday without a
// feast is named after the Sunday or feast before it).
CalendarDay dayOfChurchYear(const CivilDate& date);

// The day's name in at most `width` characters, for a field of that width
// (the service log's OCCASION): the name, or where it is longer, with its
// ordinal as a numeral ("Wednesday after the 27th Sunday after Pentecost").
// Every name fits 47 characters so.
std::string dayNameWithin(const CivilDate& date, std::size_t width);

}  // namespace cantidex::planning
