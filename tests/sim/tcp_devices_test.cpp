// The simulated gateways and the Xport bridge on the virtual network, and their packet engine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <variant>

#include "sim/devices/demo_network.h"
#include "sim/devices/gateway_packet.h"
#include "sim/devices/sim_gateway.h"
#include "sim/devices/sim_xport.h"
#include "sim/devices/telegram_log.h"
#include "sim/devices/telegrams.h"
#include "sim/world/world.h"

namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace gw = sim::gateway;

// An M-Bus short frame: start 10, control 7B, address 01, checksum, stop 16. The checksum is the
// control byte plus the address, 7B + 01 = 7C, so a request to another primary address needs both
// bytes changed.
const Bytes kReqUd2To1{0x10, 0x7B, 0x01, 0x7C, 0x16};
const gw::NetworkNumber kNet{10, 20, 30, 40};

// The reply of the meter at primary address 1. Its one record is an eight-digit BCD volume in
// litres, lowest digits first, so 78 56 34 12 reads as 12345678 litres. The tests compare against
// a fresh call of this function, so it has to give the same bytes every time.
Bytes meterReply() {
    return sim::rspUd(1, "12345678", "SIM", 0x01, 0x07, 0x2A, 0x00, {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12});
}

// Cuts the telegram out of a 300-byte data packet. Byte 22 holds the telegram length plus 4,
// modulo 256, and the cast undoes the wrap: a length byte of 0 gives 0 - 4 = -4, which becomes
// 252. Lengths from 256 up can't be told from short ones here, so use it only for telegrams of at
// most 255 bytes.
Bytes telegramOf(const Bytes& dataPacket) {
    const std::size_t n = static_cast<std::uint8_t>(dataPacket[22] - 4);
    return Bytes(dataPacket.begin() + 25, dataPacket.begin() + 25 + static_cast<std::ptrdiff_t>(n));
}

TEST(GatewayPacket, MasterPacketMatchesTheDocumentedExampleAndParsesBack) {
    // The bytes between the end of the telegram's part and the last two must be zero, because the
    // whole 300 bytes are compared.
    Bytes expected(300, 0x00);
    // Byte 10 is the sum of the ten bytes before it, 01 + 01 + 01 = 03. Byte 21 is the low byte of
    // the sum from byte 13 through the telegram: 07 + 11E = 125, so 25.
    const Bytes head{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03, 0x04,
                     0xA1, 0x07, 0x00, 0x00, 0x10, 0x7B, 0x01, 0x7C, 0x16, 0x25, 0xAA};
    std::copy(head.begin(), head.end(), expected.begin());
    // The low byte of the sum of bytes 0 to 297. Up to the AA the total is 19F, so 9F is stored,
    // followed by the stop byte 04.
    expected[298] = 0x9F;
    expected[299] = 0x04;
    const Bytes packet = gw::masterPacket({0, 0, 0, 0}, 1, 0xA1, kReqUd2To1);
    EXPECT_EQ(packet, expected);

    const auto parsed = gw::parseMasterPacket(packet);
    ASSERT_TRUE(std::holds_alternative<gw::MasterPacket>(parsed));
    EXPECT_EQ(std::get<gw::MasterPacket>(parsed).telegram, kReqUd2To1);
    EXPECT_EQ(std::get<gw::MasterPacket>(parsed).counter, 1);
    // A telegram of 256 bytes and more wraps the length byte; it is still found.
    const Bytes longOne(270, 0x33);
    EXPECT_EQ(std::get<gw::MasterPacket>(gw::parseMasterPacket(gw::masterPacket(kNet, 9, 0xA8, longOne))).telegram,
              longOne);
}

