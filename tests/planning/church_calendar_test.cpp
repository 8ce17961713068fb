#include "planning/church_calendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hymnal/church_year.h"

namespace cantidex::planning {
namespace {

// Western Easter Day of 1900 to 2100 as the published tables give it, a
// decade a row, as month and day (415 is 15 April).
struct EasterDecade {
    int firstYear;
    std::vector<int> monthDays;
};

const std::vector<EasterDecade> publishedEaster{
    {1900, {415, 407, 330, 412, 403, 423, 415, 331, 419, 411}},
    {1910, {327, 416, 407, 323, 412, 404, 423, 408, 331, 420}},
    {1920, {404, 327, 416, 401, 420, 412, 404, 417, 408, 331}},
    {1930, {420, 405, 327, 416, 401, 421, 412, 328, 417, 409}},
    {1940, {324, 413, 405, 425, 409, 401, 421, 406, 328, 417}},
    {1950, {409, 325, 413, 405, 418, 410, 401, 421, 406, 329}},
    {1960, {417, 402, 422, 414, 329, 418, 410, 326, 414, 406}},
    {1970, {329, 411, 402, 422, 414, 330, 418, 410, 326, 415}},
    {1980, {406, 419, 411, 403, 422, 407, 330, 419, 403, 326}},
    {1990, {415, 331, 419, 411, 403, 416, 407, 330, 412, 404}},
    {2000, {423, 415, 331, 420, 411, 327, 416, 408, 323, 412}},
    {2010, {404, 424, 408, 331, 420, 405, 327, 416, 401, 421}},
    {2020, {412, 404, 417, 409, 331, 420, 405, 328, 416, 401}},
    {2030, {421, 413, 328, 417, 409, 325, 413, 405, 425, 410}},
    {2040, {401, 421, 406, 329, 417, 409, 325, 414, 405, 418}},
    {2050, {410, 402, 421, 406, 329, 418, 402, 422, 414, 330}},
    {2060, {418, 410, 326, 415, 406, 329, 411, 403, 422, 414}},
    {2070, {330, 419, 410, 326, 415, 407, 419, 411, 403, 423}},
    {2080, {407, 330, 419, 404, 326, 415, 331, 420, 411, 403}},
    {2090, {416, 408, 330, 412, 404, 424, 415, 331, 420, 412}},
    {2100, {328}},
};

// A second way to the same day, Gauss's rule with its two exceptions for
// the latest full moons, so that a slip in the table above and a slip in
// the computus cannot hide behind each other.
CivilDate gaussEaster(int year) {
    const int a = year % 19, b = year % 4, c = year % 7;
    const int k = year / 100, p = (13 + 8 * k) / 25, q = k / 4;
    const int m = (15 - p + k - q) % 30, n = (4 + k - q) % 7;
    const int d = (19 * a + m) % 30, e = (2 * b + 4 * c + 6 * d + n) % 7;
    if (d == 29 && e == 6) return {year, 4, 19};
    if (d == 28 && e == 6 && (11 * m + 11) % 30 < 19) return {year, 4, 18};
    const int fromMarch = 22 + d + e;
    return fromMarch <= 31 ? CivilDate{year, 3, fromMarch} : CivilDate{year, 4, fromMarch - 31};
}

TEST(ChurchCalendarTest, EasterDayIsThatOfThePublishedTableFrom1900To2100) {
    int years = 0;
    for (const auto& decade : publishedEaster) {
        for (std::size_t i = 0; i < decade.monthDays.size(); ++i, ++years) {
            const int year = decade.firstYear + static_cast<int>(i);
            const CivilDate published{year, decade.monthDays[i] / 100, decade.monthDays[i] % 100};
            EXPECT_EQ(gaussEaster(year), published) << year << ": the table and Gauss's rule differ";
            EXPECT_EQ(easterDay(year), published) << year;
        }
    }
    EXPECT_EQ(years, 201);
}

TEST(ChurchCalendarTest, EasterDayIsASundayFrom22MarchTo25AprilInEveryYear) {
    for (int year = firstCalendarYear; year <= lastCalendarYear; ++year) {
        const CivilDate easter = easterDay(year);
        ASSERT_EQ(easter, gaussEaster(year)) << year;
        ASSERT_EQ(weekdayOf(easter), Weekday::sunday) << year;
        ASSERT_TRUE((easter >= CivilDate{year, 3, 22} && easter <= CivilDate{year, 4, 25})) << year;
    }
}

TEST(ChurchCalendarTest, EveryYearNumbersItsSundaysAfterPentecostUpToChristTheKing) {
    // The most there are is 27: in 2285 Easter is the earliest it can be
    // (22 March) and Advent late (29 November).
    for (int year = firstCalendarYear; year <= lastCalendarYear; ++year) {
        const auto days = churchYearDays(year);
        const auto king = std::find_if(days.begin(), days.end(), [](const CalendarDay& d) { return d.name == "Christ the King"; });
        ASSERT_NE(king, days.end()) << year;
        ASSERT_NE((king - 1)->name.find(" Sunday after Pentecost"), std::string::npos) << year;
    }
    EXPECT_EQ(dayOfChurchYear({2285, 11, 15}).name, "Twenty-seventh Sunday after Pentecost");
    EXPECT_EQ(dayOfChurchYear({2285, 11, 22}).name, "Christ the King");
}

// The date of the day the calendar of that year gives the name.
std::map<std::string, std::string> datesByName(int year) {
    std::map<std::string, std::string> dates;
    for (const auto& day : churchYearDays(year)) dates[day.name] = isoDate(day.date);
    return dates;
}

TEST(ChurchCalendarTest, TheDaysThatHangOnEaster) {
    const struct {
        int year;
        const char* ash;
        const char* palm;
        const char* maundy;
        const char* goodFriday;
        const char* easter;
        const char* ascension;
        const char* pentecost;
        const char* trinity;
    } cases[] = {
        {2024, "2024-02-14", "2024-03-24", "2024-03-28", "2024-03-29", "2024-03-31", "2024-05-09", "2024-05-19", "2024-05-26"},
        {2025, "2025-03-05", "2025-04-13", "2025-04-17", "2025-04-18", "2025-04-20", "2025-05-29", "2025-06-08", "2025-06-15"},
        {2027, "2027-02-10", "2027-03-21", "2027-03-25", "2027-03-26", "2027-03-28", "2027-05-06", "2027-05-16", "2027-05-23"},
    };
    for (const auto& c : cases) {
        auto dates = datesByName(c.year);
        EXPECT_EQ(dates["Ash Wednesday"], c.ash) << c.year;
        EXPECT_EQ(dates["Palm Sunday"], c.palm) << c.year;
        EXPECT_EQ(dates["Maundy Thursday"], c.maundy) << c.year;
        EXPECT_EQ(dates["Good Friday"], c.goodFriday) << c.year;
        EXPECT_EQ(dates["Easter Day"], c.easter) << c.year;
        EXPECT_EQ(dates["Ascension Day"], c.ascension) << c.year;
        EXPECT_EQ(dates["Pentecost Day"], c.pentecost) << c.year;
        EXPECT_EQ(dates["Trinity Sunday"], c.trinity) << c.year;
    }
}

TEST(ChurchCalendarTest, AdventSundayIsTheFourthSundayBeforeChristmasOnEachWeekday) {
    const struct {
        int year;
        Weekday christmas;
        CivilDate advent;
    } cases[] = {
        {2022, Weekday::sunday, {2022, 11, 27}},    {2023, Weekday::monday, {2023, 12, 3}},
        {2018, Weekday::tuesday, {2018, 12, 2}},    {2019, Weekday::wednesday, {2019, 12, 1}},
        {2025, Weekday::thursday, {2025, 11, 30}},  {2026, Weekday::friday, {2026, 11, 29}},
        {2027, Weekday::saturday, {2027, 11, 28}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(weekdayOf({c.year, 12, 25}), c.christmas) << c.year;
        EXPECT_EQ(adventSunday(c.year), c.advent) << c.year;
        const auto dates = datesByName(c.year);
        EXPECT_EQ(dates.at("First Sunday of Advent"), isoDate(c.advent)) << c.year;
        EXPECT_EQ(dates.at("Fourth Sunday of Advent"), isoDate(addDays(c.advent, 21))) << c.year;
        EXPECT_EQ(dates.at("Christ the King"), isoDate(addDays(c.advent, -7))) << c.year;
    }
}

std::string lineOf(const CalendarDay& day) {
    return isoDate(day.date) + "\t" + day.name + "\t" + std::string(seasonName(day.season));
}

TEST(ChurchCalendarTest, TheWholeCalendarOf2027) {
    const std::vector<std::string> expected{
        "2027-01-03\tSecond Sunday after Christmas\tChristmas",
        "2027-01-06\tThe Epiphany\tEpiphany",
        "2027-01-10\tThe Baptism of Christ\tEpiphany",
        "2027-01-17\tSecond Sunday after the Epiphany\tEpiphany",
        "2027-01-24\tThird Sunday after the Epiphany\tEpiphany",
        "2027-01-31\tFourth Sunday after the Epiphany\tEpiphany",
        "2027-02-07\tLast Sunday after the Epiphany\tEpiphany",
        "2027-02-10\tAsh Wednesday\tLent",
        "2027-02-14\tFirst Sunday in Lent\tLent",
        "2027-02-21\tSecond Sunday in Lent\tLent",
        "2027-02-28\tThird Sunday in Lent\tLent",
        "2027-03-07\tFourth Sunday in Lent\tLent",
        "2027-03-14\tFifth Sunday in Lent\tLent",
        "2027-03-21\tPalm Sunday\tHoly Week",
        "2027-03-25\tMaundy Thursday\tHoly Week",
        "2027-03-26\tGood Friday\tHoly Week",
        "2027-03-28\tEaster Day\tEaster",
        "2027-04-04\tSecond Sunday of Easter\tEaster",
        "2027-04-11\tThird Sunday of Easter\tEaster",
        "2027-04-18\tFourth Sunday of Easter\tEaster",
        "2027-04-25\tFifth Sunday of Easter\tEaster",
        "2027-05-02\tSixth Sunday of Easter\tEaster",
        "2027-05-06\tAscension Day\tAscension",
        "2027-05-09\tSeventh Sunday of Easter\tAscension",
        "2027-05-16\tPentecost Day\tPentecost",
        "2027-05-23\tTrinity Sunday\tTrinity",
        "2027-05-30\tSecond Sunday after Pentecost\tTrinity",
        "2027-06-06\tThird Sunday after Pentecost\tTrinity",
        "2027-06-13\tFourth Sunday after Pentecost\tTrinity",
        "2027-06-20\tFifth Sunday after Pentecost\tTrinity",
        "2027-06-27\tSixth Sunday after Pentecost\tTrinity",
        "2027-07-04\tSeventh Sunday after Pentecost\tTrinity",
        "2027-07-11\tEighth Sunday after Pentecost\tTrinity",
        "2027-07-18\tNinth Sunday after Pentecost\tTrinity",
        "2027-07-25\tTenth Sunday after Pentecost\tTrinity",
        "2027-08-01\tEleventh Sunday after Pentecost\tTrinity",
        "2027-08-08\tTwelfth Sunday after Pentecost\tTrinity",
        "2027-08-15\tThirteenth Sunday after Pentecost\tTrinity",
        "2027-08-22\tFourteenth Sunday after Pentecost\tTrinity",
        "2027-08-29\tFifteenth Sunday after Pentecost\tTrinity",
        "2027-09-05\tSixteenth Sunday after Pentecost\tTrinity",
        "2027-09-12\tSeventeenth Sunday after Pentecost\tTrinity",
        "2027-09-19\tEighteenth Sunday after Pentecost\tTrinity",
        "2027-09-26\tNineteenth Sunday after Pentecost\tTrinity",
        "2027-10-03\tTwentieth Sunday after Pentecost\tTrinity",
        "2027-10-10\tTwenty-first Sunday after Pentecost\tTrinity",
        "2027-10-17\tTwenty-second Sunday after Pentecost\tTrinity",
        "2027-10-24\tTwenty-third Sunday after Pentecost\tTrinity",
        "2027-10-31\tTwenty-fourth Sunday after Pentecost\tTrinity",
        "2027-11-01\tAll Saints' Day\tAll Saints",
        "2027-11-07\tTwenty-fifth Sunday after Pentecost\tTrinity",
        "2027-11-14\tTwenty-sixth Sunday after Pentecost\tTrinity",
        "2027-11-21\tChrist the King\tChrist the King",
        "2027-11-28\tFirst Sunday of Advent\tAdvent",
        "2027-12-05\tSecond Sunday of Advent\tAdvent",
        "2027-12-12\tThird Sunday of Advent\tAdvent",
        "2027-12-19\tFourth Sunday of Advent\tAdvent",
        "2027-12-25\tChristmas Day\tChristmas",
        "2027-12-26\tFirst Sunday after Christmas\tChristmas",
    };
    std::vector<std::string> lines;
    for (const auto& day : churchYearDays(2027)) lines.push_back(lineOf(day));
    EXPECT_EQ(lines, expected);
}

TEST(ChurchCalendarTest, FixedFeastsTakeTheirSundayAndTheSundaysAroundKeepTheirPlaces) {
    const struct {
        CivilDate date;
        const char* line;
    } cases[] = {
        // Christmas 2022 on a Sunday: the First Sunday after Christmas is 1 January, none is Second.
        {{2022, 12, 25}, "2022-12-25\tChristmas Day\tChristmas"},
        {{2023, 1, 1}, "2023-01-01\tFirst Sunday after Christmas\tChristmas"},
        {{2023, 1, 8}, "2023-01-08\tThe Baptism of Christ\tEpiphany"},
        // The Epiphany 2019 on a Sunday: the Baptism of Christ a week later.
        {{2018, 12, 30}, "2018-12-30\tFirst Sunday after Christmas\tChristmas"},
        {{2019, 1, 6}, "2019-01-06\tThe Epiphany\tEpiphany"},
        {{2019, 1, 13}, "2019-01-13\tThe Baptism of Christ\tEpiphany"},
        // All Saints 2026 on a Sunday, between the 22nd and 24th Sundays after Pentecost.
        {{2026, 10, 25}, "2026-10-25\tTwenty-second Sunday after Pentecost\tTrinity"},
        {{2026, 11, 1}, "2026-11-01\tAll Saints' Day\tAll Saints"},
        {{2026, 11, 8}, "2026-11-08\tTwenty-fourth Sunday after Pentecost\tTrinity"},
    };
    for (const auto& c : cases) EXPECT_EQ(lineOf(dayOfChurchYear(c.date)), c.line);
}

TEST(ChurchCalendarTest, AWeekdayIsNamedAfterTheSundayOrFeastBeforeIt) {
    const struct {
        CivilDate date;
        const char* line;
        bool listed;
    } cases[] = {
        {{2027, 3, 31}, "2027-03-31\tWednesday after Easter Day\tEaster", false},
        {{2027, 5, 6}, "2027-05-06\tAscension Day\tAscension", true},
        {{2027, 5, 7}, "2027-05-07\tFriday after Ascension Day\tAscension", false},
        {{2027, 2, 11}, "2027-02-11\tThursday after Ash Wednesday\tLent", false},
        {{2027, 2, 9}, "2027-02-09\tTuesday after the Last Sunday after the Epiphany\tEpiphany", false},
        {{2027, 3, 27}, "2027-03-27\tSaturday after Good Friday\tHoly Week", false},
        {{2027, 1, 7}, "2027-01-07\tThursday after the Epiphany\tEpiphany", false},
        {{2027, 1, 11}, "2027-01-11\tMonday after the Baptism of Christ\tEpiphany", false},
        {{2027, 1, 5}, "2027-01-05\tTuesday after the Second Sunday after Christmas\tChristmas", false},
        {{2027, 1, 1}, "2027-01-01\tFriday after the First Sunday after Christmas\tChristmas", false},
        {{2026, 12, 26}, "2026-12-26\tSaturday after Christmas Day\tChristmas", false},
        // Christmas Eve is still Advent, on a weekday and on a Sunday.
        {{2027, 12, 24}, "2027-12-24\tFriday after the Fourth Sunday of Advent\tAdvent", false},
        {{2023, 12, 24}, "2023-12-24\tFourth Sunday of Advent\tAdvent", true},
        {{2027, 11, 27}, "2027-11-27\tSaturday after Christ the King\tTrinity", false},
        {{2027, 5, 22}, "2027-05-22\tSaturday after Pentecost Day\tPentecost", false},
        // The first day of the calendar looks back into the year before it.
        {{1583, 1, 1}, "1583-01-01\tSaturday after the First Sunday after Christmas\tChristmas", false},
    };
    for (const auto& c : cases) {
        const CalendarDay day = dayOfChurchYear(c.date);
        EXPECT_EQ(lineOf(day), c.line);
        EXPECT_EQ(day.listed, c.listed) << c.line;
    }
}

// The service log's OCCASION holds 50 characters: a longer name takes its
// ordinal as a numeral; a name that fits is as it is.
TEST(ChurchCalendarTest, ADayNameWithinAWidthNumbersItsOrdinalOnlyWhenLonger) {
    const struct {
        CivilDate date;
        const char* name;
    } cases[] = {
        {{2285, 11, 18}, "Wednesday after the 27th Sunday after Pentecost"},  // 57 characters in full
        {{2285, 10, 10}, "Saturday after the 21st Sunday after Pentecost"},
        {{2285, 10, 17}, "Saturday after the 22nd Sunday after Pentecost"},
        {{2285, 10, 24}, "Saturday after the 23rd Sunday after Pentecost"},
        {{2027, 11, 20}, "Saturday after the 26th Sunday after Pentecost"},
        {{2027, 10, 11}, "Monday after the Twenty-first Sunday after Pentecost"},  // 52: would not fit 50
        {{2285, 11, 15}, "Twenty-seventh Sunday after Pentecost"},
        {{2027, 1, 5}, "Tuesday after the Second Sunday after Christmas"},
    };
    for (const auto& c : cases) EXPECT_EQ(dayNameWithin(c.date, 52), c.name);
    EXPECT_EQ(dayNameWithin({2027, 10, 11}, 50), "Monday after the 21st Sunday after Pentecost");
    for (const int year : {2027, 2285, 2038}) {
        for (CivilDate day{year, 1, 1}; day.year == year; day = addDays(day, 1)) {
            const std::string full = dayOfChurchYear(day).name;
            const std::string within = dayNameWithin(day, 50);
            EXPECT_LE(within.size(), 50u) << full;
            if (full.size() <= 50) {
                EXPECT_EQ(within, full);
            }
        }
    }
}

TEST(ChurchCalendarTest, TheSeasonsChangeOnTheirFirstDays) {
    const struct {
        CivilDate date;
        Season season;
    } cases[] = {
        {{2026, 11, 28}, Season::trinity},  {{2026, 11, 29}, Season::advent},    {{2026, 12, 24}, Season::advent},
        {{2026, 12, 25}, Season::christmas}, {{2027, 1, 5}, Season::christmas},  {{2027, 1, 6}, Season::epiphany},
        {{2027, 2, 9}, Season::epiphany},    {{2027, 2, 10}, Season::lent},      {{2027, 3, 20}, Season::lent},
        {{2027, 3, 21}, Season::holyWeek},   {{2027, 3, 27}, Season::holyWeek},  {{2027, 3, 28}, Season::easter},
        {{2027, 5, 5}, Season::easter},      {{2027, 5, 6}, Season::ascension},  {{2027, 5, 15}, Season::ascension},
        {{2027, 5, 16}, Season::pentecost},  {{2027, 5, 22}, Season::pentecost}, {{2027, 5, 23}, Season::trinity},
    };
    for (const auto& c : cases) EXPECT_EQ(dayOfChurchYear(c.date).season, c.season) << isoDate(c.date);
}

TEST(ChurchCalendarTest, TheSeasonsAreThoseOfTheChurchYearIndexByName) {
    for (std::size_t s = 0; s < churchSeasonCount; ++s) {
        const std::string_view name = seasonName(static_cast<Season>(s));
        EXPECT_EQ(hymnal::seasonPlace(name), s) << name;
        EXPECT_TRUE(hymnal::isSeasonName(name)) << name;
    }
    EXPECT_EQ(churchSeasonCount, hymnal::seasonCount);
}

// Over a span of years that meets every date of Easter and every weekday
// of Christmas: each year's lines are in date order with every Sunday once,
// each church year (Advent to Advent) names each of its Sundays once, and
// its days go through the seasons in their order.
TEST(ChurchCalendarTest, EverySundayIsNamedOnceAndTheLinesAreInDateOrder) {
    for (int year = firstCalendarYear; year <= 2300; ++year) {
        const auto days = churchYearDays(year);
        ASSERT_FALSE(days.empty());
        std::int64_t sunday = dayNumber({year, 1, 1});
        while (weekdayOf(dateOfDayNumber(sunday)) != Weekday::sunday) ++sunday;
        std::size_t sundaysSeen = 0;
        for (std::size_t i = 0; i < days.size(); ++i) {
            const CivilDate& date = days[i].date;
            ASSERT_EQ(date.year, year);
            ASSERT_TRUE(days[i].listed);
            if (i > 0) {
                ASSERT_LT(days[i - 1].date, date) << isoDate(date);
            }
            if (weekdayOf(date) != Weekday::sunday) continue;
            ASSERT_EQ(dayNumber(date), sunday + 7 * static_cast<std::int64_t>(sundaysSeen)) << isoDate(date);
            ++sundaysSeen;
        }
        ASSERT_GE(days.back().date, (CivilDate{year, 12, 25}));  // Christmas Day is always a line
        ASSERT_EQ(sundaysSeen, static_cast<std::size_t>((dayNumber({year, 12, 31}) - sunday) / 7 + 1)) << year;

        if (year == firstCalendarYear) continue;
        std::set<std::string> names;
        Season season = Season::advent;
        for (std::int64_t day = dayNumber(adventSunday(year - 1)); day < dayNumber(adventSunday(year)); ++day) {
            const CalendarDay named = dayOfChurchYear(dateOfDayNumber(day));
            // All Saints' Day and Christ the King stand in sections of
            // their own within the time after Pentecost.
            if (named.season <= Season::trinity) {
                ASSERT_GE(named.season, season) << isoDate(named.date);
                season = named.season;
            }
            if (named.listed) {
                ASSERT_TRUE(names.insert(named.name).second) << isoDate(named.date) << " " << named.name;
            } else {
                ASSERT_NE(named.name.find(" after "), std::string::npos) << named.name;
            }
        }
        EXPECT_EQ(season, Season::trinity) << year;
    }
}

}  // namespace
}  // namespace cantidex::planning
