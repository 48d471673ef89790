/*
 * Keeps a local time as a normalised base plus, while advancing, the scheduler's virtual
 * milliseconds since a reference instant. Calendar sums go through a day count from 1970, so
 * carries over days, months and years need no cases of their own. Changing the mode rebases the
 * clock, so the time shown does not jump.
 */
#include "sim/world/fixed_clock.h"

#include <cstdio>

#include "sim/world/virtual_scheduler.h"

namespace sim {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // January and February count as months of the year before, so a leap day is the last day of
    // its year. 2026-12-20 gives era 5, yoe 26, doy 294 and doe 9790, hence day 20807.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Division truncates towards zero, so a negative inexact quotient is lowered by one: -1 ms
    // falls on day -1 with 86399999 ms left, which keeps the time of day non-negative.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

platform::DateTime addMilliseconds(const platform::DateTime& dt, std::int64_t ms) {
    constexpr std::int64_t kDayMs = 86'400'000;
    // Counts from the first of the month, so day 32 of December becomes 1 January.
    std::int64_t total = daysFromCivil(dt.year, dt.month, 1) * kDayMs + (dt.day - 1) * kDayMs +
                         ((dt.hour * 60LL + dt.minute) * 60 + dt.second) * 1000 + dt.millisecond + ms;
    const std::int64_t days = floorDiv(total, kDayMs);
    std::int64_t rest = total - days * kDayMs;
    platform::DateTime out;
    civilFromDays(days, out.year, out.month, out.day);
    out.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    out.second = static_cast<int>(rest % 60);
    rest /= 60;
    out.minute = static_cast<int>(rest % 60);
    out.hour = static_cast<int>(rest / 60);
    // 1970-01-01 was a Thursday.
    out.dayOfWeek = static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
    return out;
}

FixedClock::FixedClock(const VirtualScheduler* scheduler) : scheduler_(scheduler) {
    set({.year = 2026, .month = 12, .day = 20, .hour = 10, .minute = 30, .second = 15});
}

std::int64_t FixedClock::virtualNow() const {
    return scheduler_ ? scheduler_->now() : 0;
}

platform::DateTime FixedClock::now() const {
    std::lock_guard lock(mutex_);
    return addMilliseconds(base_, advancing_ ? virtualNow() - baseVirtualMs_ : 0);
}

void FixedClock::set(const platform::DateTime& dt) {
    std::lock_guard lock(mutex_);
    base_ = addMilliseconds(dt, 0);
    baseVirtualMs_ = virtualNow();
}

void FixedClock::setAdvancing(bool advancing) {
    std::lock_guard lock(mutex_);
    if (advancing == advancing_) return;
    // Stopping folds the elapsed time into base_: turned on at 1000 and off at 4000, the clock
    // stays three seconds later.
    if (advancing_) base_ = addMilliseconds(base_, virtualNow() - baseVirtualMs_);
    baseVirtualMs_ = virtualNow();
    advancing_ = advancing;
}

std::string FixedLocale::shortDate(const platform::DateTime& dt) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", dt.day, dt.month, dt.year);
    return buf;
}

std::string FixedLocale::longTime(const platform::DateTime& dt) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
    return buf;
}

}  // namespace sim