// Flips one bit in an otherwise good packet and expects exactly one flag. The sums that cover the
// flipped byte are made right again, since a stale sum would raise a fault of its own and hide the
// one under test.
TEST(GatewayPacket, EachSpoiltByteOfAMasterPacketGivesItsFlag) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t flags1;
    };
    // Offsets 21 and 22 are the telegram sum and the AA after it only because this telegram has
    // five bytes and starts at byte 16. A request of another length would move both.
    for (const Case& c : {Case{"start byte", 0, gw::flags1::kStartStop}, Case{"stop byte", 299, gw::flags1::kStartStop},
                          Case{"header sum", 10, gw::flags1::kHeaderChecksum},
                          Case{"packet sum", 298, gw::flags1::kHeaderChecksum},
                          Case{"telegram sum", 21, gw::flags1::kTelegramChecksum},
                          Case{"end of body", 22, gw::flags1::kLength}}) {
        Bytes packet = gw::masterPacket(kNet, 2, 0xA1, kReqUd2To1);
        packet[c.offset] ^= 0x01;
        // Keep the other sums right so that only the spoilt part is wrong.
        if (c.offset != 10 && c.offset != 0) packet[10] = gw::sum(packet, 0, 10);
        if (c.offset != 298 && c.offset != 299) packet[298] = gw::sum(packet, 0, 298);
        const auto parsed = gw::parseMasterPacket(packet);
        ASSERT_TRUE(std::holds_alternative<gw::PacketFault>(parsed)) << c.what;
        EXPECT_EQ(std::get<gw::PacketFault>(parsed).status.flags1, c.flags1) << c.what;
    }
}

TEST(GatewayPacket, AnswerLayoutPutsTheStatusAfterTheTelegramForEveryLength) {
    // The lengths sit around the wrap of the length byte: 251 gives 255, 252 gives 0, 255 gives 3
    // and 263 gives 267 - 256 = 11. Zero checks that an empty telegram still gets a full packet.
    for (std::size_t n : {0u, 2u, 60u, 251u, 252u, 254u, 255u, 263u}) {
        const Bytes telegram(n, 0x5A);
        const Bytes p = gw::dataPacket(kNet, 3, 0xA1, telegram, {.result = 7, .flags1 = 0x80, .flags2 = 0x02});
        ASSERT_EQ(p.size(), 300u);
        EXPECT_EQ(p[0], 0x01);
        EXPECT_EQ(p[299], 0x04);
        EXPECT_EQ(p[19], gw::sum(p, 0, 19));
        EXPECT_EQ(p[298], gw::sum(p, 0, 298));
        EXPECT_EQ(p[22], static_cast<std::uint8_t>(n + 4)) << n;
        EXPECT_EQ(Bytes(p.begin() + 25, p.begin() + 25 + static_cast<std::ptrdiff_t>(n)), telegram);
        // The status moves with the telegram: its result code stands seven bytes after the
        // telegram's end, then flags2, then flags1. The second flag byte comes first, which is
        // easy to swap when reading a packet by hand.
        EXPECT_EQ(p[n + 32], 7);
        EXPECT_EQ(p[n + 33], 0x02);
        EXPECT_EQ(p[n + 34], 0x80);
        EXPECT_EQ(Bytes(p.begin() + 1, p.begin() + 5), Bytes(kNet.begin(), kNet.end()));
    }
    // 263 is the longest telegram that fits: its flags1 lands on byte 263 + 34 = 297, just before
    // the packet sum at 298. One byte more would put the flag on the sum, so the builder throws.
    EXPECT_THROW(gw::dataPacket(kNet, 3, 0xA1, Bytes(264, 0)), std::length_error);
    // A status packet carries no telegram, so its result and flags have fixed places, 24 to 26,
    // again with flags2 ahead of flags1. Byte 21 is A5 here, where a data packet repeats the A1 of
    // the request.
    const Bytes status = gw::statusPacket(kNet, 0, {.result = 1, .flags1 = 0x10, .flags2 = 0x40});
    EXPECT_EQ(status[21], 0xA5);
    EXPECT_EQ(status[24], 1);
    EXPECT_EQ(status[25], 0x40);
    EXPECT_EQ(status[26], 0x10);
}

