// The three TCP links against the simulated gateways and Xport bridge on the virtual network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "mbus/frames.h"
#include "program.h"
#include "sim/devices/gateway_packet.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/sim_gateway.h"
#include "sim/devices/sim_xport.h"
#include "sim/devices/telegrams.h"

namespace {

using common::Bytes;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
namespace gw = sim::gateway;

// Runs the program's TCP links over a virtual network: the listener that gateways dial into, the
// connection to a server and the one to a bridge. DialIn and Xport put a simulated meter behind
// such a peer, and an operation then goes through openLink, sendRequest, a stretch of simulated
// time, takeReceived and closeLink. Nothing arrives until that time runs, through runFor or the
// wait inside a connect. The last group feeds in bytes from peers that break the packet rules and
// checks that log lines, buffers and the single gateway slot stay bounded.
const Bytes kMeter = sim::rspUd(1, "12345678", "SIM", 1, 0x07, 0x2A, 0x00, {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12});
const gw::NetworkNumber kNet{10, 20, 30, 40};

// Counts lines that contain the text, not how often it occurs, so two hits in one line count once.
int countLines(const std::vector<std::string>& log, const std::string& part) {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// The program on the gateway link with one meter behind a dial-in gateway.
struct DialIn {
    // The order of the members matters: the bus reads the program's clock, the gateway uses the
    // bus, and the attachment uses the program's network and the gateway. They are built in this
    // order and destroyed in reverse.
    scenario::Program p;
    // The program's clock counts milliseconds and the bus gets it times 1000, so 50 becomes 50000.
    // The lambda holds this object's address, so the object must stay where it was built.
    sim::SimBus bus{[this] { return p.world.now() * 1000; }};
    sim::SimGateway gateway{bus, {.networkNumber = kNet}};
    sim::VirtualTcpAttachment attachment{p.world.tcp(), p.world.scheduler(), gateway};

    // The argument is a run of further lines for the [Ethernet] section, each with its own CR LF.
    // A text that mentions KeepAlive decides that key itself; otherwise it is switched off here.
    explicit DialIn(const std::string& ethernet = "") {
        bus.addMeter({.primary = 1, .id = "12345678", .reply = kMeter});
        // Keep-alive is on by default; its pings would count as traffic in most tests.
        const bool keepAlive = ethernet.find("KeepAlive") != std::string::npos;
        p.writeSettings("[Misc]\r\nUseEthernet=1\r\n[Ethernet]\r\n" + std::string(keepAlive ? "" : "KeepAlive=0\r\n") +
                        ethernet);
        p.startLoggedIn();
    }
    links::LinkManager& link() { return p.main().link(); }
    // The result says only whether the call got through to the listener on the usual port. A
    // gateway turned away later for its network number still gives true.
    bool dial(sim::TcpPeer peer = {.address = "10.1.2.3", .port = 4001, .host = "gw7.example"}) {
        const bool ok = attachment.dialIn(59615, std::move(peer));
        // The 50 ms let the call, the announcement and the answer to the name look-up arrive, so a
        // test can check the log straight away.
        p.world.runFor(50);
        return ok;
    }
    // One request/reply exchange as an operation timer sees it.
    std::optional<Bytes> readMeter(int address, int ticks = 1) {
        // An empty result stands for a link that did not open as well as for a reply that never
        // came. Each tick is 500 ms, and the wait ends with the first tick that finds a reply.
        if (!link().openLink()) return std::nullopt;
        link().sendRequest(address);
        std::optional<Bytes> got;
        for (int t = 0; t < ticks && !got; ++t) {
            p.world.runFor(500);
            got = link().takeReceived();
        }
        link().closeLink();
        return got;
    }
};

TEST(GatewayListener, RegistersTheGatewayAndReadsAMeterThroughIt) {
    DialIn d;
    EXPECT_THAT(d.p.log(), Contains("Socket is opened at port 59615"));
    ASSERT_TRUE(d.dial());
    const auto& log = d.p.log();
    EXPECT_THAT(log, Contains("Incoming request..."));
    // The announcement came before the name look-up answered; the name follows on its own line.
    EXPECT_THAT(log, Contains("Connected to 10.1.2.3, , port No 4001"));
    EXPECT_THAT(log, Contains("Host name of 10.1.2.3: gw7.example"));
    EXPECT_THAT(log, Contains("Connected LUMO Network number: 10.20.30.40"));
    EXPECT_EQ(countLines(log, "Packet: 01 0A 14 1E 28 "), 1);
    EXPECT_TRUE(d.link().state().gatewayConnected);

    auto reply = d.readMeter(1);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, kMeter);
    // The program sent a single packet, the meter request; the announcement came from the gateway
    // and is not among these.
    ASSERT_EQ(d.gateway.packets().size(), 1u);
    EXPECT_EQ(d.gateway.packets()[0].telegram, mbus::reqUd2(1, false));
    EXPECT_TRUE(d.gateway.faults().empty());
    // The gateway hangs up: no link until it dials again.
    d.gateway.hangUp();
    // The hang-up reaches the program only when simulated time moves on.
    d.p.world.runFor(10);
    EXPECT_FALSE(d.link().openLink());
    d.link().closeLink();
    EXPECT_THAT(d.p.lastLog(), HasSubstr("Connection to 10.1.2.3 closed by client at "));
}

TEST(GatewayListener, ASecondGatewayIsRefusedAndTheFirstKeepsWorking) {
    DialIn d("AutoMbus=1\r\n");
    int scans = 0;
    // Replaces the button's action, so the automatic scan is counted but does not occupy the bus
    // that readMeter() needs.
    d.p.form().Butt_find_primary.onClick = [&] { ++scans; };
    ASSERT_TRUE(d.dial());
    ASSERT_TRUE(d.readMeter(1).has_value());
    EXPECT_EQ(scans, 1);
    sim::SimGateway second{d.bus, {.networkNumber = {7, 7, 7, 7}}};
    sim::VirtualTcpAttachment secondLink{d.p.world.tcp(), d.p.world.scheduler(), second};
    // The caller is from another address and network, so nothing but the occupied slot can be the
    // reason for turning it away.
    secondLink.dialIn(59615, {.address = "10.9.9.9", .port = 5000});
    d.p.world.runFor(50);
    EXPECT_THAT(d.p.log(), Contains(HasSubstr("Incoming connection ignored at ")));
    EXPECT_FALSE(second.isConnected());
    // Still registered, the counter runs on and no second scan started.
    EXPECT_TRUE(d.link().state().gatewayConnected);
    EXPECT_EQ(d.link().state().packetCounter, 2);
    EXPECT_EQ(scans, 1);
    auto reply = d.readMeter(1);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, kMeter);
    // Refusing the second caller must not touch the first connection, not even to close and reopen
    // it.
    EXPECT_THAT(d.p.log(), Not(Contains(HasSubstr("Connection to 10.1.2.3 closed"))));
}

