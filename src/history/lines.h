#pragma once
// The history's event-log lines: one prefix, and outside texts (a file name, SQLite's message)
// bounded and with their control characters shown as \xNN.
#include <string>
#include <string_view>

#include "common/text.h"

namespace history {

inline constexpr std::string_view kLinePrefix = "Readings history: ";
inline constexpr std::size_t kOutsideTextLimit = 240;

inline std::string outsideText(std::string_view text) {
    std::string out;
    const bool cut = text.size() > kOutsideTextLimit;
    common::appendEscapedControls(out, text.substr(0, kOutsideTextLimit));
    if (cut) out += "...";
    return out;
}

}  // namespace history
