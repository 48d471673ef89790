/*
 * Stateless text helpers: comparison without case, trimming, integer parsing and the search for
 * control characters. toIntDef and toInt both rest on parseInt and differ only in what bad text
 * leads to, a default or an exception. hasControlCharacters and appendEscapedControls step through
 * a text by the lengths characterAt returns, so the check and the escaping agree on what a control
 * character is. Letter case and blanks follow the C locale, through the cctype functions.
 */
#include "common/text.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "common/bytes.h"

namespace common {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<long long> parseInt(std::string_view text) {
    std::string s = trim(text);
    std::size_t i = 0;
    bool negative = false;
    // One sign at most, and it must touch what follows: "-$1F" gives -31, while "- 5" and "--5"
    // end as nullopt because a blank or a second sign is no digit.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A blank text, a lone sign, "$" or "0x" has no digit left at this point, so none of them
    // passes as 0.
    if (i >= s.size()) return std::nullopt;
    unsigned long long value = 0;
    // The magnitude may go up to LLONG_MAX whatever the sign, so the negation at the end cannot
    // overflow; the one value more that a negative long long could hold is refused.
    constexpr unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    for (; i < s.size(); ++i) {
        // hexDigit accepts letters in either base, so the test against base is what refuses "1A"
        // while "$1A" gives 26.
        const int digit = hexDigit(s[i]);
        if (digit < 0 || digit >= base) return std::nullopt;
        // Checked before the multiply: a wrapped product could land back inside the range.
        if (value > (limit - static_cast<unsigned long long>(digit)) / static_cast<unsigned>(base))
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    long long v = static_cast<long long>(value);
    return negative ? -v : v;
}

long long toIntDef(std::string_view s, long long def) { return parseInt(s).value_or(def); }

long long toInt(std::string_view s) {
    auto v = parseInt(s);
    if (!v) throw std::invalid_argument("'" + std::string(s) + "' is not a valid integer value");
    return *v;
}

namespace {

bool continuation(std::string_view text, std::size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
    if (at >= text.size()) return false;
    const auto b = static_cast<unsigned char>(text[at]);
    return b >= low && b <= high;
}

// Bytes of the well-formed UTF-8 sequence at text[at] (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b >= 0xC2 && b <= 0xDF) return continuation(text, at + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // Only the second byte has a narrowed range: ED A0 80 would encode the surrogate U+D800,
        // but A0 is above 9F, so the result is 0.
        const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = b == 0xED ? 0x9F : 0xBF;
        return continuation(text, at + 1, low, high) && continuation(text, at + 2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        return continuation(text, at + 1, low, high) && continuation(text, at + 2) && continuation(text, at + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

}  // namespace

// The index must lie inside the text. The length is at least 1 even for malformed bytes, so a loop
// that adds it comes to an end.
TextCharacter characterAt(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) return {1, b < 0x20 || b == 0x7F};
    if (const std::size_t n = utf8Length(text, at))
        return {n, b == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F};
    return {1, b <= 0x9F};
}

bool hasControlCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const TextCharacter c = characterAt(text, i);
        if (c.control) return true;
        i += c.length;
    }
    return false;
}

void appendEscapedControls(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size();) {
        const TextCharacter c = characterAt(text, i);
        // A backslash already in the text is copied as it is, so a literal \x1B and an escaped
        // control byte look the same in the output.
        if (!c.control) {
            out.append(text.substr(i, c.length));
        } else {
            for (std::size_t k = 0; k < c.length; ++k) {
                const auto b = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            }
        }
        i += c.length;
    }
}

}  // namespace common