TEST(GatewayListener, PiecesOfAPacketGiveOnePacketLineAndAStrayByteOneWrongCount) {
    DialIn d;
    // A packet has 300 bytes, so it comes in parts of 100, 150 and the remaining 50. This is set
    // before dialling because the announcement has to be split too.
    d.gateway.options().pieces = {100, 150};
    ASSERT_TRUE(d.dial());
    EXPECT_EQ(countLines(d.p.log(), "Packet: "), 1);
    // The 10 stray bytes and the 300 of the answer make the 310 in the log line below.
    d.gateway.strayBeforeNextAnswer(Bytes(10, 0xEE));
    ASSERT_TRUE(d.link().openLink());
    d.link().sendRequest(1);
    d.p.world.runFor(500);
    // Wrong count for the 310 bytes, and the meter's answer is still read.
    EXPECT_THAT(d.p.log(), Contains("Wrong byte count in the telegram, 310"));
    auto reply = d.link().takeReceived();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, kMeter);
    d.link().closeLink();
    // A second read without stray bytes shows that nothing of the first was left in the buffer.
    EXPECT_EQ(d.readMeter(1), kMeter);
}

TEST(GatewayListener, ALateReplyWithinTheReloadTicksIsTaken) {
    DialIn d("TReload=3\r\n");
    // An answer after 1200 ms misses the ticks at 500 and 1000 and is found at 1500, the third of
    // the four that readMeter() is allowed here.
    d.gateway.options().answerDelayMs = 1200;
    ASSERT_TRUE(d.dial());
    auto reply = d.readMeter(1, 4);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, kMeter);
    EXPECT_THAT(d.p.log(), Not(Contains("Timer overload...")));
}

