// The RVN-Q receiver of the simulator, on a virtual serial port as the program reaches it.
#include "sim/devices/sim_rvnq.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "sim/world/world.h"

namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives the simulated receiver through a virtual serial port, with time that moves when a test
// runs the world. A command is written, the world runs for some milliseconds, and whatever has
// arrived by then is read as the answer; without that run there would be nothing to read. Besides
// the answers, tests look at the receiver's own settings, entries and keys through a reference to
// the attached device. The last test leaves the port aside and checks the encryption and layout of
// the radio telegrams directly.
Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

class RvnqLine : public ::testing::Test {
protected:
    void SetUp() override {
        port->setPortName("COM2");
        port->setBaudRate(9600);
        port->open();
    }
    // One write, then what the receiver answered within the wait.
    std::string ask(const Bytes& command, int waitMs = 200) {
        port->write(command);
        world.runFor(waitMs);
        return text(port->readAvailable());
    }
    std::string ask(const std::string& command, int waitMs = 200) { return ask(bytes(command), waitMs); }

    // Declared first so that it exists before the device and the port made from it, and is
    // destroyed after the port.
    sim::World world;
    // The world takes ownership of the device and hands back a reference to a base type; the cast
    // holds because the object is created in this same expression.
    sim::SimRvnq& rvnq =
        static_cast<sim::SimRvnq&>(world.attachDevice("COM2", std::make_unique<sim::SimRvnq>()));
    std::unique_ptr<platform::SerialPort> port = world.createSerialPort();
};

TEST(SerialDeviceSeam, PortWithADeviceProbesOpensAndIsHeldLikeABusPort) {
    sim::World world;
    world.attachDevice("/dev/ttyUSB1", std::make_unique<sim::SimRvnq>());
    EXPECT_THROW(world.attachBus("/dev/ttyUSB1"), std::logic_error);
    world.attachBus("COM1");
    // COM1 and /dev/ttyS0 count as one port, so the second attachment is refused although the
    // names differ.
    EXPECT_THROW(world.attachDevice("/dev/ttyS0", std::make_unique<sim::SimRvnq>()), std::logic_error);

    auto port = world.createSerialPort();
    // Probing must leave the port free, since the same port object opens it right afterwards.
    EXPECT_TRUE(port->probeExclusive("/dev/ttyUSB1"));
    port->setPortName("/dev/ttyUSB1");
    port->open();
    auto second = world.createSerialPort();
    EXPECT_FALSE(second->probeExclusive("/dev/ttyUSB1"));
    second->setPortName("/dev/ttyUSB1");
    EXPECT_THROW(second->open(), std::runtime_error);
    // Closed first, so that the refusals below can come from holdPort() alone and not from a port
    // still open.
    port->close();

    world.holdPort("/dev/ttyUSB1");
    EXPECT_FALSE(port->probeExclusive("/dev/ttyUSB1"));
    // Caught by hand because the message matters as well as the type; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        port->open();
        ADD_FAILURE() << "opened a held port";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Permission error"));
    }
}

TEST_F(RvnqLine, AnswersComeAfterTheLineTimeAndPurgesAndOpeningDropThem) {
    port->write(bytes("get serv"));
    // Eight bytes of ten bits take about 8.3 ms at 9600 baud, which leaves under 2 ms for
    // everything else.
    world.runFor(10);  // 8 bytes at 9600 baud, the idle gap, the answer delay: not yet
    EXPECT_THAT(port->readAvailable(), IsEmpty());
    world.runFor(200);
    EXPECT_THAT(text(port->readAvailable()), HasSubstr("RVN-Q simulator"));

    port->write(bytes("get wsta"));
    world.runFor(200);
    port->purge();
    EXPECT_THAT(port->readAvailable(), IsEmpty());

    port->write(bytes("set rssi=1"));
    world.runFor(200);
    // The answer had 200 ms to arrive and was left unread, so an empty read after reopening shows
    // that it was dropped. The command itself still took effect, as the setting proves.
    port->close();
    port->open();
    EXPECT_THAT(port->readAvailable(), IsEmpty()) << "what arrived while closed is lost";
    EXPECT_EQ(rvnq.setting("rssi"), "1");
}

