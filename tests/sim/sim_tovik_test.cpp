// The simulated Tovik receiver on the simulated bus, driven byte by byte as a master would.
#include "sim/devices/sim_tovik.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/devices/demo_network.h"
#include "sim/devices/telegrams.h"
#include "sim/serial_bus_fixture.h"

namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Plays the master towards a simulated receiver on a simulated bus: it sends command frames, then
// compares the raw reply bytes and the receiver's own state. The helpers wrap a command code and
// its parameters into a frame and cut the useful part out of a reply. Within a test the receiver
// keeps its meter list, keys, flags and selection, so later expectations rest on earlier commands.
// Time moves only as the simulated world runs, which makes clock, delay and split-reply checks
// exact.
const Bytes kAck{0xE5};
constexpr std::uint8_t kAt = 20;

Bytes command(std::uint8_t code, Bytes parameters) {
    // The fourth byte counts the parameters: a command with a four-byte ID carries 0F FF, the
    // code, 04 and then the ID.
    Bytes data{0x0F, 0xFF, code, static_cast<std::uint8_t>(parameters.size())};
    for (auto b : parameters) data.push_back(b);
    return sim::longFrame(0x53, kAt, 0x51, data);
}
Bytes meter(std::uint8_t code, const char* id) {
    const auto b = sim::bcdId(id);
    return command(code, {b[0], b[1], b[2], b[3]});
}
// The payload of a block reply (after 0F FF code length), or the records of the ID list.
Bytes payload(const Bytes& reply, std::size_t from = 23) {
    // Nineteen bytes precede the first record and a block header adds four, hence the default of
    // 23; the ID list has no such header and is read from 19. The last two bytes, checksum and
    // stop, are left out. A reply too short for this yields nothing.
    if (reply.size() < from + 2) return {};
    return Bytes(reply.begin() + static_cast<std::ptrdiff_t>(from), reply.end() - 2);
}

class TovikTest : public SerialBusTest<800> {
protected:
    // The receiver gets a function for the time and not a fixed value, so its clock follows the
    // simulated world.
    sim::SimTovik& tovik = static_cast<sim::SimTovik&>(bus.addSlave(std::make_unique<sim::SimTovik>(
        sim::TovikConfig{.primary = kAt}, [this] { return world.now() * 1000; })));
};

TEST_F(TovikTest, KeepsItsMeterListWithoutGaps) {
    for (const char* id : {"11111111", "22222222", "33333333", "22222222"})
        EXPECT_EQ(exchange(meter(0x01, id)), kAck) << id;
    EXPECT_EQ(tovik.listedSlots().size(), 3u);  // an ID listed already is not listed twice
    EXPECT_EQ(exchange(meter(0x81, "22222222")), kAck);
    const auto slots = tovik.listedSlots();
    ASSERT_EQ(slots.size(), 2u);
    // Removing the middle meter moved the last one up from the third position to the second.
    EXPECT_EQ(slots[1].id, "33333333");

    const Bytes ids = exchange(command(0x02, {1, 24, 0, 0}));
    ASSERT_TRUE(sim::isValidFrame(ids));
    // Six bytes per meter, in list order: 0C 79 and the four ID bytes.
    EXPECT_EQ(common::hexLine(payload(ids, 19)), "0C 79 11 11 11 11 0C 79 33 33 33 33 ");
    EXPECT_TRUE(payload(exchange(command(0x02, {25, 24, 0, 0})), 19).empty());

    const Bytes addresses = exchange(command(0x03, {1, 64, 0, 0}));
    ASSERT_TRUE(sim::isValidFrame(addresses));
    EXPECT_EQ(addresses[21], 0x03);
    // All 64 positions come back although two meters are listed, so the size says nothing about
    // how many there are.
    EXPECT_EQ(payload(addresses).size(), 64u);

    EXPECT_EQ(exchange(command(0x82, {1, 64, 0, 0})), kAck);
    EXPECT_THAT(tovik.listedSlots(), IsEmpty());
    for (int i = 0; i < 70; ++i) tovik.addMeter(std::to_string(10000000 + i));
    EXPECT_EQ(tovik.listedSlots().size(), 64u);
    // Of the 70 meters offered, the first 64 stay; counting starts at 10000000, so the last one
    // kept ends in 63.
    EXPECT_EQ(tovik.listedSlots().back().id, "10000063");
}

