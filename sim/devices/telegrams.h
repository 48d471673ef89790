#pragma once
// Frames as a slave sees and builds them. Written apart from the program's own frame code on
// purpose, so a fault there cannot hide itself in the simulator.
#include <array>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"

namespace sim {

inline constexpr std::uint8_t kAck = 0xE5;

std::uint8_t sum8(const std::uint8_t* data, std::size_t size);
// 10 C A CS 16.
common::Bytes shortFrame(std::uint8_t c, std::uint8_t a);
// 68 L L 68 C A CI data CS 16; raises std::length_error beyond 252 data bytes.
common::Bytes longFrame(std::uint8_t c, std::uint8_t a, std::uint8_t ci, const common::Bytes& data = {});
// A short or long frame whose structure, checksum and stop byte are right.
bool isValidFrame(const common::Bytes& frame);

// Three letters "ABC" as the two-byte code of the fixed header; raises std::invalid_argument.
std::uint16_t manufacturerCode(std::string_view letters);
// Eight hex digits "12345678" as four bytes, least significant first (78 56 34 12);
// an 'F' gives the nibble F. Raises std::invalid_argument for anything else.
std::array<std::uint8_t, 4> bcdId(std::string_view id);

// A single RSP_UD telegram (C 08, CI 72) with the 12-byte fixed header and the given records.
common::Bytes rspUd(std::uint8_t primary, std::string_view id, std::string_view manufacturer,
                    std::uint8_t version, std::uint8_t medium, std::uint8_t access, std::uint8_t status,
                    const common::Bytes& records);

// Selection by secondary address (SND_UD to FD, CI 52); FF bytes are wildcards.
common::Bytes selectionFrame(std::string_view idMask, std::uint16_t manufacturer = 0xFFFF,
                             std::uint8_t version = 0xFF, std::uint8_t medium = 0xFF);

}  // namespace sim
