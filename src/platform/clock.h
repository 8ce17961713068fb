#pragma once
// The current date and time, as the operating system's date and time calls
// gave them. Tests can fix the clock.

#include <cstdint>
#include <optional>

namespace cantidex::platform {

struct DosDateTime {
    std::uint16_t year = 1980;  // e.g. 2026
    std::uint8_t month = 1;     // 1-12
    std::uint8_t day = 1;       // 1-31
    std::uint8_t hour = 0;      // 0-23
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;
};

// Local date and time now, or the fixed time when one is set.
DosDateTime dosNow();

// For tests: a fixed clock, or the real one again with nullopt.
void setFixedClock(std::optional<DosDateTime> fixed);

}  // namespace cantidex::platform
