/*
 * Checks how the data bytes of a meter record become printed text, and how printed numbers are
 * read back. Tables pair bytes with the exact string expected, error texts included. Later tests
 * let one routine judge another: fixedText, pinned by a table of its own, supplies the expected
 * text for integers and BCD over many raw values, and appendFixed supplies it for the writer into
 * a raw buffer.
 */
#include "mbus/values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mbus/vif_tables.h"
#include "telegrams.h"

namespace mbus {
namespace {

using test::hex;

// `digits` counts significant digits over the whole number, not decimals: 1234567.891 at 8 digits
// rounds to 1234567.9 and is then padded to 1234567.900.
struct FixedCase {
    double value;
    int digits;
    const char* separator;
    const char* text;
};

TEST(Values, FixedTextRoundsToSignificantDigitsWithThreeDecimals) {
    const std::vector<FixedCase> cases = {
        {12345 * 0.001, 13, ".", "12.345"},
        {12345 * 0.001, 13, ",", "12,345"},
        {-0.001, 13, ".", "-0.001"},
        {0.255, 8, ".", "0.255"},
        {0, 8, ".", "0.000"},
        {-0.0004, 8, ".", "0.000"},  // rounds to zero: no sign
        {0.0005, 8, ".", "0.001"},   // ties away from zero
        {0.0015, 8, ".", "0.002"},
        {-2.0005, 8, ".", "-2.001"},
        {1234567.891, 8, ".", "1234567.900"},  // 8 significant digits, then zeros
        {12345678.5, 8, ".", "12345679.000"},
        {99999999.9, 8, ".", "1E8"},  // rounding adds a ninth digit
        {655350000, 8, ".", "6.5535E8"},
        {655350000, 8, ",", "6,5535E8"},
        {123456789012.0, 8, ".", "1.2345679E11"},
        {16777.215, 11, ".", "16777.215"},
        {281474976710655.0, 15, ".", "281474976710655.000"},
        {2814749767106550.0, 15, ".", "2.81474976710655E15"},
        {25.0, 9, ".", "25.00000"},  // the real format: 9 digits, 5 decimals
    };
    for (const auto& c : cases) {
        const int decimals = c.digits == 9 ? 5 : 3;
        EXPECT_EQ(fixedText(c.value, c.digits, c.separator, decimals), c.text) << c.value;
    }
}

TEST(Values, ParseDecimalReadsFixedTextBack) {
    EXPECT_EQ(parseDecimal("12,345", ","), 12.345);
    EXPECT_EQ(parseDecimal("-0.001", "."), -0.001);
    EXPECT_EQ(parseDecimal("6.5535E8", "."), 655350000.0);
    // The separator has to match and the whole text has to be a number: 12,5 fails against a
    // point, and so does a 1 with a blank behind it.
    for (const char* bad : {"", "abc", "1.2.3", "12,5", "NaN or Infinite", "1 "})
        EXPECT_FALSE(parseDecimal(bad, ".").has_value()) << bad;
}

struct DateCase {
    std::string data;
    std::uint8_t vif;
    std::string text;
};

// Two bytes hold a date. In 01 3C the low five bits of the first byte give day 1 and the low four
// of the second give month 12; the year takes its upper bits from the second byte and its lower
// three from the first, 3 * 8 + 0 = 24. The four-byte form puts minute and hour in front.
TEST(Values, DateTimeTypesGAndF) {
    const std::vector<DateCase> cases = {
        {"01 3C", 0x6C, "1.12.24"},
        {"01 3C", 0xEC, "1.12.24"},
        {"05 08 01 3C", 0x6D, "8:05, 1.12.24"},
        {"05 08 01 3C", 0xED, "8:05, 1.12.24"},
        {"3B 17 1F 3C 00 00", 0x6D, "23:59, 31.12.24"},  // six bytes: the first four are read
        {"FF FF FF FF", 0x6D, "31:63, 31.15.127"},       // invalid and summer-time bits ignored
        {"00 00", 0x6C, "0.0.0"},
        {"01", 0x6C, "Exception decoding DateTime"},
        {"05 08 01", 0x6D, "Exception decoding DateTime"},
        {"05 08 01 3C", 0x13, "Exception decoding DateTime"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeDateTime(hex(c.data), c.vif), c.text) << c.data;
}

struct ValueCase {
    std::uint8_t dif;
    std::string data;
    std::uint8_t vif;
    int exponent;  // of the VIF multiplier
    std::string text;
};

// The exponent scales the number before its decimals are printed: 39 30 00 00 is 12345 and comes
// out as 12.345 with exponent -3. Reals are scaled too, but print with five decimals: 40 43 74 49
// is 1000500, shown as 1000.50000.
TEST(Values, EveryDataFieldCoding) {
    const std::vector<ValueCase> cases = {
        {0x00, "", 0x13, -3, "No data "},
        {0x01, "FF", 0x13, -3, "0.255"},  // unsigned
        {0x02, "FF FF", 0x13, -3, "65.535"},
        {0x03, "FF FF FF", 0x13, -3, "16777.215"},
        {0x04, "39 30 00 00", 0x13, -3, "12.345"},
        {0x04, "FF FF FF FF", 0x13, -3, "-0.001"},  // signed
        {0x04, "00 00 00 80", 0x06, 0, "-2147483648.000"},
        {0x06, "FF FF FF FF FF FF", 0x06, 0, "281474976710655.000"},
        {0x06, "FF FF FF FF FF FF", 0x07, 1, "2.81474976710655E15"},
        {0x07, "01 02 03 04 05 06 07 08", 0x13, -3,
         "64-bit integer not supported, but hex is: 0x0807060504030201"},
        {0x08, "", 0x13, -3, "Unrecognizable DIF, not decoded "},
        {0x09, "42", 0x13, -3, "0.042"},
        {0x0A, "34 12", 0x13, -3, "1.234"},
        {0x0B, "56 34 12", 0x13, -3, "123.456"},
        {0x0C, "78 56 34 12", 0x13, -3, "12345.678"},
        {0x0E, "12 90 78 56 34 12", 0x06, 0, "123456789012.000"},
        {0x0C, "1A 00 00 00", 0x13, -3, "Exception "},
        {0x0C, "00 00 00 F0", 0x13, -3, "Exception "},  // sign nibble is not a digit
        {0x0E, "00 00 00 00 00 A0", 0x13, -3, "Exception "},
        // Fabrication number: digits or hex digits, never scaled.
        {0x0C, "78 56 34 12", 0x78, 0, "12345678"},
        {0x0C, "78 56 34 12", 0x79, 0, "12345678"},
        {0x0C, "78 56 3A 12", 0x78, 0, "123A5678"},
        {0x0B, "56 34 12", 0x78, 0, "123456"},
        {0x0E, "12 90 78 56 34 12", 0x78, 0, "123456789012"},
        {0x03, "56 34 12", 0x78, 0, "00123456"},
        {0x04, "78 56 34 12", 0x78, 0, "12345678"},
        {0x06, "AB 90 78 56 34 12", 0x78, 0, "1234567890AB"},
        {0x02, "34 12", 0x78, 0, "4660.000"},  // two bytes: a plain number
        {0x0B, "56 34 12", 0x79, 0, "123456.000"},
        // 32-bit real.
        {0x05, "00 00 C8 41", 0x5B, 0, "25.00000"},
        {0x05, "00 00 C8 C1", 0x5B, 0, "-25.00000"},
        {0x05, "00 00 80 FF", 0x5B, 0, "NaN or Infinite"},
        {0x05, "00 00 80 7F", 0x5B, 0, "NaN or Infinite"},
        {0x05, "00 00 00 00", 0x5B, 0, "0.00000"},      // implicit 1 with exponent 0: tiny, not zero
        {0x05, "40 43 74 49", 0x03, -3, "1000.50000"},  // scaled like the integers: Wh to kWh
        {0x05, "FF FF 7F 7F", 0x06, 0, "3.40282347E38"},
        // Variable length.
        {0x0D, "05 31 2E 32 2E 33", 0xFD, 0, "1.2.3"},
        {0x0D, "00", 0xFD, 0, ""},
        {0x0D, "C2 12 34", 0x13, -3, "1234"},
        {0x0D, "D2 12 34", 0x13, -3, "-1234"},
        {0x0D, "E2 12 34", 0x13, -3, "0x1234"},
        {0x0D, "F0 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 0x13, -3,
         "Floating point, to be defined in the future, but hex is: 0x000102030405060708090A0B0C0D0E0F"},
        {0x0D, "F5 01 02 03 04 05", 0x13, -3,
         "Floating point, to be defined in the future, but hex is: 0x0102030405"},
        {0x0D, "FB", 0x13, -3, "Reserved for future use? "},
        // Too few bytes: the coding's failure text.
        {0x04, "39 30", 0x13, -3, "Exception "},
        {0x05, "00 00", 0x5B, 0, "Exception on floating point value "},
        {0x06, "00 00", 0x06, 0, "Exception on 6-byte integer "},
    };
    for (const auto& c : cases) {
        // Zero digits leaves the number of significant digits to the coding, which lets the 6-byte
        // integer keep all 15 digits of 281474976710655.
        const ValueFormat format{c.exponent, c.vif, 0, "."};
        EXPECT_EQ(decodeValue(codingOf(c.dif), hex(c.data), format), c.text)
            << "DIF " << int(c.dif) << " data " << c.data;
    }
}

// Codes with no data, such as FB, still give 1 because the LVAR is counted. BF stands for 191
// characters plus one, C0; C5 for five BCD bytes plus one, 6.
TEST(Values, VariableLengthCountsTheLvarByte) {
    EXPECT_EQ(variableLength(0x00), 1u);
    EXPECT_EQ(variableLength(0xBF), 0xC0u);
    EXPECT_EQ(variableLength(0xC5), 6u);
    EXPECT_EQ(variableLength(0xDF), 16u);
    EXPECT_EQ(variableLength(0xF0), 17u);  // 16-byte binary number
    EXPECT_EQ(variableLength(0xF4), 33u);
    EXPECT_EQ(variableLength(0xF5), 6u);
    EXPECT_EQ(variableLength(0xFA), 11u);
    EXPECT_EQ(variableLength(0xFB), 1u);
    EXPECT_EQ(variableLength(0xFF), 1u);
}

}  // namespace
}  // namespace mbus

namespace mbus {
namespace {

// Data bytes of a coding for a value: little-endian binary, or BCD digits.
std::vector<std::uint8_t> encode(const CodingRow& coding, std::uint64_t value) {
    // What does not fit the coding's length is dropped without notice, so callers keep the value
    // below the coding's limit.
    std::vector<std::uint8_t> out(coding.length);
    for (auto& b : out) {
        if (coding.kind == Coding::Bcd) {
            // Two digits per byte, the lower one in the low nibble and the lowest pair first: 1234
            // gives 34, then 12.
            b = static_cast<std::uint8_t>(value % 10 | (value / 10 % 10) << 4);
            value /= 100;
        } else {
            b = static_cast<std::uint8_t>(value);
            value >>= 8;
        }
    }
    return out;
}

// Integers and BCD are printed from their digits; the results must be those the double product
// gives (fixedText of raw x 10^exponent), exact ties included.
TEST(Values, IntegerTextsKeepTheFormerResultsOverEveryCodingAndExponent) {
    // A fixed seed makes each run test the same numbers, so a failure can be repeated. It must not
    // be zero: the shifts and XORs below would then return nothing but zero.
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    auto random = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (const CodingRow& coding : kCodings) {
        if (coding.kind != Coding::Unsigned && coding.kind != Coding::Signed32 &&
            coding.kind != Coding::Unsigned48 && coding.kind != Coding::Bcd)
            continue;
        // `limit` is the first value past the coding's range of raw patterns: 10^8 for four BCD
        // bytes, 2^32 for four binary ones. The shift needs a binary length below eight bytes, as
        // shifting a 64-bit number by 64 is undefined.
        const std::uint64_t limit = coding.kind == Coding::Bcd ? [&] {
            std::uint64_t p = 1;
            for (int i = 0; i < 2 * coding.length; ++i) p *= 10;
            return p;
        }()
                                                               : std::uint64_t{1} << (8 * coding.length);
        // limit - 1 is all nines or all one bits, and limit / 2 is 0x80000000 for the signed
        // coding, its most negative value.
        std::vector<std::uint64_t> raws = {0, 1, 5, 15, 125, 1500, 3500, 4500, 9999, limit - 1, limit / 2};
        for (int i = 0; i < 300; ++i) raws.push_back(random() % limit);
        // A 5 followed by zeros lands on a rounding tie once the exponent puts it in the fourth
        // decimal, as 50 x 10^-5 = 0.0005 does. The bound on n keeps n * 5 inside 64 bits.
        for (std::uint64_t n = 1; n < limit && n < 1000000000000000u; n *= 10) raws.push_back(n * 5);
        // Short codings cannot hold the larger picks, so these wrap: 500 becomes 244 in one binary
        // byte. Repeats do no harm.
        for (auto& raw : raws) raw %= limit;
        for (int exponent = -6; exponent <= 6; ++exponent) {
            for (int digits : {0, 8}) {  // the coding's own digits, and ZPA's fixed 8
                for (std::uint64_t raw : raws) {
                    const std::vector<std::uint8_t> data = encode(coding, raw);
                    const ValueFormat format{exponent, 0x13, digits, ","};
                    const int significant = digits ? digits : coding.digits;
                    double number = static_cast<double>(raw);
                    // Above 0x7FFFFFFF the four bytes mean a negative number: 0xFFFFFFFF -
                    // 0x100000000 = -1.
                    if (coding.kind == Coding::Signed32 && raw >= 0x80000000u)
                        number = static_cast<double>(static_cast<std::int64_t>(raw) - 0x100000000);
                    // The + 6 turns the exponent into an index: -6 reads entry 0. The exponents
                    // looped over must stay within the table.
                    const std::string former = fixedText(number * vif::kPowersOfTen[exponent + 6], significant, ",");
                    EXPECT_EQ(decodeValue(coding, data, format), former)
                        << "coding " << int(coding.code) << " raw " << raw << " exponent " << exponent;
                }
            }
        }
    }
}

// Exact ties come out as the double product always printed them, on either side.
TEST(Values, ExactTiesKeepTheDoubleProductsTexts) {
    // Rounding 0.0035 half away from zero would give 0.004, but 3500 times the double nearest
    // 10^-6 falls just below the tie and prints 0.003. Rounding the decimal digits alone would
    // miss that.
    const std::vector<ValueCase> cases = {
        {0x0A, "00 35", 0x13, -6, "0.003"},  // 3500 x 10^-6
        {0x0A, "00 45", 0x13, -6, "0.004"},  // 4500 x 10^-6
        {0x0A, "00 15", 0x13, -6, "0.002"},  // 1500 x 10^-6: the product lies above the tie
        {0x04, "4C D9 FF FF", 0x13, -6, "-0.010"},
        {0x0C, "95 07 30 01", 0x13, -4, "130,079"},  // 1300795 x 10^-4
        {0x04, "00 00 00 80", 0x13, -6, "-2147,484"},
        {0x0E, "99 99 99 99 99 99", 0x13, 6, "9,99999999999E17"},
    };
    for (const auto& c : cases) {
        const ValueFormat format{c.exponent, c.vif, 0, c.text.find(',') != std::string::npos ? "," : "."};
        EXPECT_EQ(decodeValue(codingOf(c.dif), hex(c.data), format), c.text) << c.data;
    }
}

// A record's number is written into a buffer of fixedTextRoom chars on the stack: no digits,
// exponent, separator or rounding carry may take it past that room.
TEST(Values, WrittenNumbersStayInTheirRoomAndMatchTheAppendedText) {
    // The largest has the 20 digits of a full 64-bit number. 999999999999 carries: rounded to 8
    // digits it becomes 10^12, one digit longer.
    constexpr std::uint64_t kMagnitudes[] = {0, 1, 5, 995, 3500, 999999999999, 10000000000000000000u,
                                             18446744073709551615u};
    constexpr int kExponents[] = {-400, -40, -6, -1, 0, 3, 6, 40};
    constexpr int kSignificant[] = {0, 1, 8, 15, 20, 35};
    // fixedTextRoom is not told the decimals, so even a request for 60 has to end inside the room
    // worked out from digits and separator.
    constexpr int kDecimals[] = {0, 3, 5, 60};
    const std::string separators[] = {".", ",", "<a long separator>"};
    // No separator in the list contains this character, nor does a digit, sign or exponent, so a
    // changed one means a write.
    constexpr char kUntouched = '#';
    for (std::uint64_t magnitude : kMagnitudes)
        for (int exponent : kExponents)
            for (int significant : kSignificant)
                for (int decimals : kDecimals)
                    for (const std::string& separator : separators)
                        for (bool negative : {false, true}) {
                            const std::size_t room = fixedTextRoom(significant, separator);
                            // The 16 marked characters behind the room belong to the string, so a
                            // small overrun is seen by the test and does not damage other memory.
                            std::string buffer(room + 16, kUntouched);
                            const char* end = writeFixed(buffer.data(), magnitude, negative, exponent,
                                                         significant, separator, decimals);
                            const std::size_t size = static_cast<std::size_t>(end - buffer.data());
                            std::string appended;
                            appendFixed(appended, magnitude, negative, exponent, significant, separator,
                                        decimals);
                            ASSERT_LE(size, room) << magnitude << "e" << exponent << " " << significant;
                            // The returned end alone would not show a stray character written past
                            // the room, so the margin is searched too.
                            EXPECT_EQ(buffer.find_first_not_of(kUntouched, room), std::string::npos);
                            EXPECT_EQ(buffer.substr(0, size), appended);
                        }
}

}  // namespace
}  // namespace mbus
