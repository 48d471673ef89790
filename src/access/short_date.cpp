/*
 * Formats a DateTime's day with strftime, which follows the process locale.
 */
#include "access/short_date.h"

#include <ctime>

namespace accounts {

std::string systemShortDate(const platform::DateTime& day) {
    std::tm date{};
    // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    date.tm_year = day.year - 1900;
    date.tm_mon = day.month - 1;
    date.tm_mday = day.day;
    date.tm_wday = day.dayOfWeek % 7;  // Sunday is 0 here, 7 in DateTime
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%x", &date);
    return std::string(text, n);
}

}  // namespace accounts
