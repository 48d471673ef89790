/*
 * Fills the simulated bus with M-Bus meters that give ready-made replies, and describes the radio
 * meters a receiver hears. Four wired meters are written out by hand and a table supplies the
 * others. demoMeters and addDemoMeters both take the hand-written ones first and the table second,
 * so their orders match and a meter added by hand must go into both at the same place. The Tovik
 * receiver joins the bus through its own function, and demoRadioMeters touches no bus but returns
 * descriptions.
 */
#include "sim/devices/demo_network.h"

#include <array>

#include "sim/devices/telegrams.h"

namespace sim {

namespace {

// M-Bus medium codes, used both in the wired replies and as the device type of the radio meters.
constexpr std::uint8_t kWater = 0x07, kHeat = 0x04, kGas = 0x03, kElectricity = 0x02, kWarmWater = 0x06;

// Records: DIF 0C = 8-digit BCD, 0A = 4-digit BCD, 04 = 32-bit integer, 1F = more telegrams follow.
// VIF 13 = volume in l, 14 = volume in 10 l, 06 = energy in kWh, 5A/5E = flow/return temperature
// in 0.1 C, 2B = power in W, 6D = date and time (type F).
const common::Bytes kDateTime{0x04, 0x6D, 0x1E, 0x0A, 0x54, 0x3C};  // 2026-12-20 10:30

// Takes the first list by value, so the appended bytes go into a private copy and kDateTime can be
// reused for meter after meter.
common::Bytes with(common::Bytes records, const common::Bytes& more) {
    records.insert(records.end(), more.begin(), more.end());
    return records;
}

// A plain meter with one BCD counter record (VIF 13 litres or 06 kWh) and the date.
struct PlainMeter {
    // Kept as int to match DemoMeter and the bus; it is narrowed to one byte when the reply is
    // built, so it must stay within 0 to 255.
    int primary;
    const char* id;
    std::uint8_t medium;
    std::uint8_t vif;
    // The meter 11 row holds 67 45 23 01, which reads backwards as 01234567 kWh.
    std::array<std::uint8_t, 4> counter;  // BCD, least significant first
};

// A row added here reaches both demoMeters and addDemoMeters without further edits. Its ID must
// differ from the three the Tovik receiver lists.
constexpr std::array kPlainMeters{
    PlainMeter{3, "12345690", kWater, 0x13, {0x10, 0x02, 0x00, 0x00}},
    PlainMeter{4, "23456780", kWarmWater, 0x13, {0x75, 0x31, 0x00, 0x00}},
    PlainMeter{6, "35000001", kGas, 0x13, {0x00, 0x50, 0x12, 0x00}},
    PlainMeter{7, "50000001", kWater, 0x13, {0x01, 0x00, 0x00, 0x00}},
    PlainMeter{8, "50000002", kWater, 0x13, {0x02, 0x00, 0x00, 0x00}},
    PlainMeter{9, "50010000", kHeat, 0x06, {0x99, 0x09, 0x00, 0x00}},
    PlainMeter{11, "61234567", kElectricity, 0x06, {0x67, 0x45, 0x23, 0x01}},
    PlainMeter{12, "78901234", kWater, 0x13, {0x34, 0x12, 0x00, 0x00}},
    // Factory-fresh: both still at primary address 0.
    PlainMeter{0, "89012345", kWater, 0x13, {0x00, 0x00, 0x00, 0x00}},
    PlainMeter{0, "90123456", kWater, 0x13, {0x00, 0x00, 0x00, 0x00}},
};

}  // namespace

std::vector<DemoMeter> demoMeters() {
    // Must repeat the addresses and IDs of the hand-written meters in addDemoMeters, in the same
    // order; nothing checks that they agree.
    std::vector<DemoMeter> all{{1, "12345678"}, {2, "23456789"}, {5, "34567890"}, {10, "45678901"}};
    for (const auto& m : kPlainMeters) all.push_back({m.primary, m.id});
    return all;
}

// Each address and ID is given twice per meter, once for the bus and once inside the reply bytes,
// and the two must agree. Meter 10's second telegram carries a binary value rather than BCD: DC 05
// 00 00 is 05DC hex, or 1500 W.
void addDemoMeters(SimBus& bus, int baud) {
    // The counter 56 34 12 00 reads as 00123456 l.
    bus.addMeter({.primary = 1,
                  .id = "12345678",
                  .baud = baud,
                  .reply = rspUd(1, "12345678", "SIM", 0x01, kWater, 0x11, 0x00,
                                 with({0x0C, 0x13, 0x56, 0x34, 0x12, 0x00}, kDateTime))});
    // Has no date record. Its values are 12345 kWh, 4567 times 10 l, a flow of 65.2 C (52 06 is
    // 0652) and a return of 42.1 C.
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
    // Counts up by one per table row, from 50 to 59 for the ten rows, which keeps clear of the
    // values the hand-written replies use.
    std::uint8_t access = 0x50;
    for (const auto& m : kPlainMeters) {
        const common::Bytes counter{0x0C, m.vif, m.counter[0], m.counter[1], m.counter[2], m.counter[3]};
        bus.addMeter({.primary = m.primary,
                      .id = m.id,
                      .baud = baud,
                      .reply = rspUd(static_cast<std::uint8_t>(m.primary), m.id, "SIM", 0x01, m.medium,
                                     access++, 0x00, with(counter, kDateTime))});
    }
}

SimTovik& addDemoTovik(SimBus& bus, int baud) {
    // The clock callback holds the bus by reference, so the bus must outlive the receiver.
    auto tovik = std::make_unique<SimTovik>(TovikConfig{.primary = kDemoTovikAddress, .baud = baud},
                                            [&bus] { return bus.nowUs(); });
    // Taken before the move below empties the pointer. The object itself stays where it is on the
    // heap, so the reference remains good for as long as the bus keeps the slave.
    SimTovik& ref = *tovik;
    const char* ids[] = {"70000001", "70000002", "70000003"};
    for (std::uint8_t n = 0; n < 3; ++n) {
        SimTovik::Key key{};
        // Gives every listed meter a distinct, predictable key: the first runs from 10 to 1F, the
        // second from 20 to 2F, the third from 30 to 3F.
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x10 * (n + 1) + i);
        ref.addMeter(ids[n], 0, key);
    }
    bus.addSlave(std::move(tovik));
    return ref;
}

