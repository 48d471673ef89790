#include "mbus/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/bytes.h"

namespace mbus {

namespace {

// Bytes received least significant first, written most significant first without blanks.
std::string hexReversed(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve(data.size() * 2);
    for (std::size_t i = data.size(); i-- > 0;) out += common::hexByte(data[i]);
    return out;
}

std::string hexInOrder(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) out += common::hexByte(b);
    return out;
}

std::uint64_t littleEndian(std::span<const std::uint8_t> data) {
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
    return value;
}

std::optional<std::uint64_t> bcdValue(std::span<const std::uint8_t> data) {
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) {
        const unsigned high = data[i] >> 4, low = data[i] & 0x0F;
        if (high > 9 || low > 9) return std::nullopt;
        value = value * 100 + high * 10 + low;
    }
    return value;
}

// Mantissa in scientific form: up to `significant` digits, trailing zeros dropped.
std::string scientific(const std::string& digits, int exponent, std::string_view separator) {
    std::string mantissa = digits;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    std::string out(1, mantissa[0]);
    if (mantissa.size() > 1) {
        out += separator;
        out += mantissa.substr(1);
    }
    return out + "E" + std::to_string(exponent);
}

std::string real32Text(std::span<const std::uint8_t> data, const ValueFormat& format) {
    const auto bits = static_cast<std::uint32_t>(littleEndian(data));
    const unsigned exponent = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (exponent == 255) return "NaN or Infinite";
    // The implicit leading 1 is kept for exponent 0 too, as the meters' firmware is read here.
    const float magnitude = std::ldexp(1.0f, static_cast<int>(exponent) - 127) *
                            (1.0f + static_cast<float>(fraction) / 8388608.0f);
    const double scaled = static_cast<double>(magnitude) * format.multiplier;
    if (!std::isfinite(scaled)) return "Exception on float conversion";
    const std::string text = fixedText(scaled, 9, format.decimalSeparator, 5);
    return (bits & 0x80000000u) ? "-" + text : text;
}

std::string variableText(std::span<const std::uint8_t> data) {
    const std::uint8_t lvar = data[0];
    const auto rest = data.subspan(1);
    if (lvar <= 0xBF) return std::string(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (lvar <= 0xCF) return hexInOrder(rest);
    if (lvar <= 0xDF) return "-" + hexInOrder(rest);
    if (lvar <= 0xEF) return "0x" + hexInOrder(rest);
    if (lvar <= 0xFA) return "Floating point, to be defined in the future, but hex is: 0x" + hexInOrder(rest);
    return "Reserved for future use? ";
}

}  // namespace

std::string fixedText(double value, int significant, std::string_view separator, int decimals) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    const bool negative = value < 0;
    // 18 correctly rounded digits first, then half-up on the decimal digits: the result then
    // depends on the decimal value shown, not on the binary rounding of the product.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int integerDigits = std::atoi(p + 1) + 1;
    if (value == 0) integerDigits = 1;

    const int keep = std::min(significant, integerDigits + decimals);
    if (keep < 0 || value == 0) {
        digits.assign(digits.size(), '0');
    } else {
        const bool roundUp = static_cast<std::size_t>(keep) < digits.size() && digits[keep] >= '5';
        digits.resize(keep);
        if (roundUp) {
            int i = keep - 1;
            for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++integerDigits;
            }
        }
    }
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string sign = negative && !zero ? "-" : "";
    if (!zero && integerDigits > significant)
        return sign + scientific(digits.substr(0, significant), integerDigits - 1, separator);

    auto digitAt = [&](int i) {
        if (zero) return '0';
        return i >= 0 && static_cast<std::size_t>(i) < digits.size() ? digits[i] : '0';
    };
    std::string out = sign;
    if (integerDigits <= 0 || zero) {
        out += '0';
    } else {
        for (int i = 0; i < integerDigits; ++i) out += digitAt(i);
    }
    if (decimals > 0) {
        out += separator;
        const int base = zero ? 1 : integerDigits;
        for (int i = 0; i < decimals; ++i) out += digitAt(base + i);
    }
    return out;
}

std::optional<double> parseDecimal(std::string_view text, std::string_view separator) {
    std::string plain;
    for (std::size_t i = 0; i < text.size();) {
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
    if (error != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool isDateTimeVif(std::uint8_t vif) {
    return (vif & 0x7F) == 0x6C || (vif & 0x7F) == 0x6D;
}

std::string decodeDateTime(std::span<const std::uint8_t> b, std::uint8_t vif) {
    const bool typeG = (vif & 0x7F) == 0x6C;
    if (!isDateTimeVif(vif) || b.size() < (typeG ? 2u : 4u)) return std::string(kDateTimeFailure);
    // Dates are shown as transmitted: 7-bit year, no century, invalid and summer-time bits ignored.
    auto date = [](std::uint8_t low, std::uint8_t high) {
        const int day = low & 0x1F, month = high & 0x0F, year = ((high & 0xF0) >> 1) | (low >> 5);
        return std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
    };
    if (typeG) return date(b[0], b[1]);
    const int minute = b[0] & 0x3F, hour = b[1] & 0x1F;
    return std::to_string(hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute) + ", " +
           date(b[2], b[3]);
}

std::size_t variableLength(std::uint8_t lvar) {
    if (lvar <= 0xBF) return std::size_t{lvar} + 1;
    // EN 13757-3: F0..F4 carry 4 x (LVAR - 0xEC) bytes (16 to 32); reading them as LVAR - 0xF0
    // bytes would walk into the middle of the number and decode it as records.
    if (lvar >= 0xF0 && lvar <= 0xF4) return std::size_t(4 * (lvar - 0xEC)) + 1;
    if (lvar <= 0xFA) return std::size_t(lvar & 0x0F) + 1;
    return 1;
}

std::string decodeValue(const CodingRow& coding, std::span<const std::uint8_t> data,
                        const ValueFormat& format) {
    const std::size_t need =
        coding.kind == Coding::Variable && !data.empty() ? variableLength(data[0]) : coding.length;
    if (data.size() < need || (coding.kind == Coding::Variable && data.empty()))
        return std::string(coding.failure);
    data = data.first(need);
    const int digits = format.digits ? format.digits : coding.digits;
    const bool fabrication = coding.fabricationHex && format.vif == 0x78;
    switch (coding.kind) {
        case Coding::NoData:
            return "No data ";
        case Coding::Unknown:
            return "Unrecognizable DIF, not decoded ";
        case Coding::Special:
            return {};
        case Coding::Hex64:
            return "64-bit integer not supported, but hex is: 0x" + hexReversed(data);
        case Coding::Real32:
            return real32Text(data, format);
        case Coding::Variable:
            return variableText(data);
        case Coding::Unsigned:
        case Coding::Unsigned48:
        case Coding::Signed32: {
            if (fabrication) return (coding.length == 3 ? "00" : "") + hexReversed(data);
            const std::uint64_t raw = littleEndian(data);
            const double value =
                coding.kind == Coding::Signed32
                    ? static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)))
                    : static_cast<double>(raw);
            return fixedText(value * format.multiplier, digits, format.decimalSeparator);
        }
        case Coding::Bcd: {
            if (fabrication || (coding.code == 0xC && format.vif == 0x79)) return hexReversed(data);
            const auto value = bcdValue(data);
            if (!value) return std::string(coding.failure);
            return fixedText(static_cast<double>(*value) * format.multiplier, digits,
                             format.decimalSeparator);
        }
    }
    return {};
}

}  // namespace mbus
