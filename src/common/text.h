#pragma once
// Small text helpers with the conversions the handlers rely on.
#include <optional>
#include <string>
#include <string_view>

namespace common {

bool equalsNoCase(std::string_view a, std::string_view b);
std::string trim(std::string_view s);
std::string upper(std::string_view s);

// Whole text as a decimal integer (optional sign, optional surrounding blanks,
// or "$"/"0x" hexadecimal as the original toolkit accepted); nullopt when it is not one.
std::optional<long long> parseInt(std::string_view s);
// parseInt with a default for bad text.
long long toIntDef(std::string_view s, long long def);
// Like parseInt but raises std::invalid_argument with the toolkit's message
// "'<text>' is not a valid integer value".
long long toInt(std::string_view s);

}  // namespace common
