#pragma once
// The 300-byte packet as a LUMO-2 / PADO-1A gateway sees it. Written apart from the program's own
// packet code on purpose, so a fault there cannot hide itself in the simulator.
//
// From the master: 01, network number (4), 00, counter (2), 00, 01, header sum of bytes 0..9, 04,
// then the body: kind (A8 or A1), n + 2, 10 or 00, 00, n telegram bytes, sum of the body from its
// second byte, AA; 00 up to byte 297, the sum of bytes 0..297, 04.
//
// To the master: 01, network number (4), counter echo at 6..7, header sum of bytes 0..18 at 19,
// kind at 21 (A5: status only), length byte b = n + 4 (mod 256) at 22; a status-only packet has
// result code, error flags 2 and error flags 1 at 24..26; a data packet has its telegram from 25
// and then, right after the telegram's place for a length of b, result and flags at n + 32..34.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "common/bytes.h"

namespace sim::gateway {

inline constexpr std::size_t kPacketSize = 300;
inline constexpr std::size_t kMaxTelegram = 263;  // whose status still fits before the packet sum
inline constexpr std::uint8_t kStatusOnly = 0xA5;

using NetworkNumber = std::array<std::uint8_t, 4>;

// Error flags 1 and 2 of a gateway's status.
namespace flags1 {
inline constexpr std::uint8_t kHeaderChecksum = 0x01, kTelegramChecksum = 0x02, kLength = 0x04,
                              kStartCharacter = 0x08, kDenied = 0x10, kUnknownTelegram = 0x20,
                              kStartStop = 0x40, kNetworkNumber = 0x80;
}
namespace flags2 {
inline constexpr std::uint8_t kTimeout = 0x02, kBadCommand = 0x40, kGeneral = 0x80;
}

struct Status {
    std::uint8_t result = 0;
    std::uint8_t flags1 = 0;
    std::uint8_t flags2 = 0;
};

struct MasterPacket {
    NetworkNumber network{};
    std::uint16_t counter = 0;
    std::uint8_t kind = 0;
    common::Bytes telegram;
};

// What is wrong with a packet from the master, as the gateway would report it.
struct PacketFault {
    std::string text;
    Status status;
};

std::uint8_t sum(const common::Bytes& bytes, std::size_t from, std::size_t to);  // bytes from..to-1
// Checks the start and stop bytes, the three sums and the body layout of a 300-byte packet.
std::variant<MasterPacket, PacketFault> parseMasterPacket(const common::Bytes& packet);
// A packet from the master (for the tests' own use): kind A8 or A1.
common::Bytes masterPacket(const NetworkNumber& network, std::uint16_t counter, std::uint8_t kind,
                           const common::Bytes& telegram);

// Raises std::length_error for a telegram above kMaxTelegram bytes.
common::Bytes dataPacket(const NetworkNumber& network, std::uint16_t counter, std::uint8_t kind,
                         const common::Bytes& telegram, Status status = {});
common::Bytes statusPacket(const NetworkNumber& network, std::uint16_t counter, Status status);

}  // namespace sim::gateway
