#include "common/bytes.h"

namespace common {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

std::string hexByte(std::uint8_t b) { return {kDigits[b >> 4], kDigits[b & 0x0F]}; }

std::string hexLine(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
        out += ' ';
    }
    return out;
}

std::string hexLine(const Bytes& bytes) { return hexLine(bytes.data(), bytes.size()); }

std::string telegramLine(std::string_view prefix, const std::uint8_t* data, std::size_t size,
                         const SecretSpan& secret) {
    const std::size_t shown = size < kLoggedTelegramBytes ? size : kLoggedTelegramBytes;
    std::string out;
    out.reserve(prefix.size() + shown * 3 + 24);
    out += prefix;
    for (std::size_t i = 0; i < shown; ++i) {
        if (secret.covers(i)) {
            out += "**";
        } else {
            out += kDigits[data[i] >> 4];
            out += kDigits[data[i] & 0x0F];
        }
        out += ' ';
    }
    if (shown < size) out += "... (" + std::to_string(size) + " bytes)";
    return out;
}

std::string hexLine(const Bytes& bytes, const SecretSpan& secret) {
    if (secret.length == 0) return hexLine(bytes);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (secret.covers(i)) {
            out += "**";
        } else {
            out += kDigits[bytes[i] >> 4];
            out += kDigits[bytes[i] & 0x0F];
        }
        out += ' ';
    }
    return out;
}

}  // namespace common