// Fields not named keep the RadioMeter defaults, such as manufacturer SIM and version 1. The first
// telegrams come one second apart, from 1500 to 4500 ms, and the differing periods then shift the
// meters against each other.
std::vector<RadioMeter> demoRadioMeters() {
    // Records: 0C 13 = volume in l (8-digit BCD), 0C 06 = energy in kWh, 04 6D = date and time.
    return {
        RadioMeter{.id = "31000001", .deviceType = kWater,
                   .records = with({0x0C, 0x13, 0x21, 0x43, 0x00, 0x00}, kDateTime), .rssi = 0x52,
                   .firstMs = 1500, .periodMs = 5000},
        RadioMeter{.id = "31000002", .version = 2, .deviceType = kHeat,
                   .records = {0x0C, 0x06, 0x77, 0x15, 0x00, 0x00}, .rssi = 0x47, .firstMs = 2500, .periodMs = 6000},
        RadioMeter{.id = "31000003", .deviceType = 0x16,  // cold water
                   .key = aesKeyFromHex("00CF3BA3E3CC6CC2887CA4115725F521"),
                   .records = with({0x0C, 0x13, 0x05, 0x90, 0x01, 0x00}, kDateTime), .rssi = 0x3C,
                   .firstMs = 3500, .periodMs = 7000},
        RadioMeter{.id = "31000004", .version = 3, .deviceType = kWarmWater, .longHeader = true,
                   .headerId = "41000004", .key = aesKeyFromHex("F05F172F5369158CA52AFE7B46A8BBE7"),
                   .records = {0x0C, 0x13, 0x88, 0x02, 0x00, 0x00}, .rssi = 0x44, .firstMs = 4500, .periodMs = 8000},
    };
}

}  // namespace sim