TEST(GatewayListener, TenQuietMinutesReopenTheListenerAndDropTheGateway) {
    DialIn d;
    ASSERT_TRUE(d.dial());
    // Stops just short of the ten minutes, which are 600000 ms. The next 2000 ms cross that limit,
    // so the two checks enclose it.
    d.p.world.runFor(599000);
    EXPECT_TRUE(d.gateway.isConnected());
    d.p.world.runFor(2000);
    EXPECT_FALSE(d.gateway.isConnected());
    EXPECT_FALSE(d.link().state().gatewayConnected);
    EXPECT_TRUE(d.link().state().listenerOpen);
    // One line from the start and one from the reopening.
    EXPECT_EQ(countLines(d.p.log(), "Socket is opened at port 59615"), 2);
    // With no gateway connected there is nothing to time out, so the timer has to be off until the
    // next call.
    EXPECT_FALSE(d.p.form().Timer_close_socket.enabled());
    // The gateway dials again and is heard.
    ASSERT_TRUE(d.dial());
    EXPECT_EQ(d.readMeter(1), kMeter);
}

TEST(GatewayListener, KeepAlivePingsWaitWhileAnOperationHoldsTheLink) {
    DialIn d("KeepAlive=1\r\n");
    ASSERT_TRUE(d.dial());
    EXPECT_TRUE(d.p.form().Timer_keepAlive.enabled());
    // One ping falls into the first ten seconds, which shows that the pings run before the link is
    // held.
    d.p.world.runFor(10000);
    EXPECT_EQ(countLines(d.p.log(), "Ping on "), 1);
    ASSERT_EQ(d.gateway.packets().size(), 1u);
    EXPECT_EQ(d.gateway.packets()[0].telegram, mbus::sndNke(249));
    ASSERT_TRUE(d.link().openLink());
    // Twice the time that brought the first ping passes, and the count still stays at one, since a
    // ping would cut into the exchange that holds the link.
    d.p.world.runFor(20000);
    EXPECT_EQ(countLines(d.p.log(), "Ping on "), 1);
    d.link().closeLink();
}

TEST(GatewayListener, AGatewayOfAnotherNetworkIsClosedBeforeAnyAutomaticAction) {
    DialIn d("AutoMbus=1\r\nAcceptedNetworks=1.2.3.4, 5.6.7.8\r\n");
    int scans = 0;
    d.p.form().Butt_find_primary.onClick = [&] { ++scans; };
    // The call itself succeeds. The gateway can be judged only once its announcement has named its
    // network, and that has to happen before the scan is started.
    ASSERT_TRUE(d.dial());
    EXPECT_THAT(d.p.log(), Contains("Gateway 10.1.2.3 with network number 10.20.30.40 is not accepted, connection closed"));
    EXPECT_EQ(scans, 0);
    EXPECT_FALSE(d.gateway.isConnected());
    EXPECT_FALSE(d.link().state().gatewayConnected);
}

TEST(GatewayListener, AGatewayAcceptedAfterARefusedOneStartsItsAutomaticScan) {
    DialIn d("AutoMbus=1\r\nAcceptedNetworks=1.2.3.4\r\n");
    ASSERT_TRUE(d.dial());  // 10.20.30.40: refused
    // The refused gateway must leave the bus gate free, or the scan for the accepted one below
    // could not begin.
    EXPECT_FALSE(d.p.main().busGate().busy());
    sim::SimGateway accepted{d.bus, {.networkNumber = {1, 2, 3, 4}}};
    sim::VirtualTcpAttachment call{d.p.world.tcp(), d.p.world.scheduler(), accepted};
    ASSERT_TRUE(call.dialIn(59615, {.address = "10.1.2.4", .port = 4002, .host = "gw8.example"}));
    d.p.world.runFor(50);
    EXPECT_THAT(d.p.log(), Contains("Connected LUMO Network number: 1.2.3.4"));
    EXPECT_TRUE(d.link().state().gatewayConnected);
    // The button keeps its real action in this test, so the scan shows up as the activity holding
    // the gate.
    EXPECT_EQ(d.p.main().busGate().activity(), ops::Activity::Scan);
}

TEST(GatewayListener, ListensOnTheAddressOfTheSettings) {
    DialIn d("ListenAddress=127.0.0.1\r\n");
    // The server is looked up by port and is null when nothing listens there.
    auto* server = d.p.world.tcp().serverAt(59615);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->listenAddress(), "127.0.0.1");
}