// The program's listener on the virtual network with one simulated gateway dialling in.
class DialInGatewayTest : public ::testing::Test {
protected:
    // The callbacks are in place before the server listens, so no accept or read can slip past the
    // records. Accepts, leaves and host names share one list, which lets the tests check their
    // order; packets are kept apart as raw bytes.
    DialInGatewayTest() {
        bus.addMeter({.primary = 1, .id = "12345678", .reply = meterReply()});
        server->onAccept = [this](int c) { events.push_back("accept " + std::to_string(c)); };
        server->onRead = [this](int c, const Bytes& d) {
            reads.push_back(d);
            readFrom.push_back(c);
        };
        server->onDisconnect = [this](int c) { events.push_back("leave " + std::to_string(c)); };
        server->onPeerHost = [this](int c, const std::string& h) {
            events.push_back("host " + std::to_string(c) + " " + h);
        };
        server->listen(59615);
    }
    // Builds a request for this gateway. The counter comes back in the answer, so a test that
    // compares a whole status packet must expect the counter it sent.
    Bytes request(const Bytes& telegram, std::uint16_t counter = 2) {
        return gw::masterPacket(kNet, counter, 0xA1, telegram);
    }
    // Gives empty bytes when nothing was read. Check the number of reads with ASSERT before
    // indexing into the result.
    Bytes lastRead() const { return reads.empty() ? Bytes{} : reads.back(); }

    // The order of these members matters, since they are constructed from top to bottom: the bus
    // takes its time from the world, the gateway needs the bus, and the attachment needs the world
    // and the gateway.
    sim::World world;
    sim::SimBus bus{[this] { return world.now() * 1000; }};
    std::unique_ptr<platform::TcpServer> server = world.createTcpServer();
    sim::SimGateway gateway{bus, {.networkNumber = kNet}};
    sim::VirtualTcpAttachment attachment{world.tcp(), world.scheduler(), gateway};
    std::vector<std::string> events;
    std::vector<Bytes> reads;
    std::vector<int> readFrom;
};

TEST_F(DialInGatewayTest, AnnouncesItselfThenRelaysTheBusAndReportsSilence) {
    ASSERT_TRUE(attachment.dialIn(59615, {.address = "10.1.2.3", .port = 4001, .host = "gw7.example",
                                          .lookupDelayMs = 30}));
    // One millisecond is enough for the accept and the first packet, but not for the host name,
    // which is delayed by 30 ms. The address and port are known at once.
    world.runFor(1);
    EXPECT_THAT(events, ElementsAre("accept 0"));
    EXPECT_EQ(server->peerAddress(0), "10.1.2.3");
    EXPECT_EQ(server->peerPort(0), 4001);
    EXPECT_EQ(server->peerHost(0), "") << "the look-up has not answered yet";
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(lastRead(), gw::statusPacket(kNet, 0, {})) << "the first packet carries the network number";
    world.runFor(40);
    EXPECT_THAT(events, ElementsAre("accept 0", "host 0 gw7.example"));
    EXPECT_EQ(server->peerHost(0), "gw7.example");

    server->send(0, request(kReqUd2To1));
    world.runFor(1000);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(lastRead()[21], 0xA1);
    EXPECT_EQ(telegramOf(lastRead()), meterReply());
    EXPECT_EQ(lastRead()[meterReply().size() + 32], 0) << "result code: success";
    EXPECT_THAT(bus.takeReceived(), ElementsAre(kReqUd2To1));

    // No meter has address 9. The checksum is right, 7B + 09 = 84, so the frame goes out on the
    // bus and the failure is a timeout rather than a refused telegram.
    server->send(0, request({0x10, 0x7B, 0x09, 0x84, 0x16}, 3));
    world.runFor(1000);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(lastRead(), gw::statusPacket(kNet, 3, {.result = 1, .flags2 = gw::flags2::kTimeout}));
    EXPECT_THAT(gateway.packets(), testing::SizeIs(2));
}

