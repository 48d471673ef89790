#pragma once
// Commands of the Tovik receivers that carry secrets.
#include "common/bytes.h"
#include "common/secret_span.h"

namespace mbus::tovik {

// The receiver's key command: 68 1B 1B 68 53 A 51 0F FF 0A 14, the meter ID, then 16 key bytes.
// Its key bytes are secret; any other telegram has none.
common::SecretSpan secretOf(const common::Bytes& telegram);

}  // namespace mbus::tovik
