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
};

// Milliseconds since 1970 of a date and time taken as UTC.
std::int64_t epochMsOf(const DateTime& dt);

class Locale {
public:
    virtual ~Locale() = default;
    virtual std::string shortDate(const DateTime& dt) const = 0;
    virtual std::string longTime(const DateTime& dt) const = 0;
    virtual char decimalSeparator() const = 0;
};

}  // namespace platform
