/*
 * Turns a line of hex text into bytes by holding the first digit of a pair until the second
 * arrives. Blanks may stand between bytes but not inside one, and the first fault ends the parse
 * with its reason in error.
 */
#include "tools/decode/hex_line.h"

namespace tools {

std::optional<common::Bytes> parseHexLine(const std::string& line, std::string& error) {
    common::Bytes bytes;
    // -1 means no digit is held; 0 cannot serve, being a valid digit.
    int pending = -1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Unsigned, so a byte above 127 is reported by its positive code.
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || c == '\t' || c == '\r') {
            if (pending >= 0) {
                error = "Bad hex telegram: odd digit before column " + std::to_string(i + 1);
                return std::nullopt;
            }
            continue;
        }
        const int digit = common::hexDigit(static_cast<char>(c));
        if (digit < 0) {
            error = "Bad hex telegram: character " + std::to_string(c) + " at column " +
                    std::to_string(i + 1) + " is not a hex digit";
            return std::nullopt;
        }
        if (pending < 0) {
            pending = digit;
        } else {
            // For "68" the held 6 gives 6 * 16 + 8 = 104.
            bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) {
        error = "Bad hex telegram: odd number of hex digits";
        return std::nullopt;
    }
    // A line without digits gives an empty result, not an error.
    return bytes;
}

}  // namespace tools
