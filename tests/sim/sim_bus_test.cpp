/*
 * Puts simulated meters on a bus and checks how they answer by primary address, by selection and
 * after configuration telegrams. Each exchange writes a telegram, lets 500 ms of virtual time pass
 * and returns what came back, so an empty result means that no meter answered. Meters keep their
 * state between exchanges, such as the selection, the next reply and their address, so the order
 * of the exchanges within a test matters.
 */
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

// The single byte with which a meter acknowledges a telegram that has no data to return.
const Bytes kAck{0xE5};

// All but the address and the ID is fixed, so two of these telegrams have the same length and
// differ only in those fields and the checksum.
Bytes waterTelegram(std::uint8_t primary, const char* id) {
    return sim::rspUd(primary, id, "ABC", 0x01, 0x07, 0x2A, 0x00, {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12});
}

using BusTest = SerialBusTest<500>;

// FE reaches a meter whatever its address and is answered; FF gets no answer. FD is for a selected
// meter, and none is selected here. In the last row the right checksum would be 7B + 05 = 80, so
// the request is ignored.
TEST_F(BusTest, MeterAnswersItsAddressAndFeButNeverFf) {
    const Bytes reply = waterTelegram(5, "12345678");
    bus.addMeter({.primary = 5, .id = "12345678", .reply = reply});
    struct Case {
        Bytes request;
        Bytes expected;
    };
    const Case cases[] = {
        {sim::shortFrame(0x40, 5), kAck},    {sim::shortFrame(0x7B, 5), reply},
        {sim::shortFrame(0x5B, 5), reply},   {sim::shortFrame(0x7B, 0xFE), reply},
        {sim::shortFrame(0x40, 0xFE), kAck}, {sim::shortFrame(0x7B, 6), {}},
        {sim::shortFrame(0x7B, 0xFF), {}},   {sim::shortFrame(0x40, 0xFF), {}},
        {sim::shortFrame(0x7B, 0xFD), {}},   {{0x10, 0x7B, 0x05, 0x00, 0x16}, {}},  // bad checksum
    };
    for (const auto& c : cases) EXPECT_EQ(exchange(c.request), c.expected) << common::hexLine(c.request);
}

// Replies sent at the same time overlap bit by bit, and a 0 from one meter wins over a 1 from
// another. The ID bytes 78 56 34 12 and 99 99 99 19 become 18 10 10 10, which reads as an ID that
// neither meter has.
TEST_F(BusTest, RepliesOfSeveralMetersCollideByBitwiseAnd) {
    const Bytes a = waterTelegram(1, "12345678"), b = waterTelegram(2, "19999999");
    bus.addMeter({.primary = 1, .id = "12345678", .reply = a});
    bus.addMeter({.primary = 2, .id = "19999999", .reply = b});
    Bytes expected(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) expected[i] = a[i] & b[i];
    const Bytes got = exchange(sim::shortFrame(0x7B, 0xFE));
    EXPECT_EQ(got, expected);
    // The checksum gives the collision away, although the frame has its full length.
    EXPECT_FALSE(sim::isValidFrame(got));
    EXPECT_EQ(exchange(sim::shortFrame(0x40, 0xFE)), kAck);  // acknowledgements collide into one E5
}

// An F in the ID matches any digit. A selection lasts until a telegram that does not match or a
// reset to FD ends it, so each step builds on the one before.
TEST_F(BusTest, SelectionBySecondaryAddressWithWildcards) {
    const Bytes a = waterTelegram(1, "12345678"), b = waterTelegram(2, "19999999");
    auto& first = bus.addMeter({.primary = 1, .id = "12345678", .reply = a});
    auto& second = bus.addMeter({.primary = 2, .id = "19999999", .reply = b});
    const Bytes reqFd = sim::shortFrame(0x7B, 0xFD);

    // The first four digits fit only 12345678, so just one meter acknowledges and then answers at
    // FD.
    EXPECT_EQ(exchange(sim::selectionFrame("1234FFFF")), kAck);
    EXPECT_TRUE(first.selected());
    EXPECT_FALSE(second.selected());
    EXPECT_EQ(exchange(reqFd), a);

    EXPECT_EQ(exchange(sim::selectionFrame("FFFFFFF9")), kAck);  // a mismatch deselects the first
    EXPECT_EQ(exchange(reqFd), b);

    // Both IDs begin with 1, so both meters stay selected and their replies collide.
    EXPECT_EQ(exchange(sim::selectionFrame("1FFFFFFF")), kAck);  // both acknowledge
    EXPECT_FALSE(sim::isValidFrame(exchange(reqFd)));

    // Manufacturer, version and medium all have to fit as well. FFFF and FF leave the first two
    // open, so in the last of these selections only the medium 04 against 07 makes it fail.
    EXPECT_EQ(exchange(sim::selectionFrame("12345678", sim::manufacturerCode("ABC"), 0x01, 0x07)), kAck);
    EXPECT_THAT(exchange(sim::selectionFrame("12345678", sim::manufacturerCode("XYZ"))), IsEmpty());
    EXPECT_THAT(exchange(sim::selectionFrame("12345678", 0xFFFF, 0xFF, 0x04)), IsEmpty());  // wrong medium

    EXPECT_EQ(exchange(sim::selectionFrame("12345678")), kAck);
    EXPECT_EQ(exchange(sim::shortFrame(0x40, 0xFD)), kAck);  // deselects
    EXPECT_FALSE(first.selected());
    EXPECT_THAT(exchange(reqFd), IsEmpty());
}

