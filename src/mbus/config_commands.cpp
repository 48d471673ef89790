/*
 * Turns the inputs of each configuration command into a complete long frame, ready to send. Digit
 * texts first pass through bcd8 or counterValue, which throw std::invalid_argument on bad text, so
 * no frame is built from it; the medium command falls back to a wildcard ID instead. The data
 * bytes then go to mbus::longFrame, which adds header, checksum and stop byte. Nothing is kept
 * between calls.
 */
#include "mbus/config_commands.h"

#include <stdexcept>

#include "mbus/frames.h"

namespace mbus::config {

namespace {

constexpr std::uint8_t kDifInt32 = 0x04;
constexpr std::uint8_t kDifBcd8 = 0x0C;
constexpr std::uint8_t kDifMaker = 0x0F;        // manufacturer-specific data follow
constexpr std::uint8_t kVifFabrication = 0x79;  // with DIF 0C: the new ID; with DIF 07: ID and medium
constexpr std::uint8_t kVifAddress = 0x7A;
constexpr std::uint8_t kVifVolumeLitre = 0x13;

[[noreturn]] void notAnInteger(std::string_view text) {
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
}

// An empty text passes, so callers must check the length as well.
bool decimalDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

common::Bytes sndUd(std::uint8_t a, const common::Bytes& data) {
    return mbus::longFrame(mbus::kSndUd, a, mbus::kCiDataSend, data);
}

}  // namespace

std::array<std::uint8_t, 4> bcd8(std::string_view digits) {
    if (digits.size() != 8 || !decimalDigits(digits)) notAnInteger(digits);
    std::array<std::uint8_t, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        // "12345678" gives 78 56 34 12: i = 0 reads position 6, i = 3 reads position 0.
        const std::size_t pos = 6 - 2 * i;  // least significant pair first
        out[i] = static_cast<std::uint8_t>(((digits[pos] - '0') << 4) | (digits[pos + 1] - '0'));
    }
    return out;
}

common::Bytes primaryAddressTelegram(std::uint8_t a, std::uint8_t newAddress) {
    return mbus::longFrame(mbus::kSndUdAddress, a, mbus::kCiDataSend, {0x01, kVifAddress, newAddress});
}

common::Bytes secondaryIdTelegram(std::uint8_t a, std::string_view id) {
    const auto b = bcd8(id);
    return mbus::longFrame(mbus::kSndUdAddress, a, mbus::kCiDataSend,
                           {kDifBcd8, kVifFabrication, b[0], b[1], b[2], b[3]});
}

common::Bytes baudTelegram(std::uint8_t a, std::uint8_t code) {
    // The code travels as the CI field with no user data, so L is 3.
    return mbus::longFrame(mbus::kSndUd, a, code);
}

common::Bytes mediumTelegram(std::uint8_t a, std::string_view id, std::uint8_t medium,
                             common::EventLog& log) {
    std::array<std::uint8_t, 4> b{0xFF, 0xFF, 0xFF, 0xFF};
    if (id != "FFFFFFFF") {
        // Tested before bcd8 is called, so a malformed ID is logged and keeps the FF bytes rather
        // than throwing.
        if (id.size() == 8 && decimalDigits(id))
            b = bcd8(id);
        else
            log.append("ID overrided with FFFFFFFF, exception...");
    }
    // DIF 07, VIF 79: ID, manufacturer, version and medium, where FF leaves a byte as it is.
    return sndUd(a, {0x07, kVifFabrication, b[0], b[1], b[2], b[3], 0xFF, 0xFF, 0xFF, medium});
}

common::Bytes unitTelegram(std::uint8_t a, std::uint8_t unit, std::uint8_t medium) {
    return sndUd(a, {kDifMaker, unit, 0x03, medium, 0x01, 0x01});
}

common::Bytes relayTelegram(std::uint8_t a, std::uint8_t unit, std::string_view value) {
    // Throws unless the value is exactly eight digits, so shorter input has to be padded first:
    // "150" as "00000150" goes out as 50 01 00 00.
    const auto b = bcd8(value);
    return sndUd(a, {kDifBcd8, unit, b[0], b[1], b[2], b[3]});
}

common::Bytes pulseWidthTelegram(std::uint8_t a, std::uint8_t width) {
    return sndUd(a, {kDifMaker, 0xFD, 0x0B, 0x04, 0x00, 0x00, 0x00, width});
}

common::Bytes counterValueTelegram(std::uint8_t a, std::uint32_t value) {
    // 1000 is 0x3E8 and goes out as E8 03 00 00.
    return sndUd(a, {kDifInt32, kVifVolumeLitre, static_cast<std::uint8_t>(value),
                     static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
                     static_cast<std::uint8_t>(value >> 24)});
}

common::Bytes counterTypeTelegram(std::uint8_t a, const std::array<std::uint8_t, 2>& type) {
    return sndUd(a, {kDifMaker, 0xFF, 0x00, 0x04, 0xFF, 0xFE, type[0], type[1]});
}

std::string padToEight(std::string_view text) {
    // The empty result means refusal; a longer text is not cut.
    if (text.empty() || text.size() > 8) return {};
    return std::string(8 - text.size(), '0') + std::string(text);
}

std::uint32_t counterValue(std::string_view text) {
    const std::string padded = padToEight(text);
    // The digits are checked before std::stoul, which stops at the first other character: "12a"
    // pads to "0000012a" and would pass as 12. The error quotes the text as typed, not the padded
    // one.
    if (padded.empty() || !decimalDigits(padded)) notAnInteger(text);
    return static_cast<std::uint32_t>(std::stoul(padded));
}

}  // namespace mbus::config
