#pragma once
// Selection of a meter by its secondary address (SND_UD to A = FD, CI 52): by a mask of the
// wildcard search or by a typed ID. The selected meter's new primary address is
// config::primaryAddressTelegram sent to FD.
#include <array>
#include <string>

#include "common/bytes.h"

namespace mbus {

// Eight digit positions, index 1 (least significant) to 8; 15 is the wildcard.
using SearchDigits = std::array<int, 9>;
inline constexpr int kWildcard = 15;

// The selection telegram for a mask: 68 0B 0B 68 53 FD 52 ID(4, LSB first) FF FF FF FF CS 16.
common::Bytes selectionTelegram(const SearchDigits& digits);
// The same for a typed ID of eight decimal digits; empty for any other text.
common::Bytes selectionById(const std::string& id);

}  // namespace mbus
