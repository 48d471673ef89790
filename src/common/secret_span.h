#pragma once
// Bytes of a telegram that the event log must not show (a key, a password). The builder of a
// telegram names them; the link masks them in its "Sent: " line.
#include <cstddef>

namespace common {

struct SecretSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool covers(std::size_t i) const { return i >= offset && i < offset + length; }
};

}  // namespace common
