#pragma once
// Telegrams as the simulator logs them: hex bytes, with the AES key of a receiver's key command
// (68 1B 1B 68 53 A 51 0F FF 0A 14, the meter ID, then 16 key bytes) shown as "**", as the
// program's own event log does, so a log never holds a key in clear.
#include <string>

#include "common/bytes.h"

namespace sim {

std::string maskedHexLine(const common::Bytes& telegram);

}  // namespace sim
