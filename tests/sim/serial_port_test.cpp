/*
 * Checks the simulated serial port apart from the program: which devices can be probed and opened,
 * what a closed port does, and when bytes arrive or are lost. The timing tests share a fixture
 * that sends a request at time zero, then let virtual time pass and read at chosen moments. Their
 * millisecond values follow from the baud rate and the 11 bits per byte, so a change to either
 * shifts the expected byte counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "sim/devices/telegrams.h"
#include "sim/world/world.h"

namespace {

using common::Bytes;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One device name with the outcome expected from the probe and from opening it.
struct PortCase {
    const char* name;
    // The probe must agree with open: true in just the rows that open without an error.
    bool probe;
    const char* openError;  // nullptr: opens
};

TEST(VirtualSerialPort, DeviceStateDecidesProbeAndOpen) {
    sim::World world;
    world.attachBus("COM1");
    world.attachBus("/dev/ttyUSB0");
    world.attachBus("COM3");
    // The device exists but is held elsewhere, which must give a different error from a missing
    // one.
    world.holdPort("COM3");
    const PortCase cases[] = {
        {"COM1", true, nullptr},
        {"/dev/ttyS0", true, nullptr},  // the same device as COM1
        {"/dev/ttyUSB0", true, nullptr},
        {"COM3", false, "Permission error while locking the device"},
        {"COM2", false, "No such file or directory"},
        {"", false, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = world.createSerialPort();
        // The probe takes the name as an argument and comes before setPortName, so it does not
        // depend on the port being set up.
        EXPECT_EQ(port->probeExclusive(c.name), c.probe);
        port->setPortName(c.name);
        if (c.openError) {
            try {
                port->open();
                // Reached only if open did not throw, which would otherwise pass unnoticed.
                ADD_FAILURE() << "opened";
            } catch (const std::runtime_error& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.openError));
            }
            EXPECT_FALSE(port->isOpen());
        } else {
            port->open();
            EXPECT_TRUE(port->isOpen());
            // A second port in the same world finds the device taken, and finds it free again once
            // the first is closed.
            auto second = world.createSerialPort();
            EXPECT_FALSE(second->probeExclusive(c.name)) << "in use while open";
            second->setPortName(c.name);
            EXPECT_THROW(second->open(), std::runtime_error);
            port->close();
            EXPECT_TRUE(second->probeExclusive(c.name));
        }
    }
}

// Only writing raises an error. Purging and reading must be harmless on a closed port, and reading
// gives no bytes.
TEST(VirtualSerialPort, ClosedPortRaisesOnWriteAndIgnoresTheRest) {
    sim::World world;
    world.attachBus("COM1");
    auto port = world.createSerialPort();
    port->setPortName("COM1");
    EXPECT_THROW(port->write({0x10, 0x40, 0x05, 0x45, 0x16}), std::runtime_error);
    port->purge();
    port->purgeInput();
    EXPECT_THAT(port->readAvailable(), IsEmpty());
}

// One meter at address 5 and a request already on its way when the test body starts at 0 ms.
class PortTiming : public ::testing::Test {
protected:
    void SetUp() override {
        bus.addMeter({.primary = 5, .id = "12345678", .reply = reply});
        port->setPortName("COM1");
        port->setBaudRate(2400);
        port->setParity(platform::Parity::Even);
        port->open();
        // 5 bytes of 11 bits at 2400 baud end at 22.9 ms; the answer starts 11 bit times later,
        // at 27.5 ms, and takes 4.58 ms per byte.
        port->write(sim::shortFrame(0x7B, 5));
    }
    // Declared first, and so destroyed last, because the bus reference and the port both come from
    // it.
    sim::World world;
    sim::SimBus& bus = world.attachBus("COM1");
    Bytes reply = sim::rspUd(5, "12345678", "ABC", 1, 7, 0x10, 0, {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12});
    std::unique_ptr<platform::SerialPort> port = world.createSerialPort();
};

TEST_F(PortTiming, ReadingTooEarlyGivesNothingThenAPartialFrame) {
    // Half a millisecond before the answer starts. The request ended at 22.9 ms, so the bus has
    // already heard it.
    world.runFor(27);
    EXPECT_THAT(port->readAvailable(), IsEmpty());
    EXPECT_THAT(bus.received(), ::testing::ElementsAre(sim::shortFrame(0x7B, 5)));
    // The seventh byte ends at 27.5 + 7 x 4.58 = 59.6 ms and the eighth only at 64.2 ms.
    world.runFor(33);  // 60 ms: seven bytes have arrived
    Bytes got = port->readAvailable();
    EXPECT_EQ(got, Bytes(reply.begin(), reply.begin() + 7));
    world.runFor(500);
    const Bytes rest = port->readAvailable();
    // The two reads joined must give the whole reply, with no byte lost or repeated between them.
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, reply);
}

// At 60 ms the same seven bytes have arrived and are dropped. The rest keeps coming, so the reader
// gets a frame without its beginning.
TEST_F(PortTiming, PurgeDropsWhatArrivedButNotWhatIsStillOnTheWire) {
    world.runFor(60);
    port->purgeInput();
    world.runFor(500);
    EXPECT_EQ(port->readAvailable(), Bytes(reply.begin() + 7, reply.end()));
}

TEST_F(PortTiming, PurgeAbortsBytesNotYetSentAndCloseLosesTheAnswer) {
    // Unlike purgeInput, this also discards output that is still waiting.
    port->purge();  // at once: the request never went out
    world.runFor(500);
    EXPECT_THAT(bus.received(), IsEmpty());
    port->write(sim::shortFrame(0x7B, 5));
    port->close();  // a closed port hears nothing; the answer arrives while closed
    world.runFor(500);
    port->open();
    EXPECT_THAT(port->readAvailable(), IsEmpty());
    // One telegram, the second: the purged one was not heard, while the one written just before
    // closing was.
    EXPECT_EQ(bus.received().size(), 1u) << "written bytes drain on close";
}

}  // namespace
