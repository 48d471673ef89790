#pragma once
// The fixed 300-byte packet both gateway links wrap telegrams in, and the gateway's network number.
#include <array>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"

namespace links {

using NetworkNumber = std::array<std::uint8_t, 4>;

inline constexpr std::uint8_t kBodyTelegram = 0xA8;  // telegrams built by the program
inline constexpr std::uint8_t kBodyRequest = 0xA1;   // requests and gateway commands
inline constexpr std::size_t kPacketSize = 300;

// The 300-byte packet, or empty when the telegram does not fit.
common::Bytes wrapPacket(const common::Bytes& telegram, std::uint8_t body, int packetCounter,
                         const NetworkNumber& network);

// "a.b.c.d" with four numbers 0..255; false leaves the number as it was.
bool parseNetworkNumber(std::string_view text, NetworkNumber& network);

}  // namespace links
