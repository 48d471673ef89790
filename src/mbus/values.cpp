/*
 * Turns record bytes into text. appendValue first has codedBytes check and cut the data, then
 * prints hex forms, variable texts and reals directly; integers and BCD go through scaledValue,
 * which yields magnitude, sign and exponent, and then through appendFixed. Finite numbers end in
 * writeDigits, which rounds on decimal characters: writeFixed feeds it the exact digits of an
 * integer, writeFixedReal 18 digits of a double. Date texts and the reading back of decimals stand
 * apart. Nothing is shared between calls, and the functions returning a string wrap their append
 * forms.
 */
#include "mbus/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/text.h"
#include "mbus/vif_tables.h"

namespace mbus {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, std::uint8_t b) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

// Bytes received least significant first, written most significant first without blanks.
void appendHexReversed(std::string& out, std::span<const std::uint8_t> data) {
    // The index is tested before it is decremented, so an empty span writes nothing and the
    // unsigned index never serves as a wrapped one. 78 56 34 12 becomes "12345678".
    for (std::size_t i = data.size(); i-- > 0;) appendHexByte(out, data[i]);
}

void appendHexInOrder(std::string& out, std::span<const std::uint8_t> data) {
    for (std::uint8_t b : data) appendHexByte(out, b);
}

// Folds from the last byte down, so the first byte ends up lowest: 34 12 gives 0x1234. More than
// eight bytes would shift the top ones out.
std::uint64_t littleEndian(std::span<const std::uint8_t> data) {
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
    return value;
}

// Each byte holds two decimal digits, the last byte the highest pair: 34 12 gives 12 * 100 + 34 =
// 1234. One nibble above 9 rejects the whole number, which scaledValue turns into Kind::None and
// appendValue into the failure text.
std::optional<std::uint64_t> bcdValue(std::span<const std::uint8_t> data) {
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) {
        const unsigned high = data[i] >> 4, low = data[i] & 0x0F;
        if (high > 9 || low > 9) return std::nullopt;
        value = value * 100 + high * 10 + low;
    }
    return value;
}

// digitsRoom reserves this many decimals and writeDigits stops at it, whatever the caller asks
// for; the two must stay in step or the text overruns its room.
constexpr int kMaxDecimals = 40;

std::size_t digitsRoom(int significant, std::string_view separator) {
    // A sign, `significant` digits (else the shorter scientific form), the separator, the decimals.
    return 1 + static_cast<std::size_t>(std::max(significant, 1)) + separator.size() + kMaxDecimals;
}

// The one place the fixed and scientific texts are made. `d` holds `n` significant digits with
// one free char before it (a carry may add a leading 1); the value is 0.d x 10^integerDigits.
// Writes at most digitsRoom(significant, separator) chars from `out` on; returns the end.
char* writeDigits(char* out, char* d, int n, int integerDigits, bool negative, bool zero, int significant,
                  std::string_view separator, int decimals) {
    // How many leading digits survive, limited by the significant digits or the decimals. 123.4567
    // has integerDigits 3; with 8 digits and 3 decimals keep is 6, the 7 behind it rounds up and
    // the text is "123.457". A negative keep means the value is below a tenth of the last decimal
    // place, so it is zero; keep 0 can still round up, as 0.0007 does to "0.001".
    const int keep = std::min(significant, integerDigits + decimals);
    if (keep < 0 || zero) {
        zero = true;
    } else {
        const bool roundUp = keep < n && d[keep] >= '5';
        n = std::min(n, keep);
        // The carry runs left over nines. If all kept digits were nines, it takes the free char
        // before d: 9.9996 at 3 decimals turns 9999 into 10000 with integerDigits 2, hence
        // "10.000".
        if (roundUp) {
            int i = keep - 1;
            for (; i >= 0 && d[i] == '9'; --i) d[i] = '0';
            if (i >= 0) {
                ++d[i];
            } else {
                *--d = '1';
                ++n;
                ++integerDigits;
            }
        }
        // Checked again after rounding, so that -0.0004 at 3 decimals prints "0.000" without a
        // minus sign.
        zero = std::all_of(d, d + n, [](char c) { return c == '0'; });
    }
    if (negative && !zero) *out++ = '-';
    // Must follow the rounding, as a carry can add an integer digit: 99999999.6 at 8 digits
    // becomes 100000000, nine digits, and prints as "1E8".
    if (!zero && integerDigits > significant) {
        // Mantissa in scientific form: up to `significant` digits, trailing zeros dropped.
        int length = std::min(n, significant);
        while (length > 1 && d[length - 1] == '0') --length;
        *out++ = d[0];
        if (length > 1) {
            out = std::copy(separator.begin(), separator.end(), out);
            out = std::copy(d + 1, d + length, out);
        }
        *out++ = 'E';
        return std::to_chars(out, out + 12, integerDigits - 1).ptr;
    }
    // Digits one by one: a number has a handful, fewer than a copy call costs.
    if (zero) n = 0;
    // Positions outside the digits read as '0', which supplies both the zeros after a small
    // value's separator and the trailing ones. For 0.0012, d is "12" and integerDigits -2, so
    // three decimals read positions -2, -1 and 0: "001".
    auto digitAt = [&](int i) { return i < 0 || i >= n ? '0' : d[i]; };
    if (integerDigits <= 0 || zero) {
        *out++ = '0';
    } else {
        for (int i = 0; i < integerDigits; ++i) *out++ = digitAt(i);
    }
    if (decimals > 0) {
        if (separator.size() == 1)
            *out++ = separator[0];
        else
            out = std::copy(separator.begin(), separator.end(), out);
        const int base = zero ? 1 : integerDigits;
        const int end = base + std::min(decimals, kMaxDecimals);
        for (int i = base; i < end; ++i) *out++ = digitAt(i);
    }
    return out;
}

