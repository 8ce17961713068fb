#include "platform/clock.h"

#include <ctime>

namespace cantidex::platform {

namespace {
std::optional<DosDateTime> fixedClock;
}

DosDateTime dosNow() {
    if (fixedClock) return *fixedClock;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    DosDateTime result;
    result.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    result.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    result.day = static_cast<std::uint8_t>(local.tm_mday);
    result.hour = static_cast<std::uint8_t>(local.tm_hour);
    result.minute = static_cast<std::uint8_t>(local.tm_min);
    result.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    result.hundredths = static_cast<std::uint8_t>(now.tv_nsec / 10'000'000);
    return result;
}

void setFixedClock(std::optional<DosDateTime> fixed) { fixedClock = fixed; }

}  // namespace cantidex::platform