// An empty text means no listener at all, while a text that is no port falls back to 59615 with a
// line saying so. Leading zeros are accepted, so "04001" is 4001, and the range is checked at both
// ends with 0, 65535 and 65536.
TEST(GatewayListener, PortTextsOfTheSettings) {
    struct Case {
        const char* port;
        int listensAt;  // 0: not listening
        const char* line;
        const char* notAPort = nullptr;  // the line before it, for a text that is no port
    };
    // Kept in a variable of its own because the cases store only pointers to its characters, which
    // have to stay valid through the loop.
    const std::string usual = "Socket is opened at port 59615";
    for (const Case& c :
         {Case{"", 0, "Socket port is not defined in Settings..."},
          Case{"4001", 4001, "Socket is opened at port 4001"},
          Case{"04001", 4001, "Socket is opened at port 4001"},
          Case{"65535", 65535, "Socket is opened at port 65535"},
          Case{"12ab", 59615, usual.c_str(), "The port to listen \"12ab\" is not a port 1 to 65535, port 59615 is used"},
          Case{"12x45", 59615, usual.c_str(), "The port to listen \"12x45\" is not a port 1 to 65535, port 59615 is used"},
          Case{"0", 59615, usual.c_str(), "The port to listen \"0\" is not a port 1 to 65535, port 59615 is used"},
          Case{"65536", 59615, usual.c_str(), "The port to listen \"65536\" is not a port 1 to 65535, port 59615 is used"},
          Case{"1234567890", 59615, usual.c_str(),
               "The port to listen \"1234567890\" is not a port 1 to 65535, port 59615 is used"},
          Case{"4002", 0, "Exception opening socket - The bound address is already in use"}}) {
        scenario::Program p;
        // Taken before the start, so the last case has a proper port number and still cannot open
        // it. That must be reported as it is and not lead to the usual port.
        p.world.tcp().occupyPort(4002);
        p.writeSettings(std::string("[Misc]\r\nUseEthernet=1\r\n[Ethernet]\r\nKeepAlive=0\r\nPort=") + c.port + "\r\n");
        p.startLoggedIn();
        // The line has to match as a whole, not just contain the text.
        EXPECT_THAT(p.log(), Contains(c.line)) << c.port;
        if (c.notAPort) {
            EXPECT_THAT(p.log(), Contains(c.notAPort)) << c.port;
        } else {
            // A port that was understood must not bring the warning, not even when opening it
            // fails.
            EXPECT_THAT(p.log(), Not(Contains(HasSubstr("is not a port")))) << c.port;
        }
        EXPECT_EQ(p.main().link().state().listenerOpen, c.listensAt != 0) << c.port;
        if (c.listensAt != 0) {
            EXPECT_NE(p.world.tcp().serverAt(c.listensAt), nullptr) << c.port;
        }
    }
}

TEST(GatewayListener, KeyBytesRelayedInAPacketAreMasked) {
    DialIn d;
    ASSERT_TRUE(d.dial());
    d.link().sendRequest(1);  // past the first packet
    d.p.world.runFor(500);
    // The length byte 0x1B is 27: the eleven bytes from 0x53 to 0x12 and the sixteen key bytes
    // added below.
    Bytes key{0x68, 0x1B, 0x1B, 0x68, 0x53, 0x01, 0x51, 0x0F, 0xFF, 0x0A, 0x14, 0x78, 0x56, 0x34, 0x12};
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(0xC0 + i));
    // The 27 bytes add up to 0x5D in the low byte, so this checksum does not fit. The key has to
    // be masked all the same, whether the frame is valid or not.
    key.push_back(0x00);
    key.push_back(0x16);
    d.gateway.sendData(key);
    d.p.world.runFor(50);
    const std::string line = d.p.lastLog();
    ASSERT_THAT(line, HasSubstr("Packet: "));
    // Seventeen places are masked, sixteen for the key and one for the checksum, which is a sum
    // over the key bytes and would tell something about them.
    EXPECT_THAT(line, HasSubstr("12 ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** 16 "));  // checksum too
    EXPECT_THAT(line, Not(HasSubstr("C0 C1 C2")));
}

