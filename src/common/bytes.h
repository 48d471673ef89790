#pragma once
// Byte strings and the one hex formatter every log line uses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret_span.h"

namespace common {

using Bytes = std::vector<std::uint8_t>;

// "10 7B FE 79 16 ": two upper-case digits and one blank per byte.
std::string hexLine(const Bytes& bytes);
std::string hexLine(const std::uint8_t* data, std::size_t size);
// The same text written in place: 3 x size chars from `out` on; returns the end.
char* writeHexLine(char* out, const std::uint8_t* data, std::size_t size);
// A telegram shown in one line of the event log ("Packet: ", "Respond: ", "Sent: "): the prefix,
// then its bytes as hexLine writes them, at most the first kLoggedTelegramBytes of them followed by
// "... (N bytes)"; the bytes of `secret` show as "**". A peer's flood then costs a bounded line.
inline constexpr std::size_t kLoggedTelegramBytes = 512;
std::string telegramLine(std::string_view prefix, const std::uint8_t* data, std::size_t size,
                         const SecretSpan& secret = {});
inline std::string telegramLine(std::string_view prefix, const Bytes& bytes, const SecretSpan& secret = {}) {
    return telegramLine(prefix, bytes.data(), bytes.size(), secret);
}
// The same with the secret bytes shown as "**" (a key in a command or in a reply).
std::string hexLine(const Bytes& bytes, const SecretSpan& secret);
// Two upper-case digits, no blank.
std::string hexByte(std::uint8_t b);
// The value of one hex digit (either case), or -1.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string toText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace common