// Appends what `write` writes into `room` chars: through a buffer on the stack when it fits, so
// the string grows once by the text's real length.
template <typename Write>
void appendWritten(std::string& out, std::size_t room, Write write) {
    // Eight digits and a one-char separator need 1 + 8 + 1 + 40 = 50 chars, so ordinary formats
    // stay on the stack; the path below serves long separators or digit counts.
    char buffer[128];
    if (room <= sizeof buffer) {
        out.append(buffer, write(buffer));
        return;
    }
    const std::size_t at = out.size();
    // Grow first and take the pointer afterwards, as the resize may move the string's buffer; the
    // second resize then cuts it to what was written.
    out.resize(at + room);
    out.resize(static_cast<std::size_t>(write(out.data() + at) - out.data()));
}

char* writeFixedReal(char* out, double value, int significant, std::string_view separator, int decimals) {
    if (std::isnan(value)) return std::copy_n("NAN", 3, out);
    if (std::isinf(value)) return value < 0 ? std::copy_n("-INF", 4, out) : std::copy_n("INF", 3, out);
    // 18 correctly rounded digits first, then half-up on the decimal digits: the result then
    // depends on the decimal value shown, not on the binary rounding of the product.
    char buffer[40];
    // 17 decimals after the leading digit make 18 digits. The sign is dropped here and handed to
    // writeDigits separately.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 17)
            .ptr;
    char digits[24];
    int n = 0;
    const char* p = buffer;
    // Stored from index 1 on, leaving digits[0] free for the carry in writeDigits.
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[1 + n++] = *p;
    int exponent = 0;
    if (p < end) {
        ++p;
        // std::from_chars does not accept a leading plus sign, which the scientific form writes
        // for exponents from 0 up.
        if (p < end && *p == '+') ++p;
        std::from_chars(p, end, exponent);
    }
    const bool zero = value == 0;
    // Scientific form has one digit before the point and writeDigits expects none, hence the extra
    // 1: 1.5e+02 is 0.15 x 10^3.
    return writeDigits(out, digits + 1, n, zero ? 1 : exponent + 1, value < 0, zero, significant, separator,
                       decimals);
}

double powerOfTen(int exponent) {
    if (exponent >= vif::kMinExponent && exponent <= vif::kMaxExponent)
        return vif::kPowersOfTen[exponent - vif::kMinExponent];
    return std::pow(10.0, exponent);
}

// Ignores the sign bit, which the callers handle. 0x41200000 has exponent 130 and fraction
// 0x200000, giving 2^3 * 1.25 = 10. All-zero bits give about 5.9E-39, which prints as zero at
// ordinary scales.
float real32Magnitude(std::uint32_t bits) {
    const unsigned exponent = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    // The implicit leading 1 is kept for exponent 0 too, as the meters' firmware is read here.
    return std::ldexp(1.0f, static_cast<int>(exponent) - 127) *
           (1.0f + static_cast<float>(fraction) / 8388608.0f);
}