TEST(GatewayListener, AReceiverKeyReplyRelayedInAPacketIsMasked) {
    DialIn d;
    ASSERT_TRUE(d.dial());
    d.link().sendRequest(1);  // past the first packet
    d.p.world.runFor(500);
    // The last byte, 0x10, is 16 and equals the number of key bytes that follow. Everything up to
    // it stays readable in the log; the key and the checksum behind it do not.
    Bytes user{0x01, 0x00, 0x00, 0x00, 0xF6, 0x3D, 0x01, 0x36, 0x05, 0x00, 0x00, 0x00, 0x0F, 0xFF, 0x8A, 0x10};
    for (int i = 0; i < 16; ++i) user.push_back(static_cast<std::uint8_t>(0xC0 + i));
    d.gateway.sendData(sim::longFrame(0x08, 0x14, 0x72, user));
    d.p.world.runFor(50);
    const std::string line = d.p.lastLog();
    ASSERT_THAT(line, HasSubstr("Packet: "));
    EXPECT_THAT(line, HasSubstr("0F FF 8A 10 ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** 16 "));
    EXPECT_THAT(line, Not(HasSubstr("C0 C1")));
}

// The LUMO-2 server version the program connects to.
TEST(LumoServer, ConnectsAndReadsAMeter) {
    scenario::Program p;
    sim::SimBus bus{[&p] { return p.world.now() * 1000; }};
    bus.addMeter({.primary = 1, .id = "12345678", .reply = kMeter});
    // Here the program makes the call, so the peer announces nothing, and the network number comes
    // from NetNumber in the settings instead.
    sim::SimGateway lumo{bus, {.networkNumber = kNet, .announce = false}};
    sim::VirtualTcpAttachment attachment{p.world.tcp(), p.world.scheduler(), lumo};
    attachment.serveAt(59615);
    // An empty Port means 59615 here, the port served above. For the listener an empty text means
    // not listening.
    p.writeSettings("[Misc]\r\nUseLumoServ=1\r\n[NODRA]\r\nIP=10.0.0.9\r\nPort=\r\nNetNumber=10.20.30.40\r\n");
    p.startLoggedIn();
    auto& link = p.main().link();
    ASSERT_TRUE(link.openLink());
    EXPECT_THAT(p.log(), Contains("Trying to connect to LUMO-2 server..."));
    EXPECT_THAT(p.log(), Contains(HasSubstr(", server 10.0.0.9")));
    link.sendRequest(1);
    p.world.runFor(500);
    EXPECT_EQ(link.takeReceived(), kMeter);
    link.closeLink();
    EXPECT_TRUE(lumo.faults().empty());
    // A refused connection gives up after the wait and leaves the socket inactive.
    lumo.hangUp();
    // Lets the program notice the lost connection, so the next openLink() has to connect anew and
    // meets the refusal.
    p.world.runFor(10);
    attachment.serveAt(59615, [] { return sim::VirtualTcpService::Outcome{.refused = true}; });
    EXPECT_FALSE(link.openLink());
    link.closeLink();
    EXPECT_THAT(p.log(), Contains("Socket error #10061"));
    // No EthTimeout is stored, so the default of 50 applies and gives 510 ms; the bridge tests
    // store 20 and get 210 ms. Both fit ten times the value plus 10.
    EXPECT_THAT(p.log(), Contains(HasSubstr("No connection to LUMO-2 server 10.0.0.9:59615 within 510 ms")));
}

TEST(LumoServer, ABadRemotePortIsReported) {
    scenario::Program p;
    // Unlike the listener's port, a remote port out of range is not replaced by a usual one: no
    // connection is tried and the line below is the last in the log.
    p.writeSettings("[Misc]\r\nUseLumoServ=1\r\n[NODRA]\r\nIP=10.0.0.9\r\nPort=99999\r\n");
    p.startLoggedIn();
    EXPECT_FALSE(p.main().link().openLink());
    p.main().link().closeLink();
    EXPECT_EQ(p.lastLog(), "Remote IP and Port are not properly set...");
}

// The Xport bridge the program connects to.
struct Xport {
    scenario::Program p;
    sim::SimBus bus{[this] { return p.world.now() * 1000; }};
    sim::SimXport xport{bus};
    sim::VirtualTcpAttachment attachment{p.world.tcp(), p.world.scheduler(), xport};
    // Read anew at each connection attempt, so a test can change it after the fixture is built.
    int delayMs = 0;
    Xport() {
        bus.addMeter({.primary = 1, .id = "12345678", .reply = kMeter});
        // The port used when the Port setting is left empty, as it is below.
        attachment.serveAt(10001, [this] { return sim::VirtualTcpService::Outcome{.delayMs = delayMs}; });
        p.writeSettings("[Misc]\r\nUseNODRA=1\r\n[NODRA]\r\nIP=10.0.0.8\r\nPort=\r\nEthTimeout=20\r\n");
        p.startLoggedIn();
    }
};

