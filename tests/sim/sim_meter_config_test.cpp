// Simulated meters apply the configuration telegrams and show the change in their next reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "sim/devices/telegrams.h"
#include "sim/serial_bus_fixture.h"
#include "sim/world/world.h"

namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sends configuration telegrams to simulated meters on a simulated bus and looks for the effect in
// two places: the meter's next reply and its own log, configChanges(). The single byte below is
// the acknowledgement, and it does not prove that anything changed, so the tests go on to request
// data. A meter keeps what it was told, which makes the order of the telegrams part of each
// expectation.
const Bytes kAck{0xE5};

// Builds both the reply a meter starts with and the one expected later, so the two can differ in
// no more than the arguments passed.
Bytes counterTelegram(std::uint8_t primary, const char* mfr, std::uint8_t medium, std::uint8_t status,
                      const Bytes& records) {
    return sim::rspUd(primary, "12345678", mfr, 0x15, medium, 0x2A, status, records);
}
Bytes sndUd(std::uint8_t a, const Bytes& data) {
    return sim::longFrame(0x53, a, 0x51, data);
}

using MeterConfigTest = SerialBusTest<1500>;

TEST_F(MeterConfigTest, PulseCounterShowsWhatItWasTold) {
    const Bytes volume{0x0C, 0x13, 0x78, 0x56, 0x34, 0x12};
    auto& meter = bus.addMeter(
        {.primary = 5, .id = "12345678", .reply = counterTelegram(5, "HLV", 0x07, 0x00, volume)});
    EXPECT_EQ(exchange(sndUd(5, {0x0F, 0x14, 0x03, 0x16, 0x01, 0x01})), kAck);  // unit, cold water
    // The value travels least significant byte first: FF E0 F5 05 is 05F5E0FF, or 99,999,999.
    EXPECT_EQ(exchange(sndUd(5, {0x04, 0x13, 0xFF, 0xE0, 0xF5, 0x05})), kAck);  // 99,999,999
    EXPECT_EQ(exchange(sndUd(5, {0x0F, 0xFD, 0x0B, 0x04, 0x00, 0x00, 0x00, 0x03})), kAck);  // 20 ms
    EXPECT_EQ(exchange(sndUd(5, {0x0F, 0xFF, 0x00, 0x04, 0xFF, 0xFE, 0xC3, 0x01})), kAck);  // counter type
    EXPECT_EQ(exchange(sndUd(0xFE, {0x07, 0x79, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x06})),
              kAck);  // hot water
    // The reply combines the earlier steps: 14 comes from the unit telegram, the four value bytes
    // from the counter telegram, and medium 06 from the last one, which overrides the 16 set at
    // first.
    EXPECT_EQ(exchange(sim::shortFrame(0x7B, 5)),
              counterTelegram(5, "HLV", 0x06, 0x60, {0x04, 0x14, 0xFF, 0xE0, 0xF5, 0x05}));
    EXPECT_THAT(meter.configChanges(), ElementsAre("unit 14 medium 16", "counter 99999999", "pulse width 3",
                                                   "counter type C3 01", "medium 06"));
}

TEST_F(MeterConfigTest, ValueGoesFirstWhenTheFirstRecordCannotTakeIt) {
    const Bytes storage1{0x84, 0x40, 0x13, 0x01, 0x02, 0x03, 0x04};  // a DIFE: not the meter's main value
    bus.addMeter({.primary = 3, .id = "12345678", .reply = counterTelegram(3, "HLV", 0x07, 0x00, storage1)});
    EXPECT_EQ(exchange(sndUd(3, {0x04, 0x13, 0xE8, 0x03, 0x00, 0x00})), kAck);
    // The new record, E8 03 00 00 for 1000, stands in front and the old one follows unchanged.
    const Bytes records{0x04, 0x13, 0xE8, 0x03, 0x00, 0x00, 0x84, 0x40, 0x13, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(exchange(sim::shortFrame(0x7B, 3)), counterTelegram(3, "HLV", 0x07, 0x00, records));
}

TEST_F(MeterConfigTest, RelayUnitOnlyForARelay) {
    const Bytes energy{0x04, 0x03, 0x10, 0x00, 0x00, 0x00};
    auto& relay =
        bus.addMeter({.primary = 1, .id = "12345678", .reply = counterTelegram(1, "REL", 0x02, 0, energy)});
    auto& other =
        bus.addMeter({.primary = 2, .id = "12345678", .reply = counterTelegram(2, "HLV", 0x02, 0, energy)});
    // Both meters acknowledge, though the second ignores the content; the replies and logs below
    // tell them apart.
    for (std::uint8_t a : {1, 2}) EXPECT_EQ(exchange(sndUd(a, {0x0C, 0x02, 0x00, 0x10, 0x00, 0x00})), kAck);
    EXPECT_EQ(exchange(sim::shortFrame(0x7B, 1)),
              counterTelegram(1, "REL", 0x02, 0, {0x0C, 0x02, 0x00, 0x10, 0x00, 0x00}));
    EXPECT_EQ(exchange(sim::shortFrame(0x7B, 2)), counterTelegram(2, "HLV", 0x02, 0, energy));
    // The log shows the BCD digits most significant first, so 00 10 00 00 reads as 00001000.
    EXPECT_THAT(relay.configChanges(), ElementsAre("relay 02 00001000"));
    EXPECT_THAT(other.configChanges(), IsEmpty());
}

TEST_F(MeterConfigTest, AfterABaudSwitchOnlyTheNewSpeedIsHeard) {
    const Bytes reply = counterTelegram(5, "HLV", 0x07, 0, {0x04, 0x13, 0x01, 0x00, 0x00, 0x00});
    auto& meter = bus.addMeter({.primary = 5, .id = "12345678", .reply = reply});
    EXPECT_EQ(exchange(sim::longFrame(0x53, 5, 0xB8)), kAck);  // to 300 baud, acknowledged at 2400
    // The port still sends at 2400 while the meter already listens at 300, hence the silence.
    EXPECT_THAT(exchange(sim::shortFrame(0x7B, 5)), IsEmpty());
    port->setBaudRate(300);
    // Bytes take eight times as long at 300 baud as at 2400, so this exchange gets a longer wait.
    EXPECT_EQ(exchange(sim::shortFrame(0x7B, 5), 5000), reply);
    EXPECT_THAT(meter.configChanges(), ElementsAre("baud 300"));
}

}  // namespace
