#pragma once
// Local date and time and the system's formats for them.
#include <cstdint>
#include <string>

namespace platform {

struct DateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 6;  // 1 Monday .. 7 Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
    // The same moment in milliseconds since 1970 UTC. A clock that knows no time zone (the
    // virtual one) takes its local time for UTC.
    virtual std::int64_t utcMs() const;
    // The local date and time of a moment given as utcMs gives it (a reading stored earlier). A
    // clock that knows no time zone takes UTC for its local time, as utcMs does.
    virtual DateTime localTime(std::int64_t utcMs) const;
};

// Milliseconds since 1970 of a date and time taken as UTC.
std::int64_t epochMsOf(const DateTime& dt);
// The date and time, taken as UTC, of milliseconds since 1970 (epochMsOf's inverse).
DateTime dateTimeOfEpochMs(std::int64_t ms);

class Locale {
public:
    virtual ~Locale() = default;
    virtual std::string shortDate(const DateTime& dt) const = 0;
    virtual std::string longTime(const DateTime& dt) const = 0;
    virtual char decimalSeparator() const = 0;
};

}  // namespace platform