TEST_F(DialInGatewayTest, RefusesBadPacketsWithTheirFlagsAndKeepsGoing) {
    attachment.dialIn(59615);
    world.runFor(1);
    // Drops the announcement, so that the answers to the two bad packets are reads 0 and 1.
    reads.clear();
    Bytes spoilt = request(kReqUd2To1);
    // Both the header sum and the packet sum are now wrong, since the latter covers byte 10. They
    // share one flag, and the recorded fault names the header sum.
    spoilt[10] ^= 0xFF;
    server->send(0, spoilt);
    server->send(0, gw::masterPacket({9, 9, 9, 9}, 3, 0xA1, kReqUd2To1));
    world.runFor(10);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0][26], gw::flags1::kHeaderChecksum);
    EXPECT_EQ(reads[1][26], gw::flags1::kNetworkNumber);
    EXPECT_THAT(gateway.faults(), ElementsAre("header sum", "network number"));
    EXPECT_THAT(bus.received(), IsEmpty()) << "nothing bad reaches the bus";

    // The program's packet split by the network is put together again.
    const Bytes good = request(kReqUd2To1, 4);
    // Pieces of 120 and 180 bytes. The gateway has to hold the first until all 300 are there, and
    // must not answer it as a short packet.
    server->send(0, Bytes(good.begin(), good.begin() + 120));
    server->send(0, Bytes(good.begin() + 120, good.end()));
    world.runFor(1000);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(telegramOf(reads[2]), meterReply());
}

TEST_F(DialInGatewayTest, SpoilsItsStreamOnRequest) {
    // Set before dialling in, because the announcement is the packet that gets cut. The list names
    // the leading pieces and the rest follows as a last one: 300 - 100 - 150 = 50. With 20 ms
    // between them all three arrive within the 100 ms.
    gateway.options().pieces = {100, 150};
    gateway.options().pieceGapMs = 20;
    attachment.dialIn(59615);
    world.runFor(100);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].size(), 100u);
    EXPECT_EQ(reads[1].size(), 150u);
    EXPECT_EQ(reads[2].size(), 50u);

    // Late answer, with a stray byte in front of it.
    reads.clear();
    gateway.options().pieces.clear();
    // The answer is due after 3000 ms, so the first 2500 ms must stay silent and the next 1000
    // must bring it. The stray byte travels in the same read, hence 1 + 300 = 301 bytes.
    gateway.options().answerDelayMs = 3000;
    gateway.strayBeforeNextAnswer({0x55});
    server->send(0, request(kReqUd2To1));
    world.runFor(2500);
    EXPECT_THAT(reads, IsEmpty());
    world.runFor(1000);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].size(), 301u);
    EXPECT_EQ(reads[0][0], 0x55);

    // Two packets joined in one piece, a forced status, and a hang-up.
    reads.clear();
    // Raw bytes go out in one read and are not split at packet borders, so the receiver sees 600
    // bytes at once and has to find the second packet itself.
    gateway.sendRaw([] {
        Bytes two = gw::statusPacket(kNet, 0, {.result = 1, .flags1 = 0x10});
        const Bytes second = gw::dataPacket(kNet, 0, 0xA1, {0xE5});
        two.insert(two.end(), second.begin(), second.end());
        return two;
    }());
    gateway.options().answerDelayMs = 0;
    // Replaces the answer to the next request only in its content: the packet still carries that
    // request's counter, 5.
    gateway.answerNextWithStatus({.result = 1, .flags2 = gw::flags2::kGeneral});
    server->send(0, request(kReqUd2To1, 5));
    world.runFor(10);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].size(), 600u);
    EXPECT_EQ(reads[1], gw::statusPacket(kNet, 5, {.result = 1, .flags2 = gw::flags2::kGeneral}));
    gateway.hangUp();
    world.runFor(1);
    EXPECT_EQ(events.back(), "leave 0");
    EXPECT_EQ(server->connectionCount(), 0);
}