void appendReal32(std::string& out, std::span<const std::uint8_t> data, const ValueFormat& format) {
    const auto bits = static_cast<std::uint32_t>(littleEndian(data));
    // Exponent 255 is the IEEE 754 pattern for infinities and NaNs; scaledValue makes the same
    // test, so such a record has no number either.
    if (((bits >> 23) & 0xFF) == 255) {
        out += "NaN or Infinite";
        return;
    }
    const double scaled = static_cast<double>(real32Magnitude(bits)) * powerOfTen(format.exponent);
    if (!std::isfinite(scaled)) {
        out += "Exception on float conversion";
        return;
    }
    if (bits & 0x80000000u) out += '-';
    // Reals use a fixed nine digits and five decimals; the digits of the format and the coding do
    // not apply to them.
    appendFixed(out, scaled, 9, format.decimalSeparator, 5);
}

// Reads data[0] unchecked, relying on codedBytes to refuse an empty span. The limits rise, so each
// branch starts where the previous one ended. C2 12 34 shows "1234" and D2 12 34 shows "-1234",
// the bytes in the order received.
void appendVariable(std::string& out, std::span<const std::uint8_t> data, bool rawText) {
    const std::uint8_t lvar = data[0];
    const auto rest = data.subspan(1);
    if (lvar <= 0xBF) {
        // The meter's text: a control character in a table cell (a line break) would forge rows of
        // the exported table, so each shows as \xNN.
        const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
        if (rawText)
            out += text;
        else
            common::appendEscapedControls(out, text);
    } else if (lvar <= 0xCF) {
        appendHexInOrder(out, rest);
    } else if (lvar <= 0xDF) {
        out += '-';
        appendHexInOrder(out, rest);
    } else if (lvar <= 0xEF) {
        out += "0x";
        appendHexInOrder(out, rest);
    } else if (lvar <= 0xFA) {
        out += "Floating point, to be defined in the future, but hex is: 0x";
        appendHexInOrder(out, rest);
    } else {
        out += "Reserved for future use? ";
    }
}

// The record's data bytes when they are enough for the coding, else nothing.
std::optional<std::span<const std::uint8_t>> codedBytes(const CodingRow& coding,
                                                        std::span<const std::uint8_t> data) {
    // The length comes from the LVAR byte here, so emptiness has to be tested before that byte is
    // read. Surplus bytes are cut off for either kind of coding.
    if (coding.kind == Coding::Variable) {
        if (data.empty() || data.size() < variableLength(data[0])) return std::nullopt;
        return data.first(variableLength(data[0]));
    }
    if (data.size() < coding.length) return std::nullopt;
    return data.first(coding.length);
}

// Asked by both appendValue and scaledValue, so a value shown as hex digits never also yields a
// number. The whole VIF byte is compared: 0xF8 does not match 0x78.
bool fabricationForm(const CodingRow& coding, const ValueFormat& format) {
    return (coding.fabricationHex && format.vif == 0x78) || (coding.code == 0xC && format.vif == 0x79);
}

}  // namespace

// Gives 0 for Kind::None, so ask hasNumber first to tell it from a real zero. Magnitudes above
// 2^53 may lose their lowest digits in the double.
double ScaledValue::number() const {
    const double base = kind == Kind::Real ? real : static_cast<double>(magnitude);
    const double value = base * powerOfTen(exponent);
    return negative ? -value : value;
}

void appendFixed(std::string& out, double value, int significant, std::string_view separator, int decimals) {
    appendWritten(out, digitsRoom(significant, separator),
                  [&](char* at) { return writeFixedReal(at, value, significant, separator, decimals); });
}

std::string fixedText(double value, int significant, std::string_view separator, int decimals) {
    std::string out;
    appendFixed(out, value, significant, separator, decimals);
    return out;
}

std::size_t fixedTextRoom(int significant, std::string_view separator) {
    return digitsRoom(significant, separator);
}

