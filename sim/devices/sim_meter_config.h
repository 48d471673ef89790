#pragma once
// What a simulated meter has been told by configuration telegrams, and how its RSP_UD then
// shows it. SimMeter keeps one of these and calls it from its SND_UD handling and its replies.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace sim {

struct MeterSettings {
    // The first data record of the replies: its VIF and, once a value was written, DIF and value.
    std::optional<std::uint8_t> unitVif;
    std::optional<std::uint8_t> valueDif;
    common::Bytes value;
    std::optional<std::uint8_t>
        pulseWidth;  // 1 (5 ms) to 5 (100 ms); the status byte's high nibble is twice it
    std::optional<std::array<std::uint8_t, 2>> counterType;
    bool mediumSet = false;  // the replies then carry the new medium
    // One line per change applied, in order: "address 7", "id 12345678", "baud 300", "medium 07",
    // "unit 13 medium 07", "pulse width 3", "counter 99999999", "counter type C2 01", "relay 02 00001000".
    std::vector<std::string> changes;
};

// Puts the settings into the first data record, the medium and the status byte of an RSP_UD
// (C 08, CI 72) and fixes its length and checksum; other frames are left as they are.
void showSettings(const MeterSettings& settings, common::Bytes& reply);

}  // namespace sim