// Both gateways share one bus but have their own links. Connections are numbered in the order of
// dialling, so 1 is the second gateway.
TEST_F(DialInGatewayTest, ASecondGatewayThatIsTurnedAwayLeavesTheFirstWorking) {
    sim::SimGateway second{bus, {.networkNumber = {7, 7, 7, 7}}};
    sim::VirtualTcpAttachment secondLink{world.tcp(), world.scheduler(), second};
    attachment.dialIn(59615, {.address = "10.0.0.1"});
    secondLink.dialIn(59615, {.address = "10.0.0.2"});
    world.runFor(1);
    ASSERT_EQ(server->connectionCount(), 2);
    server->disconnect(1);
    // Checked without running the world: a drop by the program reaches the gateway at once, while
    // the server's own events wait for virtual time.
    EXPECT_FALSE(second.isConnected()) << "the second gateway learns it was dropped";
    EXPECT_TRUE(gateway.isConnected());
    reads.clear();
    server->send(0, request(kReqUd2To1));
    world.runFor(1000);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(telegramOf(reads[0]), meterReply());

    // Dialling in again after the program closed its listener: nobody answers.
    server->close();
    EXPECT_FALSE(gateway.isConnected());
    EXPECT_FALSE(attachment.dialIn(59615));
    server->listen(59615);
    EXPECT_TRUE(attachment.dialIn(59615));
    world.runFor(1);
    // The first link and the last one count; the attempt with no listener does not.
    EXPECT_EQ(gateway.connections(), 2);
}

TEST(LumoServerGateway, AnswersTheProgramThatConnectsAndCanDropHalfway) {
    sim::World world;
    sim::SimBus bus{[&world] { return world.now() * 1000; }};
    bus.addMeter({.primary = 1, .id = "12345678", .reply = meterReply()});
    // With hangUpAfterPackets at 2 the first request is answered and the second makes the gateway
    // drop the line instead. Nothing is announced, so the first read is already an answer.
    sim::SimGateway lumo{bus, {.networkNumber = kNet, .announce = false, .hangUpAfterPackets = 2}};
    sim::VirtualTcpAttachment attachment{world.tcp(), world.scheduler(), lumo};
    // Only a port is given, so the host the client names plays no part in finding this service.
    attachment.serveAt(59615);

    auto client = world.createTcpClient();
    std::vector<Bytes> reads;
    int disconnects = 0;
    bool connected = false;
    client->onConnect = [&] { connected = true; };
    client->onRead = [&](const Bytes& d) { reads.push_back(d); };
    client->onDisconnect = [&] { ++disconnects; };
    client->connectTo("192.168.0.50", 59615);
    world.runFor(1);
    ASSERT_TRUE(connected);
    EXPECT_THAT(reads, IsEmpty()) << "the server version says nothing until asked";
    client->send(gw::masterPacket(kNet, 2, 0xA1, kReqUd2To1));
    world.runFor(1000);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(telegramOf(reads[0]), meterReply());
    client->send(gw::masterPacket(kNet, 3, 0xA1, kReqUd2To1));
    world.runFor(1000);
    EXPECT_EQ(reads.size(), 1u) << "dropped in the middle of the operation";
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(client->isConnected());
}

TEST(XportBridge, PassesBytesAtTheMetersSpeedAndSplitsTheAnswer) {
    sim::World world;
    sim::SimBus bus{[&world] { return world.now() * 1000; }};
    bus.addMeter({.primary = 1, .id = "12345678", .baud = 9600, .reply = meterReply()});
    sim::SimXport xport{bus, {.baud = 9600}};
    sim::VirtualTcpAttachment attachment{world.tcp(), world.scheduler(), xport};
    // The outcome is worked out anew for each connect, from the options as they are then. That is
    // why the test can change refuse and connectDelayMs later without serving again.
    attachment.serveAt(10001, [&xport] {
        return sim::VirtualTcpService::Outcome{xport.options().connectDelayMs, xport.options().refuse};
    });

    auto client = world.createTcpClient();
    std::vector<Bytes> reads;
    std::vector<std::string> errors;
    bool connected = false;
    client->onConnect = [&] { connected = true; };
    client->onRead = [&](const Bytes& d) { reads.push_back(d); };
    client->onError = [&](int code, const std::string& text) {
        errors.push_back(std::to_string(code) + " " + text);
    };

    xport.options().refuse = true;
    client->connectTo("10.0.0.9", 10001);
    world.runFor(1);
    EXPECT_FALSE(connected);
    EXPECT_THAT(errors, ElementsAre("10061 Connection refused"));

    // A connect given up before it is made never arrives later.
    xport.options() = {.baud = 9600, .connectDelayMs = 300};
    client->connectTo("10.0.0.9", 10001);
    world.runFor(200);
    client->disconnect();
    // 400 ms have now passed since the connect, beyond its 300 ms delay, so a connect that was
    // merely hidden rather than cancelled would show up here.
    world.runFor(200);
    EXPECT_FALSE(connected);
    EXPECT_EQ(xport.connections(), 0);

    client->connectTo("10.0.0.9", 10001);
    world.runFor(299);
    EXPECT_FALSE(connected);
    world.runFor(1);
    ASSERT_TRUE(connected);
    client->send(kReqUd2To1);
    world.runFor(500);
    EXPECT_THAT(bus.takeReceived(), ElementsAre(kReqUd2To1));
    ASSERT_EQ(reads.size(), 2u) << "the answer comes in two reads";
    // Where the answer is split is left open; only the joined bytes have to equal the reply.
    Bytes whole = reads[0];
    whole.insert(whole.end(), reads[1].begin(), reads[1].end());
    EXPECT_EQ(whole, meterReply());

    // At another speed the meter hears nothing.
    reads.clear();
    // The meter stays at 9600, so the request is sent but can't be understood, and no error is
    // reported to the client.
    xport.options().baud = 2400;
    client->send(kReqUd2To1);
    world.runFor(500);
    EXPECT_THAT(reads, IsEmpty());
    client->disconnect();
    EXPECT_FALSE(xport.isConnected());
}

