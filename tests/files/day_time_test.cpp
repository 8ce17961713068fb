#include "files/day_time.h"

#include <gtest/gtest.h>

namespace cantidex::files {
namespace {

TEST(DayNumber, CountsDaysSinceTheTwentyEighthOfDecember1800) {
    struct Case {
        unsigned year, month, day;
        std::uint32_t number;
    } cases[] = {
        {1800, 12, 28, 0},     {1801, 1, 1, 4},       {1804, 2, 29, 1158},   {1804, 3, 1, 1159},
        {1900, 1, 1, 36163},   {1900, 2, 28, 36221},  {1900, 3, 1, 36222},   {1901, 1, 1, 36528},
        {2000, 2, 29, 72746},  {2000, 3, 1, 72747},   {2024, 12, 31, 81818}, {2026, 12, 22, 82539},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
}

TEST(TimeNumber, CountsHundredthsFromOneAtMidnight) {
    EXPECT_EQ(timeNumber(0, 0, 0, 0), 1u);
    EXPECT_EQ(timeNumber(0, 0, 1, 5), 106u);
    EXPECT_EQ(timeNumber(13, 45, 30, 99), 13u * 360000 + 45 * 6000 + 30 * 100 + 99 + 1);
    EXPECT_EQ(timeNumber(23, 59, 59, 99), 8640000u);
}

TEST(Stamp, TwoStampsInOneHundredthDiffer) {
    const platform::DosDateTime now{2026, 12, 22, 10, 30, 15, 42};
    const Stamp first = nextStamp({}, now);
    EXPECT_EQ(first.day, 82539u);
    EXPECT_EQ(first.time, timeNumber(10, 30, 15, 42));
    const Stamp second = nextStamp(first, now);
    EXPECT_EQ(second.day, first.day);
    EXPECT_EQ(second.time, first.time + 1);
    EXPECT_NE(stampOrder(second.time, second.day), stampOrder(first.time, first.day));
}

TEST(Stamp, ComparesTheDayByItsLowByteOnly) {
    // Days 256 apart look the same to the comparison, so the time moves on.
    const Stamp previous{timeNumber(9, 0, 0, 0), dayNumber(2026, 12, 22) - 256};
    const Stamp next = nextStamp(previous, {2026, 12, 22, 9, 0, 0, 0});
    EXPECT_EQ(next.time, previous.time + 1);
    EXPECT_EQ(stampOrder(0x123456, 0x1FF), 0xFF123456u);
}

}  // namespace
}  // namespace cantidex::files
