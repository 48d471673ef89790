#pragma once
// Turning the data bytes of one record into its value text: the data field codings of the DIF,
// the number format, dates and times.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mbus {

// Rounds to `significant` digits and prints `decimals` digits after the separator, no thousands
// separator; a value with more than `significant` integer digits comes out as "1.2345679E10".
// Ties round away from zero (on the shortest-exact 18 digits of the double).
std::string fixedText(double value, int significant, std::string_view decimalSeparator, int decimals = 3);
void appendFixed(std::string& out, double value, int significant, std::string_view decimalSeparator,
                 int decimals = 3);

// The same text for magnitude x 10^exponent, worked out on the decimal digits, so a tie such as
// 3500 x 10^-6 rounds away from zero exactly.
void appendFixed(std::string& out, std::uint64_t magnitude, bool negative, int exponent, int significant,
                 std::string_view decimalSeparator, int decimals = 3);
// That text written from `out` on, which has room for fixedTextRoom chars (the longest text of
// these digits and separator); returns the end. Every record's number is made this way.
std::size_t fixedTextRoom(int significant, std::string_view decimalSeparator);
char* writeFixed(char* out, std::uint64_t magnitude, bool negative, int exponent, int significant,
                 std::string_view decimalSeparator, int decimals = 3);

// The number of a record: an integer or BCD value as magnitude and sign, a 32-bit real as a
// double, both times 10^exponent (the VIF's scale).
struct ScaledValue {
    enum class Kind : std::uint8_t { None, Integer, Real };
    Kind kind = Kind::None;
    bool negative = false;
    std::uint64_t magnitude = 0;
    double real = 0;  // unsigned; `negative` carries the sign bit
    int exponent = 0;

    bool hasNumber() const { return kind != Kind::None; }
    double number() const;
};

// A text printed by fixedText (or any plain decimal text with that separator) read back; nullopt
// when it is not a number.
std::optional<double> parseDecimal(std::string_view text, std::string_view decimalSeparator);

inline constexpr std::string_view kDateTimeFailure = "Exception decoding DateTime";

// Type G (VIF 0x6C/0xEC, 2 bytes): "d.m.y"; type F (VIF 0x6D/0xED, 4 bytes): "h:mm, d.m.y".
// Too few bytes, or another VIF, give kDateTimeFailure.
std::string decodeDateTime(std::span<const std::uint8_t> data, std::uint8_t vif);
void appendDateTime(std::string& out, std::span<const std::uint8_t> data, std::uint8_t vif);
bool isDateTimeVif(std::uint8_t vif);

// The data field coding (DIF bits 3..0) and what it means for the value.
enum class Coding : std::uint8_t {
    NoData,      // 0x0
    Unsigned,    // 0x1, 0x2, 0x3: unsigned little-endian integer
    Signed32,    // 0x4
    Real32,      // 0x5
    Unsigned48,  // 0x6
    Hex64,       // 0x7: shown as hex only
    Unknown,     // 0x8
    Bcd,         // 0x9..0xC, 0xE
    Variable,    // 0xD: LVAR byte first
    Special,     // 0xF: idle filler or manufacturer-specific data
};

struct CodingRow {
    std::uint8_t code;
    Coding kind;
    std::uint8_t length;  // data bytes (Variable: worked out from LVAR)
    std::uint8_t digits;  // significant digits of fixedText
    bool fabricationHex;  // VIF 0x78 shows the bytes as hex digits instead of a number
    std::string_view failure;
};

inline constexpr std::string_view kIntegerFailure = "Exception ";

inline constexpr std::array<CodingRow, 16> kCodings{{
    {0x0, Coding::NoData, 0, 0, false, {}},
    {0x1, Coding::Unsigned, 1, 8, false, kIntegerFailure},
    {0x2, Coding::Unsigned, 2, 8, false, kIntegerFailure},
    {0x3, Coding::Unsigned, 3, 11, true, kIntegerFailure},
    {0x4, Coding::Signed32, 4, 13, true, kIntegerFailure},
    {0x5, Coding::Real32, 4, 9, false, "Exception on floating point value "},
    {0x6, Coding::Unsigned48, 6, 15, true, "Exception on 6-byte integer "},
    {0x7, Coding::Hex64, 8, 0, false, {}},
    {0x8, Coding::Unknown, 0, 0, false, {}},
    {0x9, Coding::Bcd, 1, 8, false, kIntegerFailure},
    {0xA, Coding::Bcd, 2, 8, false, kIntegerFailure},
    {0xB, Coding::Bcd, 3, 11, true, kIntegerFailure},
    {0xC, Coding::Bcd, 4, 13, true, kIntegerFailure},
    {0xD, Coding::Variable, 1, 0, false, {}},
    {0xE, Coding::Bcd, 6, 15, true, kIntegerFailure},
    {0xF, Coding::Special, 0, 0, false, {}},
}};

static_assert([] {
    for (std::size_t i = 0; i < kCodings.size(); ++i)
        if (kCodings[i].code != i) return false;
    return true;
}());

inline const CodingRow& codingOf(std::uint8_t dif) {
    return kCodings[dif & 0x0F];
}

// Number of data bytes of an LVAR block, its LVAR byte included.
std::size_t variableLength(std::uint8_t lvar);

struct ValueFormat {
    int exponent = 0;      // power of ten of the VIF's multiplier
    std::uint8_t vif = 0;  // exact VIF byte: 0x78/0x79 select the fabrication-number form
    int digits = 0;        // 0: the coding's own significant digits
    std::string_view decimalSeparator = ".";
    bool rawText = false;  // a variable-length text as sent; else its control characters as \xNN
};

// Value text of the data bytes of one record with the given data field coding. `data` holds
// exactly the record's data bytes (for Variable, the LVAR byte first). Conversion failures give
// the coding's failure text; Special codings give an empty text.
std::string decodeValue(const CodingRow& coding, std::span<const std::uint8_t> data,
                        const ValueFormat& format);
void appendValue(std::string& out, const CodingRow& coding, std::span<const std::uint8_t> data,
                 const ValueFormat& format);

// The number behind a value text; Kind::None where the text is not a scaled number (hex forms,
// text, failures, NaN patterns).
ScaledValue scaledValue(const CodingRow& coding, std::span<const std::uint8_t> data,
                        const ValueFormat& format);

}  // namespace mbus
