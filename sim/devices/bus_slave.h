#pragma once
// What the bus needs from a slave: its line speed and its answer to one telegram.
#include <optional>

#include "common/bytes.h"

namespace sim {

struct SlaveAnswer {
    common::Bytes bytes;
    int extraDelayMs = 0;  // on top of the normal turnaround
    // A reply that stops after this many bytes for pauseMs and then goes on (a split reply).
    std::size_t pauseAfter = 0;
    int pauseMs = 0;
};

class BusSlave {
public:
    virtual ~BusSlave() = default;
    // The slave's UART speed; telegrams sent at any other speed never reach onTelegram.
    virtual int baud() const = 0;
    // A complete, well-formed telegram from the master (checksum and stop byte are right).
    virtual std::optional<SlaveAnswer> onTelegram(const common::Bytes& telegram) = 0;
};

}  // namespace sim
