#pragma once
// A decoded telegram as one line of JSON, as the tools print it (tovikset-decode, tovikset-cli):
// the verdict, the decoder's log lines, the meter-table row, the access number, the "more
// records" flag, the record list and, when asked, the detailed report's rows. Pure.
#include <string>
#include <string_view>
#include <vector>

#include "mbus/reply.h"

namespace mbus {

// A JSON string literal of `text`. Decoded texts are raw bytes, not UTF-8: every byte outside
// printable ASCII is written as the code point of the same number.
std::string jsonString(std::string_view text);

// One object, without a line end: {"ok": ..., "log": [...], "row": {...}, "access": ...,
// "moreRecords": ..., "records": [...]} and, with `withReport`, "report": [...] after them.
std::string telegramJson(const DecodedTelegram& telegram, const std::vector<std::string>& log,
                         bool withReport = false);

}  // namespace mbus
