// Any text as a number: parseInt never faults, and a number it accepts prints back as the text
// it came from (once blanks, a plus sign and leading zeros are set aside).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.h"

namespace {

// The text a decimal number prints as, or empty when the text is not plain decimal.
std::string canonical(std::string s) {
    s = common::trim(s);
    std::string sign;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        if (s[0] == '-') sign = "-";
        s.erase(0, 1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return {};
    s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
    return s == "0" ? s : sign + s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto value = common::parseInt(text);
    if (common::toIntDef(text, 42) != value.value_or(42)) __builtin_trap();
    if (value && common::parseInt(std::to_string(*value)) != value) __builtin_trap();
    const std::string plain = canonical(text);
    if (value && !plain.empty() && std::to_string(*value) != plain) __builtin_trap();
    // Plain decimal text of at most 18 digits always fits, so refusing it is a fault too.
    if (!value && !plain.empty() && plain.size() <= 18) __builtin_trap();
    return 0;
}
