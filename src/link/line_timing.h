#pragma once
// Time on the serial line: how long bits take at a speed, for the reply waits.
#include <cstdint>

namespace links {

// A byte on the line: start bit, eight data bits, parity and stop bit.
inline constexpr int kBitsPerByte = 11;

// Microseconds that `bits` take at `baud`, rounded up so a wait never ends a bit early. No
// speed (0 or less) counts as 2400 baud, the bus's usual speed.
constexpr std::int64_t bitTimeUs(std::int64_t bits, int baud) {
    if (baud <= 0) baud = 2400;
    return (bits * 1'000'000 + baud - 1) / baud;
}

}  // namespace links