char* writeFixed(char* out, std::uint64_t magnitude, bool negative, int exponent, int significant,
                 std::string_view separator, int decimals) {
    char digits[24];
    const int n =
        static_cast<int>(std::to_chars(digits + 1, digits + sizeof digits, magnitude).ptr - digits - 1);
    const bool zero = magnitude == 0;
    const int integerDigits = zero ? 1 : n + exponent;
    // Has to match the keep computed in writeDigits, or ties would be looked for at the wrong
    // digit. For 3500 x 10^-6 at 3 decimals, integerDigits is 4 - 6 = -2 and keep is 1: the 5
    // after the kept 3 has only zeros behind it, so it is a tie.
    const int keep = std::min(significant, integerDigits + decimals);
    if (!zero && keep >= 0 && keep < n && digits[1 + keep] == '5' &&
        std::all_of(digits + 2 + keep, digits + 1 + n, [](char c) { return c == '0'; })) {
        // An exact tie. The texts have always come from the double product, which falls on
        // either side of a tie, and stored readings and exports rely on them: keep its result.
        const double value = static_cast<double>(magnitude) * powerOfTen(exponent);
        return writeFixedReal(out, negative ? -value : value, significant, separator, decimals);
    }
    return writeDigits(out, digits + 1, n, integerDigits, negative, zero, significant, separator, decimals);
}

void appendFixed(std::string& out, std::uint64_t magnitude, bool negative, int exponent, int significant,
                 std::string_view separator, int decimals) {
    appendWritten(out, digitsRoom(significant, separator), [&](char* at) {
        return writeFixed(at, magnitude, negative, exponent, significant, separator, decimals);
    });
}

std::optional<double> parseDecimal(std::string_view text, std::string_view separator) {
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
        // An empty separator would match at every position without advancing i, so it is ruled out
        // first.
        if (!separator.empty() && text.substr(i, separator.size()) == separator) {
            plain += '.';
            i += separator.size();
        } else {
            plain += text[i++];
        }
    }
    if (plain.empty()) return std::nullopt;
    double value = 0;
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    if (*first == '+') ++first;
    auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be consumed, which rejects a trailing unit or a second separator. "INF"
    // and "NAN", which writeFixedReal can print, do parse and are turned away by the finite test.
    if (error != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool isDateTimeVif(std::uint8_t vif) {
    return (vif & 0x7F) == 0x6C || (vif & 0x7F) == 0x6D;
}

void appendDateTime(std::string& out, std::span<const std::uint8_t> b, std::uint8_t vif) {
    const bool typeG = (vif & 0x7F) == 0x6C;
    if (!isDateTimeVif(vif) || b.size() < (typeG ? 2u : 4u)) {
        out += kDateTimeFailure;
        return;
    }
    // Dates are shown as transmitted: 7-bit year, no century, invalid and summer-time bits ignored.
    char text[24];
    // The longest text the masks allow is "31:63, 31.15.127", 16 chars, so the buffer holds
    // impossible dates too.
    char* p = text;
    auto number = [&p](int n) {
        if (n >= 100) *p++ = static_cast<char>('0' + n / 100);
        if (n >= 10) *p++ = static_cast<char>('0' + n / 10 % 10);
        *p++ = static_cast<char>('0' + n % 10);
    };
    auto date = [&](std::uint8_t low, std::uint8_t high) {
        number(low & 0x1F);
        *p++ = '.';
        number(high & 0x0F);
        *p++ = '.';
        // The year's upper four bits sit in the high byte and its lower three in the low byte. EF
        // 26 gives day 15, month 6 and year 16 | 7 = 23, so "15.6.23".
        number(((high & 0xF0) >> 1) | (low >> 5));
    };
    if (typeG) {
        date(b[0], b[1]);
    } else {
        const int minute = b[0] & 0x3F;
        number(b[1] & 0x1F);
        *p++ = ':';
        // Only minutes are padded, as number writes no leading zeros: "7:05".
        if (minute < 10) *p++ = '0';
        number(minute);
        *p++ = ',';
        *p++ = ' ';
        date(b[2], b[3]);
    }
    out.append(text, p);
}

std::string decodeDateTime(std::span<const std::uint8_t> b, std::uint8_t vif) {
    std::string out;
    appendDateTime(out, b, vif);
    return out;
}

std::size_t variableLength(std::uint8_t lvar) {
    if (lvar <= 0xBF) return std::size_t{lvar} + 1;
    // EN 13757-3: F0..F4 carry 4 x (LVAR - 0xEC) bytes (16 to 32); reading them as LVAR - 0xF0
    // bytes would walk into the middle of the number and decode it as records.
    if (lvar >= 0xF0 && lvar <= 0xF4) return std::size_t(4 * (lvar - 0xEC)) + 1;
    // The low nibble counts the bytes, so C3 gives 3 + 1 = 4. F0 to F4 must be handled before this
    // line, which would give F0 a length of 1 instead of 17.
    if (lvar <= 0xFA) return std::size_t(lvar & 0x0F) + 1;
    return 1;
}

// Returns Kind::None for short data, fabrication numbers, bad BCD digits, exponent-255 reals and
// codings without a number. Callers must test hasNumber, since the exponent may be set even then.
ScaledValue scaledValue(const CodingRow& coding, std::span<const std::uint8_t> data,
                        const ValueFormat& format) {
    ScaledValue v;
    const auto bytes = codedBytes(coding, data);
    if (!bytes || fabricationForm(coding, format)) return v;
    v.exponent = format.exponent;
    switch (coding.kind) {
        case Coding::Unsigned:
        case Coding::Unsigned48:
            v.kind = ScaledValue::Kind::Integer;
            v.magnitude = littleEndian(*bytes);
            break;
        case Coding::Signed32: {
            const auto raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(littleEndian(*bytes)));
            v.kind = ScaledValue::Kind::Integer;
            v.negative = raw < 0;
            // Widened to 64 bits before negating, because -2147483648 has no positive counterpart
            // in 32 bits.
            v.magnitude = raw < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{raw})
                                  : static_cast<std::uint64_t>(raw);
            break;
        }
        case Coding::Bcd:
            if (const auto value = bcdValue(*bytes)) {
                v.kind = ScaledValue::Kind::Integer;
                v.magnitude = *value;
            }
            break;
        case Coding::Real32: {
            const auto bits = static_cast<std::uint32_t>(littleEndian(*bytes));
            if (((bits >> 23) & 0xFF) == 255) break;
            v.kind = ScaledValue::Kind::Real;
            v.real = static_cast<double>(real32Magnitude(bits));
            v.negative = (bits & 0x80000000u) != 0;
            break;
        }
        default:
            break;
    }
    return v;
}

