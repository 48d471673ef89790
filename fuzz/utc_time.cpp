// Any text as a --since time: a time parseUtcTime accepts prints back, through utcText, as the
// same date and time, and that text is accepted as the same moment.
#include <cstddef>
#include <cstdint>
#include <string>

#include "history/history.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto ms = history::parseUtcTime(text);
    if (!ms) return 0;
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    const std::string printed = history::utcText(*ms);
    // "YYYY-MM-DD" gives midnight, "YYYY-MM-DDTHH:MM" the minute's start.
    const std::string whole = text.size() == 10 ? text + "T00:00:00" : text.size() == 16 ? text + ":00" : text;
    if (printed != whole + ".000Z") __builtin_trap();
    if (history::parseUtcTime(printed.substr(0, 19)) != ms) __builtin_trap();
    return 0;
}