TEST_F(TovikTest, KeysFlagsAndFilters) {
    tovik.addMeter("12345678");
    Bytes store = {0x78, 0x56, 0x34, 0x12};
    for (int i = 0; i < 16; ++i) store.push_back(static_cast<std::uint8_t>(0xA0 + i));
    EXPECT_EQ(exchange(command(0x0A, store)), kAck);
    const Bytes key = exchange(meter(0x8A, "12345678"));
    // 23 bytes in front, 16 of key and 2 at the end.
    ASSERT_EQ(key.size(), 41u);
    ASSERT_TRUE(sim::isValidFrame(key));
    EXPECT_EQ(common::hexLine(Bytes(key.begin() + 19, key.begin() + 23)), "0F FF 8A 10 ");
    EXPECT_EQ(payload(key), Bytes(store.begin() + 4, store.end()));
    // A meter it does not list has no key: zeros.
    EXPECT_EQ(payload(exchange(meter(0x8A, "99999999"))), Bytes(16, 0));

    // "Return RSSI" is flag 4 and shows at bit 2; "Filter by Medium" 31 at bit 30.
    for (std::uint8_t flag : {1, 4, 31}) EXPECT_EQ(exchange(command(0x05, {flag, 1, 0, 0})), kAck);
    // Bits 0, 2 and 30 for the flags 1, 4 and 31: 1 + 4 + 40000000 in hex.
    EXPECT_EQ(tovik.flags(), 0x40000005u);
    exchange(command(0x05, {1, 0, 0, 0}));
    // A second parameter of 0 clears flag 1 and leaves the other two set.
    EXPECT_EQ(tovik.flags(), 0x40000004u);

    EXPECT_EQ(exchange(command(0x16, {1, 0xFF, 0xFF, 0x34, 0x12})), kAck);
    EXPECT_EQ(exchange(command(0x17, {3, 0x09, 0xB4})), kAck);
    EXPECT_EQ(exchange(command(0x18, {2, 0x0C})), kAck);
    EXPECT_EQ(exchange(command(0x18, {9, 0x0C})), kAck);  // no position 9: nothing changes
    // The hex text uses three characters per byte, so 12 characters cover the first four-byte
    // filter.
    EXPECT_EQ(common::hexLine(payload(exchange(command(0x96, {0})))).substr(0, 12), "FF FF 34 12 ");
    const Bytes makers = exchange(command(0x97, {0}));
    // The reply carries code A7 although the request was 97.
    EXPECT_EQ(makers[21], 0xA7);
    // Positions count from 1 and a maker takes two bytes, so position 3 starts at offset 4.
    EXPECT_EQ(common::hexLine(payload(makers)), "00 00 00 00 09 B4 00 00 00 00 00 00 00 00 00 00 ");
    EXPECT_EQ(common::hexLine(payload(exchange(command(0x98, {0})))), "00 0C 00 00 00 00 00 00 ");
}

