/*
 * Compares whole selection telegrams, checksum included, for digit masks and typed IDs, and checks
 * that anything but eight decimal digits gives an empty telegram.
 */
#include "mbus/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"

namespace mbus {
namespace {

SearchDigits mask(const std::string& text) {  // "3FFFFFFF": most significant digit first
    SearchDigits d{};
    for (int p = 8; p >= 1; --p) {
        const char c = text[static_cast<std::size_t>(8 - p)];
        // text[0] fills d[8], so the digit written first is the most significant; slot 0 keeps its
        // zero. "3FFFFFFF" gives d[8] = 3 and seven wildcards, which go out as 3F in the last of
        // the four ID bytes. The text must hold eight characters.
        d[p] = c == 'F' ? kWildcard : c - '0';
    }
    return d;
}

TEST(Selection, TelegramOfASearchMask) {
    const struct {
        const char* mask;
        const char* hex;
    } cases[] = {
        {"FFFFFFFF", "68 0B 0B 68 53 FD 52 FF FF FF FF FF FF FF FF 9A 16 "},
        {"3FFFFFFF", "68 0B 0B 68 53 FD 52 FF FF FF 3F FF FF FF FF DA 16 "},
        {"76543210", "68 0B 0B 68 53 FD 52 10 32 54 76 FF FF FF FF AA 16 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(common::hexLine(selectionTelegram(mask(c.mask))), c.hex);
    }
}

TEST(Selection, ById) {
    EXPECT_EQ(common::hexLine(selectionById("12345678")),
              "68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16 ");
    // Only eight decimal digits select: a wildcard or a letter in a typed ID selects nothing.
    for (const char* id : {"", "1234567", "123456789", "1234567F", "FFFFFFFF", "1234 678"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(selectionById(id).empty());
    }
}

}  // namespace
}  // namespace mbus