// The hidden connect buttons are each link's connect step: one try, and the connection they
// make is the one the next operation's openLink takes.
TEST(LumoServer, TheHiddenConnectButtonsConnectForTheNextOperation) {
    {
        // This program lives in a block of its own and is gone before the bridge's program is
        // built.
        scenario::Program p;
        sim::SimBus bus{[&p] { return p.world.now() * 1000; }};
        sim::SimGateway lumo{bus, {.networkNumber = kNet, .announce = false}};
        sim::VirtualTcpAttachment attachment{p.world.tcp(), p.world.scheduler(), lumo};
        attachment.serveAt(59615);
        p.writeSettings("[Misc]\r\nUseLumoServ=1\r\n[NODRA]\r\nIP=10.0.0.9\r\nPort=\r\nNetNumber=10.20.30.40\r\n");
        p.startLoggedIn();
        EXPECT_FALSE(p.form().Butt_lumo.visible());
        EXPECT_EQ(p.form().Butt_lumo.caption(), "Connect to LUMO");
        // click() works on a hidden button, so the connect step can be run although no user can
        // reach it.
        p.form().Butt_lumo.click();
        EXPECT_TRUE(p.main().link().state().lumoConnected);
        ASSERT_TRUE(p.main().link().openLink());
        p.main().link().closeLink();
        // Still one attempt after openLink(), which shows that it took the connection made by the
        // button and did not try again.
        EXPECT_EQ(countLines(p.log(), "Trying to connect to LUMO-2 server..."), 1);
    }
    Xport x;
    EXPECT_FALSE(x.p.form().Butt_connect_xport.visible());
    EXPECT_EQ(x.p.form().Butt_connect_xport.caption(), "Connect to Xport");
    x.p.form().Butt_connect_xport.click();
    EXPECT_TRUE(x.p.main().link().state().xportConnected);
    ASSERT_TRUE(x.p.main().link().openLink());
    EXPECT_EQ(countLines(x.p.log(), "Trying to connect to DSV-Q7 ethernet..."), 1);
    x.p.main().link().closeLink();
}

TEST(XportLink, ConnectWaitsItsFullLengthAndEveryOperationReconnects) {
    Xport x;
    auto& link = x.p.main().link();
    bool heldDuringWait = false;
    // Posted before openLink(), which does not return until its wait is over. The check therefore
    // runs 50 ms into the wait, from inside it.
    x.p.world.scheduler().postDelayed(50, [&] { heldDuringWait = link.connectWaiting(); });
    const auto start = x.p.world.now();
    ASSERT_TRUE(link.openLink());
    // The bridge accepts without delay, yet the wait lasts its full 210 ms: connecting early does
    // not shorten it.
    EXPECT_EQ(x.p.world.now() - start, 210);
    EXPECT_TRUE(heldDuringWait);
    EXPECT_FALSE(link.connectWaiting());
    link.sendRequest(1);
    x.p.world.runFor(500);
    EXPECT_EQ(link.takeReceived(), kMeter);  // both reads of the split answer
    link.closeLink();
    // closeLink() drops this connection, so the second operation has to connect again, which the
    // counts of two below confirm.
    ASSERT_TRUE(link.openLink());
    link.closeLink();
    EXPECT_EQ(countLines(x.p.log(), "Trying to connect to DSV-Q7 ethernet..."), 2);
    EXPECT_EQ(countLines(x.p.log(), "Connected TCP/IP, at "), 2);
    EXPECT_EQ(countLines(x.p.log(), "Disconnected TCP/IP connection at "), 2);
}

TEST(XportLink, AConnectLaterThanTheWaitIsAbandoned) {
    Xport x;
    // 400 ms lies well beyond the 210 ms wait, so the acceptance would come after the program has
    // given up.
    x.delayMs = 400;
    auto& link = x.p.main().link();
    EXPECT_FALSE(link.openLink());
    link.closeLink();
    EXPECT_THAT(x.p.log(), Contains("No connection to DSV-Q7 ethernet 10.0.0.8:10001 within 210 ms"));
    // Runs past the moment of the late acceptance, to show that it does not bring the abandoned
    // connection to life.
    x.p.world.runFor(1000);
    EXPECT_FALSE(link.state().xportConnected);
    EXPECT_EQ(x.xport.connections(), 0);
}

}  // namespace

