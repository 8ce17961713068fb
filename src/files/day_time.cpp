/*
 * Turns a DOS clock reading into a pair of time and day numbers, moving the time on by one when
 * the pair would compare equal to the previous stamp the caller passes in.
 */
#include "files/day_time.h"

#include <array>

namespace cantidex::files {

namespace {

constexpr std::array<unsigned, 12> daysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool isLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::uint32_t dayNumber(unsigned year, unsigned month, unsigned day) {
    // Signed, so that the last days of 1800 count back to day 0.
    std::int64_t days = (std::int64_t{year} - 1801) * 1461 / 4 + daysBeforeMonth[month - 1] + day + 3;
    // The quarter days above count a 29 February 1900 that did not exist: 1 January 1901 is 36525
    // + 1 + 3 - 1 = 36528.
    if (year > 1900) days -= 1;
    if (month > 2 && isLeapYear(year)) days += 1;
    return static_cast<std::uint32_t>(days);
}

std::uint32_t timeNumber(unsigned hour, unsigned minute, unsigned second, unsigned hundredths) {
    return hour * 360000u + minute * 6000u + second * 100u + hundredths + 1u;
}

// The day's last time number, 8640000, fits in the low 24 bits.
std::uint32_t stampOrder(std::uint32_t time, std::uint32_t day) { return (time & 0x00FFFFFFu) | ((day & 0xFFu) << 24); }

Stamp nextStamp(Stamp previous, const platform::DosDateTime& now) {
    Stamp stamp{timeNumber(now.hour, now.minute, now.second, now.hundredths), dayNumber(now.year, now.month, now.day)};
    if (stampOrder(stamp.time, stamp.day) == stampOrder(previous.time, previous.day)) stamp.time += 1;
    return stamp;
}

}  // namespace cantidex::files
