/*
 * Formats a telegram as hex, first testing whether it has the shape of a key command, in which
 * case the key bytes are replaced while everything around them stays readable.
 */
#include "sim/devices/telegram_log.h"

#include <array>

namespace sim {

namespace {

constexpr std::array<std::uint8_t, 11> kKeyCommand{0x68, 0x1B, 0x1B, 0x68, 0x53, 0x00,
                                                   0x51, 0x0F, 0xFF, 0x0A, 0x14};
constexpr std::size_t kAddressByte = 5;  // any primary address
// Four ID bytes follow the 11 command bytes, so the key fills indexes 15 to 30 and a match needs
// at least 31 bytes.
constexpr std::size_t kKeyOffset = kKeyCommand.size() + 4;
constexpr std::size_t kKeyLength = 16;

bool isKeyCommand(const common::Bytes& t) {
    if (t.size() < kKeyOffset + kKeyLength) return false;
    for (std::size_t i = 0; i < kKeyCommand.size(); ++i)
        if (i != kAddressByte && t[i] != kKeyCommand[i]) return false;
    return true;
}

}  // namespace

std::string maskedHexLine(const common::Bytes& telegram) {
    if (!isKeyCommand(telegram)) return common::hexLine(telegram);
    std::string line;
    for (std::size_t i = 0; i < telegram.size(); ++i) {
        const bool key = i >= kKeyOffset && i < kKeyOffset + kKeyLength;
        line += key ? std::string("**") : common::hexByte(telegram[i]);
        line += ' ';
    }
    return line;
}

}  // namespace sim
