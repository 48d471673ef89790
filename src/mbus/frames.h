#pragma once
// EN 13757-2 link-layer frames: building the short and long frames the master sends,
// checking every long frame a slave returns, and the 8-digit hex conversion the decoders use.
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "common/event_log.h"

namespace mbus {

// C fields the tool sends.
inline constexpr std::uint8_t kSndNke = 0x40;
inline constexpr std::uint8_t kReqUd2 = 0x7B;
inline constexpr std::uint8_t kReqUd2Alt = 0x5B;  // "Use 0x5B"
inline constexpr std::uint8_t kSndUd = 0x53;
inline constexpr std::uint8_t kSndUdAddress = 0x73;  // new primary address / new secondary ID

// A fields with a meaning of their own.
inline constexpr std::uint8_t kKeepAliveAddress = 0xF9;
inline constexpr std::uint8_t kSelectedAddress = 0xFD;
inline constexpr std::uint8_t kBroadcastReply = 0xFE;
inline constexpr std::uint8_t kBroadcastNoReply = 0xFF;

// CI fields the tool sends.
inline constexpr std::uint8_t kCiDataSend = 0x51;
inline constexpr std::uint8_t kCiSelect = 0x52;
inline constexpr std::uint8_t kCiBaud300 = 0xB8;
inline constexpr std::uint8_t kCiBaud2400 = 0xBB;
inline constexpr std::uint8_t kCiBaud4800 = 0xBC;

inline constexpr std::uint8_t kAck = 0xE5;
inline constexpr std::size_t kMaxUserData = 252;  // L is one byte and counts C, A and CI too

// Arithmetic sum of the bytes modulo 256.
std::uint8_t frameChecksum(const std::uint8_t* data, std::size_t size);
std::uint8_t frameChecksum(const common::Bytes& bytes);

// 10 C A CS 16.
common::Bytes shortFrame(std::uint8_t c, std::uint8_t a);
// 68 L L 68 C A CI data CS 16. Raises std::length_error for more than kMaxUserData bytes.
common::Bytes longFrame(std::uint8_t c, std::uint8_t a, std::uint8_t ci, const common::Bytes& userData = {});

inline common::Bytes sndNke(std::uint8_t a) {
    return shortFrame(kSndNke, a);
}
inline common::Bytes reqUd2(std::uint8_t a, bool use5B) {
    return shortFrame(use5B ? kReqUd2Alt : kReqUd2, a);
}

// Checksum, stop byte and length of a received long frame; each failed check logs its line,
// and all three always run. Fewer than 8 bytes is not valid and logs nothing.
bool checkLongFrame(const common::Bytes& reply, common::EventLog& log);

// The length of the slave's data frame (RSP_UD: a long frame whose C field is 08 with any of
// the ACD and DFC bits) that begins `bytes` and is whole and well formed; 0 when there is none.
// Silent, unlike checkLongFrame: it tells an answer apart from other bytes.
std::size_t leadingDataFrame(const common::Bytes& bytes);

// Eight hex digits, first most significant, as a 32-bit value that wraps to negative from 80000000.
// Raises std::invalid_argument for any other text.
std::int32_t parseHex8(std::string_view text);

}  // namespace mbus