// The recording takes in telegrams with a wrong checksum, though meters ignore them. Noise and a
// header whose two length bytes differ, 03 and 04, are skipped without losing the telegram behind
// them.
TEST_F(BusTest, RecordsEveryTelegramAndResyncsAfterGarbage) {
    bus.addMeter({.primary = 5, .id = "12345678", .reply = waterTelegram(5, "12345678")});
    const Bytes badCs{0x10, 0x7B, 0x05, 0x00, 0x16};
    Bytes stream{0x00, 0x68, 0x03, 0x04, 0x16, 0xAA};  // noise, a broken long-frame header
    stream.insert(stream.end(), badCs.begin(), badCs.end());
    const Bytes nke = sim::shortFrame(0x40, 5);
    stream.insert(stream.end(), nke.begin(), nke.end());
    // The single acknowledgement comes from the last telegram in the stream.
    EXPECT_EQ(exchange(stream), kAck);
    const Bytes select = sim::selectionFrame("12345678");
    exchange(select);
    EXPECT_THAT(bus.received(), ElementsAre(badCs, nke, select));
    bus.clearReceived();
    EXPECT_THAT(bus.received(), IsEmpty());

    // A telegram cut short and resumed after a pause is given up; the next one is heard.
    exchange({0x10, 0x40});
    // The first three bytes would complete the telegram begun before the pause. If they were
    // joined to it, the reset would be recorded twice below.
    EXPECT_EQ(exchange({0x05, 0x45, 0x16, 0x10, 0x40, 0x05, 0x45, 0x16}), kAck);
    EXPECT_THAT(bus.received(), ElementsAre(nke));
}

// The meter works at 9600 baud and the port starts at 2400, so it answers only after the port has
// been switched.
TEST_F(BusTest, TelegramAtAnotherBaudIsNotUnderstood) {
    const Bytes reply = waterTelegram(7, "00000007");
    bus.addMeter({.primary = 7, .id = "00000007", .baud = 9600, .reply = reply});
    EXPECT_THAT(exchange(sim::shortFrame(0x7B, 7)), IsEmpty());
    port->setBaudRate(9600);
    EXPECT_EQ(exchange(sim::shortFrame(0x7B, 7)), reply);
    EXPECT_EQ(bus.received().size(), 2u);  // the bus itself heard both
}

// The replies follow one another and start again after the last. The final request comes after a
// first part, so without the reset it would get the second.
TEST_F(BusTest, SeveralTelegramsInTurnAndSndNkeStartsOver) {
    const Bytes part1 =
        sim::rspUd(3, "33333333", "ABC", 1, 7, 1, 0, {0x0C, 0x13, 0x11, 0x11, 0x11, 0x11, 0x1F});
    const Bytes part2 = sim::rspUd(3, "33333333", "ABC", 1, 7, 2, 0, {0x0C, 0x13, 0x22, 0x22, 0x22, 0x22});
    bus.addMeter({.primary = 3, .id = "33333333", .replies = {part1, part2}, .replyDelayMs = 20});
    const Bytes req = sim::shortFrame(0x7B, 3);
    EXPECT_EQ(exchange(req), part1);
    EXPECT_EQ(exchange(req), part2);
    EXPECT_EQ(exchange(req), part1);
    EXPECT_EQ(exchange(sim::shortFrame(0x40, 3)), kAck);
    EXPECT_EQ(exchange(req), part1);
}

// Each command changes the meter that later steps talk to: address 5 becomes 9 and the ID becomes
// 87654321, sent lowest byte first as 21 43 65 87.
TEST_F(BusTest, ConfigurationCommandsChangeTheMeter) {
    auto& meter = bus.addMeter({.primary = 5, .id = "12345678", .reply = waterTelegram(5, "12345678")});
    EXPECT_EQ(exchange(sim::longFrame(0x73, 0xFE, 0x51, {0x01, 0x7A, 0x09})), kAck);
    EXPECT_EQ(meter.primary(), 9);
    EXPECT_EQ(exchange(sim::longFrame(0x73, 9, 0x51, {0x0C, 0x79, 0x21, 0x43, 0x65, 0x87})), kAck);
    EXPECT_EQ(meter.id(), "87654321");
    EXPECT_THAT(exchange(sim::shortFrame(0x7B, 5)), IsEmpty());
    // The stored reply has to carry the new address and ID too, with a checksum that fits them.
    EXPECT_EQ(exchange(sim::shortFrame(0x7B, 9)), waterTelegram(9, "87654321"));
    EXPECT_EQ(exchange(sim::longFrame(0x53, 9, 0xBC)), kAck);  // to 4800 baud, acknowledged at 2400
    // Checked on the meter itself, because the port is still at 2400 baud.
    EXPECT_EQ(meter.baud(), 4800);
}

}  // namespace