// Peers that do not play by the packets' rules: what they cost the program stays bounded.
namespace hostile {

// A gateway's packet whose packet sum is wrong.
Bytes badPacket() {
    Bytes packet = gw::dataPacket(kNet, 2, 0xA1, kMeter);
    // Flipping all bits of a byte gives a different value whatever it was, so the sum is wrong for
    // certain. Byte 298 is the last but one of the 300.
    packet[298] ^= 0xFF;
    return packet;
}

TEST(HostilePeers, ABadPacketFloodWritesEachKindOfLineTenTimesASecondAndCountsTheRest) {
    DialIn d;
    auto& server = *d.p.world.tcp().serverAt(59615);
    // A bare connection with no simulated gateway behind it, so only the bytes given here arrive.
    const int peer = server.injectAccept("10.6.6.6", 6666);
    d.p.world.runFor(50);
    // No time passes between the packets, so all 200 fall into the same second of the log's limit.
    for (int i = 0; i < 200; ++i) server.farRead(peer, badPacket());  // 60 000 bytes within a second
    d.p.world.runFor(100);
    const auto& log = d.p.log();
    EXPECT_EQ(countLines(log, "Error in packet CRC of LUMO-2 response..."), 10);
    // The summary line names the kind as "Packet" without a colon, so it is not counted here.
    EXPECT_EQ(countLines(log, "Packet: "), 10);
    // The summary is written once the second is over: 200 packets less the 10 written leave 190.
    d.p.world.runFor(1000);
    EXPECT_THAT(log, Contains("... 190 more lines \"Error in packet CRC of LUMO-2 response...\" left out"));
    EXPECT_THAT(log, Contains("... 190 more lines \"Packet\" left out"));
    // The next second writes its ten again.
    for (int i = 0; i < 11; ++i) server.farRead(peer, badPacket());
    d.p.world.runFor(1100);
    EXPECT_EQ(countLines(log, "Packet: "), 20);
    EXPECT_THAT(log, Contains("... 1 more lines \"Packet\" left out"));
}

TEST(HostilePeers, ACallerThatSendsNoValidPacketGivesTheSlotBackToTheGateways) {
    DialIn d;
    auto& server = *d.p.world.tcp().serverAt(59615);
    const int squatter = server.injectAccept("10.6.6.6", 6666);
    d.p.world.runFor(50);
    // A stray byte every ten seconds is no sign of a gateway.
    for (int i = 0; i < 2; ++i) {
        // Bytes come at about 0, 10 and 20 seconds. If each one restarted the wait, the caller
        // would still be connected after 30 seconds.
        server.farRead(squatter, {0xEE});
        d.p.world.runFor(10'000);
    }
    // Still connected after about 20 seconds, so the closing further down is due to the
    // thirty-second limit and not to the stray byte itself.
    EXPECT_TRUE(server.farConnected(squatter));
    server.farRead(squatter, {0xEE});
    d.p.world.runFor(10'000);
    EXPECT_THAT(d.p.log(), Contains("Gateway 10.6.6.6 sent no valid packet, connection closed"));
    EXPECT_FALSE(server.farConnected(squatter));
    EXPECT_FALSE(d.link().state().gatewayConnected);
    // The slot has to be free again, since only one gateway is served at a time and a held slot
    // would turn this call away.
    ASSERT_TRUE(d.dial());
    EXPECT_TRUE(d.link().state().gatewayConnected);
    EXPECT_EQ(d.readMeter(1), kMeter);
    // A gateway that spoke once is heard even when it stays quiet past the thirty seconds.
    d.p.world.runFor(60'000);
    EXPECT_TRUE(d.gateway.isConnected());
}

TEST(HostilePeers, BytesThatNeverFormAPacketCloseTheCallerAtSixtyFourKilobytes) {
    DialIn d;
    auto& server = *d.p.world.tcp().serverAt(59615);
    const int peer = server.injectAccept("10.6.6.6", 6666);
    d.p.world.runFor(50);
    // 63 blocks of 1024 bytes are 64512, just below the limit of 65536. The one block after the
    // check reaches it exactly.
    for (int i = 0; i < 63; ++i) server.farRead(peer, Bytes(1024, 0xEE));
    d.p.world.runFor(10);
    EXPECT_TRUE(server.farConnected(peer));
    server.farRead(peer, Bytes(1024, 0xEE));
    d.p.world.runFor(10);
    EXPECT_FALSE(server.farConnected(peer));
    EXPECT_THAT(d.p.log(), Contains("Gateway 10.6.6.6 sent no valid packet, connection closed"));
    // The lines about the junk obey the same limit of ten a second, so a flood of bytes does not
    // become a flood of lines.
    EXPECT_LE(countLines(d.p.log(), "Wrong byte count in the telegram, "), 10);
    // Junk between the valid packets of a gateway is counted afresh after each of them.
    ASSERT_TRUE(d.dial());
    for (int i = 0; i < 40; ++i) d.gateway.sendRaw(Bytes(1024, 0xEE));
    d.p.world.runFor(2000);
    // This exchange brings a valid packet between two runs of 40 blocks. Together the runs are 80
    // kilobytes and would pass the limit, but each one alone stays below it.
    ASSERT_TRUE(d.link().openLink());
    d.link().sendRequest(1);
    d.p.world.runFor(500);
    d.link().closeLink();
    for (int i = 0; i < 40; ++i) d.gateway.sendRaw(Bytes(1024, 0xEE));
    d.p.world.runFor(2000);
    EXPECT_TRUE(d.gateway.isConnected());
}

TEST(HostilePeers, AnXportReplyIsCutAtFourKilobytesAndReadsAsABadFrame) {
    Xport x;
    auto& link = x.p.main().link();
    ASSERT_TRUE(link.openLink());
    link.sendRequest(1);
    auto& socket = x.p.world.tcp().lastClient();
    // Put in before time runs on, so the 30000 bytes belong to the reply of the request just sent.
    for (int i = 0; i < 30; ++i) socket.injectRead(Bytes(1000, 0x68));  // 30 000 bytes
    x.p.world.runFor(500);
    // One line for the whole reply, however many reads come after the cut.
    EXPECT_EQ(countLines(x.p.log(), "Reply longer than 4096 bytes, the rest dropped"), 1);
    const auto reply = link.takeReceived();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 4096u);
    // The cut reply is handed over as received, and it is the decoder that turns it down.
    EXPECT_FALSE(x.p.main().decodeReply(*reply));
    // The next request's reply is whole again.
    link.sendRequest(1);
    x.p.world.runFor(500);
    EXPECT_EQ(link.takeReceived(), kMeter);
    link.closeLink();
}

TEST(HostilePeers, ALumoReplyIsCutAtFourKilobytesAndReadsAsNoReply) {
    scenario::Program p;
    sim::SimBus bus{[&p] { return p.world.now() * 1000; }};
    bus.addMeter({.primary = 1, .id = "12345678", .reply = kMeter});
    sim::SimGateway lumo{bus, {.networkNumber = kNet, .announce = false}};
    sim::VirtualTcpAttachment attachment{p.world.tcp(), p.world.scheduler(), lumo};
    attachment.serveAt(59615);
    p.writeSettings("[Misc]\r\nUseLumoServ=1\r\n[NODRA]\r\nIP=10.0.0.9\r\nPort=\r\nNetNumber=10.20.30.40\r\n");
    p.startLoggedIn();
    auto& link = p.main().link();
    ASSERT_TRUE(link.openLink());
    link.sendRequest(1);
    // The cast to a reference throws if the link does not use the virtual socket, so the test
    // cannot go on with a wrong one.
    auto& socket = dynamic_cast<sim::VirtualTcpClient&>(link.lumoClientSocket());
    for (int i = 0; i < 100; ++i) socket.injectRead(gw::dataPacket(kNet, 2, 0xA1, kMeter));  // 30 000 bytes
    p.world.runFor(500);
    EXPECT_EQ(countLines(p.log(), "Reply longer than 4096 bytes, the rest dropped"), 1);
    EXPECT_LE(countLines(p.log(), "Done!"), 10);
    // The result is present but empty, which is not the same as no result: an empty optional would
    // not equal Bytes{}. The 4096 bytes kept are not passed on, unlike on the bridge link.
    EXPECT_EQ(link.takeReceived(), Bytes{});
    // A new request starts a fresh reply, so nothing of the overlong one may reach the next
    // reading.
    link.sendRequest(1);
    p.world.runFor(500);
    EXPECT_EQ(link.takeReceived(), kMeter);
    link.closeLink();
}

}  // namespace hostile