void appendValue(std::string& out, const CodingRow& coding, std::span<const std::uint8_t> data,
                 const ValueFormat& format) {
    const auto bytes = codedBytes(coding, data);
    // Codings of length 0 in kCodings pass this check even without data and get their own texts
    // below.
    if (!bytes) {
        out += coding.failure;
        return;
    }
    const int digits = format.digits ? format.digits : coding.digits;
    switch (coding.kind) {
        case Coding::NoData:
            out += "No data ";
            return;
        case Coding::Unknown:
            out += "Unrecognizable DIF, not decoded ";
            return;
        case Coding::Special:
            return;
        case Coding::Hex64:
            out += "64-bit integer not supported, but hex is: 0x";
            appendHexReversed(out, *bytes);
            return;
        case Coding::Real32:
            appendReal32(out, *bytes, format);
            return;
        case Coding::Variable:
            appendVariable(out, *bytes, format.rawText);
            return;
        case Coding::Unsigned:
        case Coding::Unsigned48:
        case Coding::Signed32:
        case Coding::Bcd:
            break;
    }
    if (fabricationForm(coding, format)) {
        // Pads a three-byte binary number to eight hex digits: 56 34 12 shows as "00123456", while
        // three BCD bytes stay at six digits.
        if (coding.kind != Coding::Bcd && coding.length == 3) out += "00";
        appendHexReversed(out, *bytes);
        return;
    }
    const ScaledValue v = scaledValue(coding, *bytes, format);
    // Length and fabrication form are settled by now, so what still fails here is a BCD value with
    // a nibble above 9.
    if (!v.hasNumber()) {
        out += coding.failure;
        return;
    }
    appendFixed(out, v.magnitude, v.negative, v.exponent, digits, format.decimalSeparator);
}

std::string decodeValue(const CodingRow& coding, std::span<const std::uint8_t> data,
                        const ValueFormat& format) {
    std::string out;
    appendValue(out, coding, data, format);
    return out;
}

}  // namespace mbus
