#pragma once
// Day and time numbers of the file headers' change stamps.

#include <cstdint>

#include "platform/clock.h"

namespace cantidex::files {

// Days since 28 December 1800 (that day is 0, 1 January 1801 is 4).
std::uint32_t dayNumber(unsigned year, unsigned month, unsigned day);

// Hundredths of a second since midnight, plus 1 (midnight is 1).
std::uint32_t timeNumber(unsigned hour, unsigned minute, unsigned second, unsigned hundredths);

// A stamp pair combined for comparison: the time number with bits 24 to 31
// replaced by the low 8 bits of the day number.
std::uint32_t stampOrder(std::uint32_t time, std::uint32_t day);

struct Stamp {
    std::uint32_t time = 0;
    std::uint32_t day = 0;
};

// The stamp for now that follows the previous one: when now compares equal
// to it (two changes in one hundredth), the time moves on by one.
Stamp nextStamp(Stamp previous, const platform::DosDateTime& now);

}  // namespace cantidex::files
