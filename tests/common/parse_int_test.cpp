/*
 * A table of texts checks that common::parseInt reads decimal and hexadecimal numbers, and gives
 * an empty optional for malformed text or a value too large.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.h"

namespace {

TEST(ParseInt, AcceptsTheWholeRangeAndRefusesEverythingBeyondIt) {
    const struct {
        const char* text;
        // Refusal needs its own value because 0 is a valid result, as the first row shows;
        // comparing optionals checks both the presence and the number.
        std::optional<long long> value;
    } cases[] = {
        {"0", 0},
        {" -12 ", -12},
        {"+7", 7},
        {"$1F", 31},
        {"0x1f", 31},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775807", -9223372036854775807LL},
        {"0x7FFFFFFFFFFFFFFF", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551617", std::nullopt},   // 2^64 + 1 once wrapped to 1
        {"18446744073709554016", std::nullopt},   // wrapped to 2400
        {"0x10000000000000001", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(common::parseInt(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
