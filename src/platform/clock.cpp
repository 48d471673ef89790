#include "platform/clock.h"

namespace platform {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
static std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t epochMsOf(const DateTime& dt) {
    const std::int64_t days = daysFromCivil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day));
    return ((days * 24 + dt.hour) * 60 + dt.minute) * 60000 + dt.second * 1000 + dt.millisecond;
}

std::int64_t Clock::utcMs() const { return epochMsOf(now()); }

}  // namespace platform
