#include "planning/church_calendar.h"

#include <array>
#include <optional>

namespace cantidex::planning {

namespace {

constexpr std::array<std::string_view, churchSeasonCount> seasonNames{
    "Advent", "Christmas", "Epiphany", "Lent", "Holy Week", "Easter", "Ascension", "Pentecost", "Trinity",
    "Reformation", "All Saints", "Thanksgiving", "Christ the King"};

constexpr std::array<std::string_view, 7> weekdayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// The highest number a Sunday takes is 27, after Pentecost in a year of an
// early Easter and a late Advent (after the Epiphany it is 8).
constexpr std::array<std::string_view, 27> ordinals{
    "First",        "Second",        "Third",        "Fourth",        "Fifth",         "Sixth",         "Seventh",
    "Eighth",       "Ninth",         "Tenth",        "Eleventh",      "Twelfth",       "Thirteenth",    "Fourteenth",
    "Fifteenth",    "Sixteenth",     "Seventeenth",  "Eighteenth",    "Nineteenth",    "Twentieth",     "Twenty-first",
    "Twenty-second", "Twenty-third", "Twenty-fourth", "Twenty-fifth", "Twenty-sixth", "Twenty-seventh"};

std::string ordinal(std::int64_t place) { return std::string(ordinals.at(static_cast<std::size_t>(place - 1))); }

// The days of one calendar year on which the others hang, as day numbers.
struct YearAnchors {
    int year = 0;
    std::int64_t lastChristmas = 0;  // 25 December of the year before
    std::int64_t epiphany = 0;
    std::int64_t baptism = 0;        // the Sunday after the Epiphany
    std::int64_t ashWednesday = 0;
    std::int64_t easter = 0;
    std::int64_t advent = 0;
    std::int64_t christmas = 0;
};

std::int64_t sundayAfter(std::int64_t day) {
    const auto weekday = static_cast<std::int64_t>(weekdayOf(dateOfDayNumber(day)));
    return day + 7 - weekday;
}

YearAnchors anchorsOf(int year) {
    YearAnchors anchors;
    anchors.year = year;
    anchors.lastChristmas = dayNumber({year - 1, 12, 25});
    anchors.epiphany = dayNumber({year, 1, 6});
    anchors.baptism = sundayAfter(anchors.epiphany);
    anchors.easter = dayNumber(easterDay(year));
    anchors.ashWednesday = anchors.easter - 46;
    anchors.advent = dayNumber(adventSunday(year));
    anchors.christmas = dayNumber({year, 12, 25});
    return anchors;
}

Season seasonOf(std::int64_t day, const YearAnchors& a) {
    if (const CivilDate date = dateOfDayNumber(day); date.month == 11 && date.day == 1) return Season::allSaints;
    if (day == a.advent - 7) return Season::christTheKing;
    if (day < a.epiphany) return Season::christmas;
    if (day < a.ashWednesday) return Season::epiphany;
    if (day < a.easter - 7) return Season::lent;
    if (day < a.easter) return Season::holyWeek;
    if (day < a.easter + 39) return Season::easter;
    if (day < a.easter + 49) return Season::ascension;
    if (day < a.easter + 56) return Season::pentecost;
    if (day < a.advent) return Season::trinity;
    if (day < a.christmas) return Season::advent;
    return Season::christmas;
}

// A Sunday's or a feast's name as its line shows it, and as a weekday after
// it speaks of it: "Second Sunday of Easter" and "Monday after the Second
// Sunday of Easter", "The Epiphany" and "Tuesday after the Epiphany",
// "Easter Day" and "Monday after Easter Day".
struct DayName {
    std::string heading;
    std::string spoken;
};

DayName proper(std::string_view name) { return {std::string(name), std::string(name)}; }
DayName withThe(std::string_view name) { return {"The " + std::string(name), "the " + std::string(name)}; }
DayName numbered(std::int64_t place, std::string_view ofSeason) {
    const std::string name = ordinal(place) + " " + std::string(ofSeason);
    return {name, "the " + name};
}

std::optional<DayName> fixedFeast(const CivilDate& date) {
    if (date.month == 12 && date.day == 25) return proper("Christmas Day");
    if (date.month == 1 && date.day == 6) return withThe("Epiphany");
    if (date.month == 11 && date.day == 1) return proper("All Saints' Day");
    return std::nullopt;
}

std::optional<DayName> movableFeast(std::int64_t day, const YearAnchors& a) {
    if (day == a.ashWednesday) return proper("Ash Wednesday");
    if (day == a.easter - 3) return proper("Maundy Thursday");
    if (day == a.easter - 2) return proper("Good Friday");
    if (day == a.easter + 39) return proper("Ascension Day");
    return std::nullopt;
}

DayName sundayName(std::int64_t day, const YearAnchors& a) {
    if (day < a.epiphany) return numbered((day - a.lastChristmas + 6) / 7, "Sunday after Christmas");
    if (day < a.ashWednesday) {
        if (day == a.baptism) return withThe("Baptism of Christ");
        if (day == a.ashWednesday - 3) return {"Last Sunday after the Epiphany", "the Last Sunday after the Epiphany"};
        return numbered((day - a.baptism) / 7 + 1, "Sunday after the Epiphany");
    }
    if (day < a.easter - 7) return numbered((day - (a.ashWednesday + 4)) / 7 + 1, "Sunday in Lent");
    if (day == a.easter - 7) return proper("Palm Sunday");
    if (day == a.easter) return proper("Easter Day");
    if (day < a.easter + 49) return numbered((day - a.easter) / 7 + 1, "Sunday of Easter");
    if (day == a.easter + 49) return proper("Pentecost Day");
    if (day == a.easter + 56) return proper("Trinity Sunday");
    if (day < a.advent - 7) return numbered((day - (a.easter + 49)) / 7, "Sunday after Pentecost");
    if (day == a.advent - 7) return proper("Christ the King");
    if (day < a.christmas) return numbered((day - a.advent) / 7 + 1, "Sunday of Advent");
    return numbered((day - a.christmas + 6) / 7, "Sunday after Christmas");
}

// The name of a day that is a line of the calendar: a feast (which takes
// its day also when it falls on a Sunday), or a Sunday.
std::optional<DayName> listedName(std::int64_t day, const YearAnchors& a) {
    const CivilDate date = dateOfDayNumber(day);
    if (auto feast = fixedFeast(date)) return feast;
    if (auto feast = movableFeast(day, a)) return feast;
    if (weekdayOf(date) == Weekday::sunday) return sundayName(day, a);
    return std::nullopt;
}

std::string weekdayName(const CivilDate& date) { return std::string(weekdayNames[static_cast<std::size_t>(weekdayOf(date))]); }

CalendarDay dayOf(std::int64_t day, const YearAnchors& anchors) {
    const CivilDate date = dateOfDayNumber(day);
    CalendarDay result{date, weekdayName(date), seasonOf(day, anchors), false};
    if (const auto name = listedName(day, anchors)) {
        result.name = name->heading;
        result.listed = true;
        return result;
    }
    // The Sunday before is at most six days back, and may be in the year
    // before (the first days of January), whose Christmas then names it.
    for (std::int64_t back = 1; back < 7; ++back) {
        const CivilDate before = dateOfDayNumber(day - back);
        const YearAnchors beforeAnchors = before.year == anchors.year ? anchors : anchorsOf(before.year);
        if (const auto name = listedName(day - back, beforeAnchors)) {
            result.name += " after " + name->spoken;
            break;
        }
    }
    return result;
}

}  // namespace

std::string_view seasonName(Season season) { return seasonNames[static_cast<std::size_t>(season)]; }

// The anonymous Gregorian algorithm: the Paschal full moon from the golden
// number with the solar and lunar corrections of the centuries, and the
// Sunday after it.
CivilDate easterDay(int year) {
    const int golden = year % 19;
    const int century = year / 100, ofCentury = year % 100;
    const int leapCenturies = century / 4, centuryRest = century % 4;
    const int moonCorrection = (century + 8) / 25;
    const int moonShift = (century - moonCorrection + 1) / 3;
    const int fullMoon = (19 * golden + century - leapCenturies - moonShift + 15) % 30;  // days from 21 March to the full moon
    const int leapYears = ofCentury / 4, yearRest = ofCentury % 4;
    const int toSunday = (32 + 2 * centuryRest + 2 * leapYears - fullMoon - yearRest) % 7;
    const int lateMoon = (golden + 11 * fullMoon + 22 * toSunday) / 451;
    const int count = fullMoon + toSunday - 7 * lateMoon + 114;
    return {year, count / 31, count % 31 + 1};
}

CivilDate adventSunday(int year) {
    // The Sunday before Christmas Day is the Fourth of Advent.
    const std::int64_t christmas = dayNumber({year, 12, 25});
    const auto weekday = static_cast<std::int64_t>(weekdayOf({year, 12, 25}));
    const std::int64_t fourth = christmas - (weekday == 0 ? 7 : weekday);
    return dateOfDayNumber(fourth - 21);
}

std::vector<CalendarDay> churchYearDays(int year) {
    const YearAnchors anchors = anchorsOf(year);
    std::vector<CalendarDay> days;
    for (std::int64_t day = dayNumber({year, 1, 1}); day <= dayNumber({year, 12, 31}); ++day)
        if (listedName(day, anchors)) days.push_back(dayOf(day, anchors));
    return days;
}

CalendarDay dayOfChurchYear(const CivilDate& date) { return dayOf(dayNumber(date), anchorsOf(date.year)); }

std::string dayNameWithin(const CivilDate& date, std::size_t width) {
    std::string name = dayOfChurchYear(date).name;
    if (name.size() <= width) return name;
    // The longest ordinal first: "Twenty-first" before "First" (whose
    // capital it does not have, but no name holds two).
    for (std::size_t place = ordinals.size(); place >= 1; --place) {
        const auto at = name.find(ordinals[place - 1]);
        if (at == std::string::npos) continue;
        const std::size_t ones = place % 10;
        const bool teen = place % 100 >= 11 && place % 100 <= 13;
        const char* suffix = teen ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
        name.replace(at, ordinals[place - 1].size(), std::to_string(place) + suffix);
        break;
    }
    return name;
}

}  // namespace cantidex::planning