TEST_F(RvnqLine, EachCommandGetsItsAnswer) {
    struct Case {
        const char* command;
        const char* answer;
    };
    // The cases share one receiver and run in this order. Entry 5 must exist before its repetition
    // and the same ID at address 6 can be refused, and the second deletion fails because the first
    // succeeded. Pairs such as 240 and 241 mark the edge of a range.
    const Case cases[] = {
        {"set date=05/03/26", "Done!\n"},   {"set date=32/03/26", "Error: bad value\n"},
        {"set time=09:04:07", "Done!\n"},   {"set time=24:00:00", "Error: bad value\n"},
        {"set pito=240", "Done!\n"},        {"set pito=241", "Error: bad value\n"},
        {"set wmod=11", "Done!\n"},         {"set wmod=5", "Error: bad value\n"},
        {"set nrol=2", "Done!\n"},          {"set wwrk=1", "Done!\n"},
        {"set trns=1", "Done!\n"},          {"set trns=2", "Error: bad value\n"},
        {"set entr=5,12345678", "Done!\n"}, {"set entr=5,12345678", "Entry already exists\n"},
        {"set entr=6,12345678", "ID already exists at address 5\n"},
        {"set entr=464,00000001", "Error: bad value\n"},
        {"set entr=7,1234567", "Error: bad value\n"},
        {"set unit=5,12", "Done!\n"},       {"set unit=9,12", "Error: no entry at address 9\n"},
        {"del entr=5", "Done!\n"},          {"del entr=5", "Error: no entry at address 5\n"},
        {"del bind=3", "Done!\n"},          {"get info", "Error: unknown command\n"},
        {"hello", "Error: unknown command\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.command), c.answer) << c.command;
    // The refused wmod=5 came after 11 was accepted, so this also shows that a bad value leaves
    // the old one in place.
    EXPECT_EQ(rvnq.setting("wmod"), "11");
    EXPECT_THAT(ask("get wsta"), HasSubstr("wmod=11 nrol=2 wwrk=1"));
}

TEST_F(RvnqLine, RawKeyBytesAreCountedSoTheyMayHoldLineEndsAndCommas) {
    // Line feed, carriage return and comma come first, so a reader that cut the command at any of
    // them would be left with far too few key bytes.
    const Bytes key{0x0A, 0x0D, 0x2C, 0x00, 0x16, 0x68, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    Bytes byAddress = bytes("set encr=5,");
    byAddress.insert(byAddress.end(), key.begin(), key.end());
    EXPECT_EQ(ask(byAddress), "Done!\n");
    Bytes byId = bytes("set akey=00000000,");
    byId.insert(byId.end(), key.begin(), key.end());
    EXPECT_EQ(ask(byId), "Done!\n");
    Bytes shortKey = bytes("set encr=6,");
    // One byte short of the 16 that make a key, with nothing else to tell the receiver where the
    // command ends.
    shortKey.insert(shortKey.end(), key.begin(), key.begin() + 15);
    EXPECT_EQ(ask(shortKey), "Error: bad value\n");

    ASSERT_EQ(rvnq.keysByAddress().count(5), 1u);
    EXPECT_TRUE(std::equal(key.begin(), key.end(), rvnq.keysByAddress().at(5).begin()));
    EXPECT_EQ(rvnq.keysById().count("00000000"), 1u);
    // The masked form keeps the address but shows none of the key bytes.
    EXPECT_EQ(sim::SimRvnq::maskedCommand(byAddress), "set encr=5,**");
}

TEST_F(RvnqLine, TwoWritesWithoutAPauseMergeAndATerminatorSplitsThem) {
    // No time passes before the next write, so the receiver sees no idle gap and takes both texts
    // as one command, whose value is then invalid.
    port->write(bytes("set rssi=1"));
    EXPECT_EQ(ask("set tmst=1"), "Error: bad value\n");
    EXPECT_EQ(text(rvnq.commands().back()), "set rssi=1set tmst=1");

    // Two answers and no third: the carriage return and line feed together end one command and do
    // not leave an empty one behind.
    EXPECT_EQ(ask("set rssi=1\r\nset tmst=1\n"), "Done!\nDone!\n");
    EXPECT_EQ(rvnq.setting("tmst"), "1");
}

TEST_F(RvnqLine, TheListHoldsAtMost128Entries) {
    for (int a = 1; a <= 128; ++a) {
        char command[32];
        // The IDs run from 10000001 to 10000128, eight digits each. The line feed separates the
        // commands, so they can be written without pauses.
        std::snprintf(command, sizeof command, "set entr=%d,%08d\n", a, 10000000 + a);
        port->write(bytes(command));
    }
    // The commands come to 2708 bytes, about 2.8 s at ten bits a byte, and the 768 bytes of
    // answers to about 0.8 s.
    world.runFor(5'000);  // 128 commands and their answers at 9600 baud
    // Empties the port so that the next ask() returns its own answer and not the 128 before it.
    port->readAvailable();
    EXPECT_EQ(rvnq.entries().size(), 128u);
    EXPECT_EQ(ask("set entr=200,99999999"), "Error: list full\n");
    EXPECT_EQ(ask("set entr=128,99999999"), "Done!\n") << "an address in the list takes a new ID";
}

TEST_F(RvnqLine, RelaysTheMetersTelegramsWithRssiAndTimeStampWhileAsked) {
    rvnq.addRadioMeter({.id = "12345678", .manufacturer = "SIM", .deviceType = 0x07, .rssi = 0x4A,
                        .firstMs = 100, .periodMs = 1000});
    EXPECT_EQ(ask("set rssi=1"), "Done!\n");
    EXPECT_EQ(ask("set tmst=1"), "Done!\n");
    // The wait of 50 ms ends before the meter's first telegram at 100 ms, which keeps the answer
    // free of radio data. The 300 ms after it take in that telegram but not the next, a full
    // second later.
    EXPECT_EQ(ask("set rtra=1", 50), "Done!\n");
    world.runFor(300);
    const Bytes frame = port->readAvailable();
    // Byte 12 of the frame is the telegram's access number. Passing it back in rebuilds the same
    // telegram for comparison; the size test avoids reading past a short frame before the
    // assertion below can report it.
    const Bytes telegram = sim::radioTelegram(rvnq.radioMeters()[0], frame.size() > 12 ? frame[12] : 0);
    ASSERT_EQ(frame.size(), telegram.size() + 1 + 1 + 4 + 1);
    EXPECT_EQ(frame.front(), 0x68);
    EXPECT_TRUE(std::equal(telegram.begin(), telegram.end(), frame.begin() + 1));
    EXPECT_EQ(frame[telegram.size() + 1], 0x4A);  // RSSI, then 4 bytes of seconds, then the end
    EXPECT_EQ(frame.back(), 0x16);
    // 68 L C M M A A A A V T CI: the link layer's ID, least significant byte first.
    EXPECT_THAT(Bytes(frame.begin() + 5, frame.begin() + 12), ElementsAre(0x78, 0x56, 0x34, 0x12, 0x01, 0x07, 0x7A));

    // Three seconds cover several sending periods, so a single relayed frame would spoil the exact
    // match.
    EXPECT_EQ(ask("set rtra=0", 3'000), "Done!\n") << "nothing is relayed after the stop";
}

TEST(RadioTelegrams, CbcMatchesThePublishedVectorAndModeFiveUsesTheHeaderAddress) {
    // NIST SP 800-38A, F.2.1 (CBC-AES128), first two blocks.
    const auto key = sim::aesKeyFromHex("2B96DC16D895EAC5D16AA9E46EF442DD");
    std::array<std::uint8_t, 16> iv{};
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(i);
    const Bytes plain{0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a,
                      0xae, 0x2d, 0x8a, 0x57, 0x1e, 0x03, 0xac, 0x9c, 0x9e, 0xb7, 0x6f, 0xac, 0x45, 0xaf, 0x8e, 0x51};
    // The second block is encrypted together with the first one's result, so two blocks are needed
    // to show that chaining works.
    EXPECT_THAT(sim::cbcEncrypt(key, iv, plain),
                ElementsAre(0x76, 0x49, 0xab, 0xac, 0x81, 0x19, 0xb2, 0x46, 0xce, 0xe9, 0x8e, 0x9b, 0x12, 0xe9, 0x19,
                            0x7d, 0x50, 0x86, 0xcb, 0x9b, 0x50, 0x72, 0x19, 0xee, 0x95, 0xdb, 0x11, 0x3a, 0x91, 0x76,
                            0x78, 0xb2));

    sim::RadioMeter meter{.id = "12345678", .key = key};
    const Bytes t = sim::radioTelegram(meter, 0x42);
    // L 44 M M A A A A V T 7A ACC ST CF CF, then one encrypted block (2F 2F and 6 record bytes).
    ASSERT_EQ(t.size(), 15u + 16u);
    // The length byte does not count itself: 30 for a telegram of 31 bytes.
    EXPECT_EQ(t[0], t.size() - 1);
    EXPECT_THAT(Bytes(t.begin() + 11, t.begin() + 15), ElementsAre(0x42, 0x00, 0x10, 0x05));
    // The first half of the initial vector is the maker, ID, version and type as sent, and the
    // second half repeats the access number eight times.
    std::array<std::uint8_t, 16> modeFiveIv{t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]};
    for (int i = 8; i < 16; ++i) modeFiveIv[i] = 0x42;
    // Filled with 2F throughout, so the two leading check bytes and the padding after the records
    // are in place once the records are copied in.
    Bytes block(16, 0x2F);
    std::copy(meter.records.begin(), meter.records.end(), block.begin() + 2);
    EXPECT_EQ(Bytes(t.begin() + 15, t.end()), sim::cbcEncrypt(key, modeFiveIv, block));
}

}  // namespace