TEST_F(TovikTest, StatusAndAClockThatRunsWithTime) {
    tovik.addMeter("12345678", 5, sim::SimTovik::Key{});
    tovik.addMeter("23456789");
    // 15 March 2026, 10:07.
    EXPECT_EQ(exchange(sim::longFrame(0x53, kAt, 0x51, {0x04, 0x6D, 0x07, 0x0A, 0x4F, 0x33})), kAck);
    // 125 seconds are two minutes and five seconds, which takes 10:07 to 10:09.
    world.runFor(125'000);
    const Bytes status = exchange(sim::shortFrame(0x7B, kAt));
    ASSERT_EQ(status.size(), 43u);
    ASSERT_TRUE(sim::isValidFrame(status));
    EXPECT_EQ(common::hexLine(Bytes(status.begin() + 19, status.begin() + 26)), "0F FF 06 04 02 01 40 ");
    EXPECT_EQ(common::hexLine(Bytes(status.begin() + 35, status.begin() + 41)), "04 6D 09 0A 4F 33 ");  // 10:09
    EXPECT_EQ(tovik.clock().minute, 9);
    EXPECT_EQ(exchange(sim::shortFrame(0x40, kAt)), kAck);
}

TEST_F(TovikTest, AnswersSecondaryAddressingForTheMetersItLists) {
    tovik.addMeter("12345678");
    tovik.addMeter("12345690");
    const Bytes reqFd = sim::shortFrame(0x7B, 0xFD);
    EXPECT_THAT(exchange(sim::selectionFrame("99999999")), IsEmpty());
    EXPECT_THAT(exchange(reqFd), IsEmpty());
    EXPECT_EQ(exchange(sim::selectionFrame("12345678")), kAck);
    // Sent to FD, so it reaches the meter selected just before and gives that one address 7; the
    // other meter's address stays 0, as checked below.
    EXPECT_EQ(exchange(sim::longFrame(0x73, 0xFD, 0x51, {0x01, 0x7A, 0x07})), kAck);
    const Bytes read = exchange(reqFd);
    ASSERT_TRUE(sim::isValidFrame(read));
    EXPECT_EQ(read[5], 0x07);
    EXPECT_EQ(common::hexLine(Bytes(read.begin() + 7, read.begin() + 11)), "78 56 34 12 ");
    // This ends the selection, which is why the same request gets no answer afterwards.
    EXPECT_EQ(exchange(sim::shortFrame(0x40, 0xFD)), kAck);
    EXPECT_THAT(exchange(reqFd), IsEmpty());
    EXPECT_EQ(tovik.listedSlots()[0].address, 7);
    EXPECT_EQ(tovik.listedSlots()[1].address, 0);
    // A wildcard that matches both: their answers collide.
    EXPECT_EQ(exchange(sim::selectionFrame("123456FF")), kAck);
    EXPECT_FALSE(sim::isValidFrame(exchange(reqFd)));
}

TEST_F(TovikTest, FaultsOnDemand) {
    const Bytes status = sim::shortFrame(0x7B, kAt);
    // The count covers requests of different kinds: the command and the first status request are
    // lost, the second status request is answered.
    tovik.ignoreNext(2);
    EXPECT_THAT(exchange(meter(0x01, "12345678")), IsEmpty());
    EXPECT_THAT(exchange(status), IsEmpty());
    EXPECT_THAT(tovik.listedSlots(), IsEmpty());  // a lost request changes nothing
    EXPECT_EQ(exchange(status).size(), 43u);

    // A delay of 1000 ms outlasts the wait of exchange(), so the reply turns up in the extra
    // second run below.
    tovik.answerLate(1, 1000);
    EXPECT_THAT(exchange(status), IsEmpty());
    world.runFor(1000);
    EXPECT_EQ(port->readAvailable().size(), 43u);

    tovik.splitReplies(1, 1000);
    const Bytes first = exchange(status);
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), 43u);
    world.runFor(1000);
    Bytes whole = first;
    for (auto b : port->readAvailable()) whole.push_back(b);
    EXPECT_TRUE(sim::isValidFrame(whole));

    tovik.spoilChecksum(1);
    const Bytes spoilt = exchange(status);
    // The length is unchanged, so the checksum is what makes the frame invalid.
    EXPECT_EQ(spoilt.size(), 43u);
    EXPECT_FALSE(sim::isValidFrame(spoilt));
    EXPECT_EQ(exchange(meter(0x01, "12345678")), kAck);  // acknowledgements are never spoilt

    tovik.shortenStatus(1);
    const Bytes shortOne = exchange(status);
    // Seven bytes shorter than the usual 43 yet still a valid frame, so a reader has to check the
    // length and not just the checksum.
    EXPECT_EQ(shortOne.size(), 36u);
    EXPECT_TRUE(sim::isValidFrame(shortOne));
}

TEST(DemoTovik, ListsThreeRadioMetersWithKeysAtAnAddressOfItsOwn) {
    sim::World world;
    auto& bus = world.bus();
    sim::addDemoMeters(bus, 2400);
    auto& tovik = sim::addDemoTovik(bus, 2400);
    EXPECT_EQ(tovik.primary(), sim::kDemoTovikAddress);
    // The receiver is not one of the bus's meters, so this shows that no demo meter shares its
    // address.
    EXPECT_EQ(bus.meterAt(sim::kDemoTovikAddress), nullptr);
    const auto slots = tovik.listedSlots();
    ASSERT_EQ(slots.size(), 3u);
    for (const auto& s : slots) {
        EXPECT_TRUE(s.key.has_value()) << s.id;
        // A radio meter with the ID of a wired one would make the two impossible to tell apart by
        // ID.
        for (const auto* m : bus.meters()) EXPECT_NE(m->id(), s.id);
    }
}

}  // namespace
