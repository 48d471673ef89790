#pragma once
// Telegrams of the Tovik receiver that carry secrets.
#include "common/bytes.h"
#include "common/secret_span.h"

namespace mbus::tovik {

// The receiver's key command: 68 1B 1B 68 53 A 51 0F FF 0A 14, the meter ID, 16 key bytes, CS, 16.
inline constexpr std::size_t kKeyCommandKeyOffset = 15;
// Its answer to a key read (0x8A): an RSP_UD with 0F FF 8A 10 after the fixed header, then the
// 16 key bytes, CS, 16; 41 bytes in all.
inline constexpr std::size_t kKeyReplyKeyOffset = 23;
inline constexpr std::size_t kKeyReplySize = 41;
inline constexpr std::size_t kKeyLength = 16;

// The key bytes of a key command, or of a key reply anywhere in `bytes` (a reply may follow an
// acknowledgement or stray bytes), with the checksum after them: the checksum and the rest of the
// frame would give one byte of the key away. Any other telegram has none.
common::SecretSpan secretOf(const common::Bytes& bytes);

}  // namespace mbus::tovik
