/*
 * Converts between calendar dates and milliseconds since 1970 by way of a day count, using integer
 * arithmetic only. Both directions run on years that start in March, grouped in 400-year eras of
 * 146097 days. The default utcMs and localTime use this pair with no zone offset, so they undo
 * each other.
 */
#include "platform/clock.h"

namespace platform {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
static std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For 1 January 1970, y is 1969 and doy is 306; doe becomes 135080, and 4 * 146097 + 135080 -
    // 719468 gives day 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t epochMsOf(const DateTime& dt) {
    const std::int64_t days = daysFromCivil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day));
    return ((days * 24 + dt.hour) * 60 + dt.minute) * 60000 + dt.second * 1000 + dt.millisecond;
}

std::int64_t Clock::utcMs() const { return epochMsOf(now()); }

DateTime dateTimeOfEpochMs(std::int64_t ms) {
    // Floor division, so a moment before 1970 still has its time of day counted forward.
    constexpr std::int64_t kDayMs = 86'400'000;
    std::int64_t days = ms / kDayMs, inDay = ms % kDayMs;
    // For ms = -1 this gives 86399999 on day -1, the last millisecond of 1969-12-31.
    if (inDay < 0) {
        inDay += kDayMs;
        --days;
    }
    // H. Hinnant's civil_from_days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    DateTime dt;
    // January and February go back to the calendar year they belong to, undoing the March start.
    dt.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    dt.month = static_cast<int>(m);
    dt.day = static_cast<int>(d);
    dt.hour = static_cast<int>(inDay / 3'600'000);
    dt.minute = static_cast<int>(inDay / 60'000 % 60);
    dt.second = static_cast<int>(inDay / 1000 % 60);
    dt.millisecond = static_cast<int>(inDay % 1000);
    // 1970-01-01 was a Thursday.
    std::int64_t weekday = (days % 7 + 7 + 3) % 7;  // 0 Monday
    dt.dayOfWeek = static_cast<int>(weekday) + 1;
    return dt;
}

DateTime Clock::localTime(std::int64_t utcMs) const { return dateTimeOfEpochMs(utcMs); }

}  // namespace platform
