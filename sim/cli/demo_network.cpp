#include "sim/cli/demo_network.h"

#include "sim/devices/telegrams.h"

namespace sim {

namespace {

constexpr std::uint8_t kWater = 0x07, kHeat = 0x04, kGas = 0x03, kElectricity = 0x02;

// Records: DIF 0C = 8-digit BCD, 0A = 4-digit BCD, 04 = 32-bit integer, 1F = more telegrams follow.
// VIF 13 = volume in l, 14 = volume in 10 l, 06 = energy in kWh, 5A/5E = flow/return temperature
// in 0.1 C, 2B = power in W, 6D = date and time (type F).
const common::Bytes kDateTime{0x04, 0x6D, 0x1E, 0x0A, 0x54, 0x3C};  // 2026-12-20 10:30

common::Bytes with(common::Bytes records, const common::Bytes& more) {
    records.insert(records.end(), more.begin(), more.end());
    return records;
}

}  // namespace

void addDemoMeters(SimBus& bus, int baud) {
    bus.addMeter({.primary = 1,
                  .id = "12345678",
                  .baud = baud,
                  .reply = rspUd(1, "12345678", "SIM", 0x01, kWater, 0x11, 0x00,
                                 with({0x0C, 0x13, 0x56, 0x34, 0x12, 0x00}, kDateTime))});
    bus.addMeter({.primary = 2,
                  .id = "23456789",
                  .baud = baud,
                  .reply = rspUd(2, "23456789", "SIM", 0x02, kHeat, 0x22, 0x00,
                                 {0x0C, 0x06, 0x45, 0x23, 0x01, 0x00, 0x0C, 0x14, 0x67, 0x45,
                                  0x00, 0x00, 0x0A, 0x5A, 0x52, 0x06, 0x0A, 0x5E, 0x21, 0x04})});
    bus.addMeter({.primary = 5,
                  .id = "34567890",
                  .baud = baud,
                  .reply = rspUd(5, "34567890", "SIM", 0x01, kGas, 0x33, 0x00,
                                 with({0x0C, 0x13, 0x90, 0x78, 0x56, 0x04}, kDateTime))});
    // Two telegrams: the first ends with "more records follow".
    bus.addMeter({.primary = 10,
                  .id = "45678901",
                  .baud = baud,
                  .replies = {rspUd(10, "45678901", "SIM", 0x03, kElectricity, 0x44, 0x00,
                                    {0x0C, 0x06, 0x65, 0x87, 0x09, 0x00, 0x1F}),
                              rspUd(10, "45678901", "SIM", 0x03, kElectricity, 0x45, 0x00,
                                    {0x04, 0x2B, 0xDC, 0x05, 0x00, 0x00})}});
}

}  // namespace sim
