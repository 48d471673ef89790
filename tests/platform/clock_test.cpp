// A moment in milliseconds since 1970 and its date and time, both ways.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, DateTimeOfEpochMillisecondsIsTheInverseOfEpochMsOf) {
    struct Case {
        std::int64_t ms;
        platform::DateTime dt;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0, 4}},
        {-1, {1969, 12, 31, 23, 59, 59, 999, 3}},  // before 1970: the day before, not a negative hour
        {951'782'400'000, {2000, 2, 29, 0, 0, 0, 0, 2}},
        {1'797'762'615'123, {2026, 12, 20, 10, 30, 15, 123, 7}},
        {4'107'542'399'999, {2100, 2, 28, 23, 59, 59, 999, 7}},  // 2100 has no 29 February
        {4'107'542'400'000, {2100, 3, 1, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        const platform::DateTime dt = platform::dateTimeOfEpochMs(c.ms);
        EXPECT_EQ(dt.year, c.dt.year);
        EXPECT_EQ(dt.month, c.dt.month);
        EXPECT_EQ(dt.day, c.dt.day);
        EXPECT_EQ(dt.hour, c.dt.hour);
        EXPECT_EQ(dt.minute, c.dt.minute);
        EXPECT_EQ(dt.second, c.dt.second);
        EXPECT_EQ(dt.millisecond, c.dt.millisecond);
        EXPECT_EQ(dt.dayOfWeek, c.dt.dayOfWeek);
        EXPECT_EQ(platform::epochMsOf(dt), c.ms);
    }
}

}  // namespace
