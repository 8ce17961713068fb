#include "planning/civil_date.h"

#include <gtest/gtest.h>

namespace cantidex::planning {
namespace {

TEST(CivilDateTest, DayNumbersRunDayByDayAcrossMonthsLeapDaysAndCenturies) {
    // Every day from 1583 to 2400 follows the one before it by one, in the
    // calendar's own order, and comes back as itself.
    CivilDate expected{1583, 1, 1};
    std::int64_t days = dayNumber(expected);
    for (; expected.year <= 2400; ++days) {
        const CivilDate date = dateOfDayNumber(days);
        ASSERT_EQ(date, expected) << days;
        ASSERT_EQ(dayNumber(date), days);
        if (++expected.day > daysInMonth(expected.year, expected.month)) {
            expected.day = 1;
            if (++expected.month > 12) expected = {expected.year + 1, 1, 1};
        }
    }
    EXPECT_EQ(dayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(dayNumber({2000, 3, 1}) - dayNumber({2000, 2, 28}), 2);  // 2000 was a leap year
    EXPECT_EQ(dayNumber({1900, 3, 1}) - dayNumber({1900, 2, 28}), 1);  // 1900 was not
}

TEST(CivilDateTest, WeekdaysOfKnownDates) {
    const struct {
        CivilDate date;
        Weekday weekday;
    } cases[] = {
        {{1970, 1, 1}, Weekday::thursday}, {{2000, 1, 1}, Weekday::saturday}, {{2027, 1, 3}, Weekday::sunday},
        {{1776, 7, 4}, Weekday::thursday}, {{2024, 2, 29}, Weekday::thursday}, {{1583, 1, 1}, Weekday::saturday},
    };
    for (const auto& c : cases) EXPECT_EQ(weekdayOf(c.date), c.weekday) << isoDate(c.date);
}

TEST(CivilDateTest, IsoDatesAreReadOnlyWhenWholeAndReal) {
    EXPECT_EQ(parseIsoDate("2027-01-03"), (CivilDate{2027, 1, 3}));
    EXPECT_EQ(parseIsoDate("2024-02-29"), (CivilDate{2024, 2, 29}));
    for (const char* wrong : {"2023-02-29", "2027-13-01", "2027-00-10", "2027-04-31", "2027-1-3", "27-01-03", "2027/01/03",
                              "2027-01-03x", "1582-12-31", "", "abcd-ef-gh"})
        EXPECT_FALSE(parseIsoDate(wrong).has_value()) << wrong;
    EXPECT_EQ(isoDate({2027, 1, 3}), "2027-01-03");
    EXPECT_EQ(isoDate({1600, 12, 31}), "1600-12-31");
}

}  // namespace
}  // namespace cantidex::planning