TEST(DemoNetwork, CollidesAtSeveralLevelsAndHasTwoMetersOnOneAddress) {
    const auto meters = sim::demoMeters();
    EXPECT_GE(meters.size(), 12u);
    std::set<std::string> ids;
    std::map<int, int> perAddress;
    for (const auto& m : meters) {
        ids.insert(m.id);
        ++perAddress[m.primary];
    }
    EXPECT_EQ(ids.size(), meters.size()) << "IDs are unique";
    // Exactly one address may hold two meters. An address with three would not be counted here.
    EXPECT_EQ(std::count_if(perAddress.begin(), perAddress.end(), [](auto& p) { return p.second == 2; }), 1);
    // A prefix of k digits that two or more meters share makes the search collide at level k.
    auto collisions = [&](std::size_t k) {
        std::map<std::string, int> prefixes;
        for (const auto& id : ids) ++prefixes[id.substr(0, k)];
        return std::count_if(prefixes.begin(), prefixes.end(), [](auto& p) { return p.second > 1; });
    };
    EXPECT_GE(collisions(1), 2);
    EXPECT_GE(collisions(2), 2);
    EXPECT_GE(collisions(4), 2);

    sim::World world;
    auto& bus = world.bus();
    sim::addDemoMeters(bus, 2400);
    EXPECT_EQ(bus.meters().size(), meters.size());
}

TEST(TelegramLog, MasksTheKeyBytesOfAReceiverKeyCommand) {
    // A long frame whose length 1B, 27, covers the 11 bytes from 53 to 12 and the 16 key bytes
    // added next. The key thus fills bytes 15 to 30, and only these turn into stars.
    Bytes key{0x68, 0x1B, 0x1B, 0x68, 0x53, 0xFE, 0x51, 0x0F, 0xFF, 0x0A, 0x14, 0x78, 0x56, 0x34, 0x12};
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(0xA0 + i));
    key.push_back(0x00);
    key.push_back(0x16);
    std::string expected = "68 1B 1B 68 53 FE 51 0F FF 0A 14 78 56 34 12 ";
    for (int i = 0; i < 16; ++i) expected += "** ";
    expected += "00 16 ";
    EXPECT_EQ(sim::maskedHexLine(key), expected);

    // Masking depends on the full frame and on the command byte at 7. When either differs the line
    // is the plain hex line, so ordinary telegrams are logged unchanged.
    const Bytes shortOne(key.begin(), key.begin() + 20);
    EXPECT_EQ(sim::maskedHexLine(shortOne), common::hexLine(shortOne));
    Bytes other = key;
    other[7] = 0x0E;  // another command
    EXPECT_EQ(sim::maskedHexLine(other), common::hexLine(other));
}

}  // namespace
