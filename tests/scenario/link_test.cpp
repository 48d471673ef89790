// Opening and closing links around an operation, sending and taking what was received.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mbus/frames.h"
#include "program.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/telegrams.h"

namespace {

using common::Bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives the main window's link object over its four transports: the serial port, the gateway,
// Lumo and Xport. An operation calls openLink, sends with sendRequest or sendTelegram, polls
// takeReceived and ends with closeLink; connection flags, buffers and the packet counter live in
// link.state(), which some tests set by hand in place of a real connection. An empty optional from
// takeReceived means keep waiting, while an engaged one without bytes means that nothing has come.
// The constant is the meter reply that several tests expect back byte for byte.
const Bytes kWaterMeter = sim::rspUd(5, "12345678", "ABC", 1, 0x07, 0x55, 0x00, {0x0C, 0x13, 0x27, 0x04, 0x85, 0x02});

// The reply is collected in two parts because takeReceived hands over what has arrived so far and
// does not wait for a whole frame. Joining the parts in order is the caller's work, and the frame
// check is made on the joined bytes.
TEST(SerialLink, ReplyOfAMeterIsTakenAndChecked) {
    scenario::Program p;
    p.writeSettings("[Com port]\r\nName=COM2\r\nSpeed=2400\r\n");
    auto& bus = p.world.attachBus("COM2");
    bus.addMeter({.primary = 5, .id = "12345678", .reply = kWaterMeter});
    p.startLoggedIn();
    auto& link = p.main().link();

    ASSERT_TRUE(link.openLink());
    EXPECT_EQ(p.lastLog(), "COM2 - 2400,8,Even");
    EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM2 - 2400,8,Even");
    link.sendRequest(5);
    EXPECT_EQ(p.lastLog(), "COM2 - 2400,8,Even");  // a request logs no "Sent: " line
    // With start, parity and stop bit a byte takes 11 bits, about 4.6 ms at 2400 baud, so after 10
    // ms not even the 5-byte request is through.
    p.world.runFor(10);
    auto early = link.takeReceived();
    ASSERT_TRUE(early.has_value());
    EXPECT_LT(early->size(), kWaterMeter.size());  // still on the wire
    p.world.runFor(500);
    auto reply = link.takeReceived();
    ASSERT_TRUE(reply.has_value());
    Bytes whole = *early;
    whole.insert(whole.end(), reply->begin(), reply->end());
    EXPECT_EQ(whole, kWaterMeter);
    common::LineLog checkLog;
    EXPECT_TRUE(mbus::checkLongFrame(whole, checkLog));
    EXPECT_THAT(bus.received(), ElementsAre(mbus::reqUd2(5, false)));

    link.closeLink();
    EXPECT_FALSE(link.state().serialOpen);
    EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM2 is closed");
    link.takeReceived();
    EXPECT_EQ(p.lastLog(), "No valid physical connection... ");
}

// The serial port runs its calls on the user-interface thread; a worker's send waits there while
// the timer ticks of the same operation take what arrived.
TEST(SerialLink, AWorkerSendsWhileTimerTicksReceive) {
    scenario::Program p;
    p.writeSettings("[Com port]\r\nName=COM2\r\nSpeed=2400\r\n");
    p.world.attachBus("COM2").addMeter({.primary = 5, .id = "12345678", .reply = kWaterMeter});
    p.startLoggedIn();
    auto& link = p.main().link();
    auto& scheduler = p.world.scheduler();
    ASSERT_TRUE(link.openLink());

    Bytes got;  // touched on the user-interface thread only
    auto timer = scheduler.startTimer(10, [&] {
        auto part = link.takeReceived();
        if (part) got.insert(got.end(), part->begin(), part->end());
    });
    std::atomic<bool> done = false;
    scheduler.workerStarted();
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            link.sendRequest(5);
            scheduler.sleep(800);
        }
        done = true;
        scheduler.workerFinished();
    });
    // Runs the user-interface side until the worker is done, about 3 * 800 = 2400 ms of virtual
    // time against a limit of 10000. Joining first would hang, because the worker's send waits for
    // this thread.
    const bool finished = p.world.runUntil([&] { return done.load(); }, 10'000);
    worker.join();
    // Stopped before the assertion, which leaves the function on failure while the timer's lambda
    // still refers to got and link.
    scheduler.stopTimer(timer);
    ASSERT_TRUE(finished);
    Bytes three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), kWaterMeter.begin(), kWaterMeter.end());
    EXPECT_EQ(got, three);
    link.closeLink();
}

// Two requests go out before the link is reopened and one after, so the bus shows where the
// setting takes effect. The checksum changes with the control field: 7B + FE = 179 gives 79, and
// 5B + FE = 159 gives 59.
TEST(SerialLink, RequestControlFieldFollowsUse5B) {
    scenario::Program p;
    auto& bus = p.world.attachBus("COM1");
    p.startLoggedIn();
    auto& link = p.main().link();
    ASSERT_TRUE(link.openLink());
    link.sendRequest(254);
    // The settings of an operation hold until its link closes; the next operation takes the new one.
    p.settings().Check_5B.setChecked(true);
    link.sendRequest(254);
    p.world.runFor(1000);
    link.closeLink();
    ASSERT_TRUE(link.openLink());
    link.sendRequest(254);
    p.world.runFor(1000);
    EXPECT_THAT(bus.received(), ElementsAre(Bytes{0x10, 0x7B, 0xFE, 0x79, 0x16}, Bytes{0x10, 0x7B, 0xFE, 0x79, 0x16},
                                           Bytes{0x10, 0x5B, 0xFE, 0x59, 0x16}));
}

// A held port is an ordinary outcome: openLink logs the reason, returns false and leaves
// serialOpen false, without throwing. The language is read at start, so each round needs a fresh
// Program.
TEST(SerialLink, PortHeldByAnotherProgramIsReportedInTheLanguageInForce) {
    for (bool italian : {false, true}) {
        scenario::Program p;
        p.writeSettings(std::string("[Com port]\r\nName=COM3\r\n[Misc]\r\nLanguage=") + (italian ? "2" : "1") + "\r\n");
        p.world.holdPort("COM3");
        p.startLoggedIn();
        EXPECT_FALSE(p.main().link().openLink());
        EXPECT_EQ(p.lastLog(), italian ? "La porta selezionata (COM3) e utilizzata da un\"altra applicazione!"
                                       : "The selected serial port (COM3) is in use by another program!");
        EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM3 is closed");
        EXPECT_FALSE(p.main().link().state().serialOpen);
    }
}

// The status bar repeats 1200 and even as typed while the port runs at the fallback speed. The
// text cannot prove that speed, so a meter listening at 2400 baud serves as the probe.
TEST(SerialLink, SpeedAndParityTextsFallBackButAreShownAsTyped) {
    scenario::Program p;
    p.writeSettings("[Com port]\r\nSpeed=1200\r\nParity=even\r\n");
    auto& bus = p.world.attachBus("COM1");
    bus.addMeter({.primary = 1, .id = "00000001", .baud = 2400, .reply = kWaterMeter});
    p.startLoggedIn();
    auto& link = p.main().link();
    ASSERT_TRUE(link.openLink());
    EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM1 - 1200,8,even");
    EXPECT_EQ(link.serialPort().isOpen(), true);
    // At the fallback speed of 2400 baud a 2400-baud meter understands the request.
    link.sendRequest(1);
    p.world.runFor(1000);
    EXPECT_FALSE(link.takeReceived()->empty());
}

// Unlike the number 1200, which falls back to another speed, text that is no number makes openLink
// throw. A direct caller gets the exception; a click handler's exception ends in the log instead.
TEST(SerialLink, SpeedThatIsNoNumberStopsTheOpening) {
    scenario::Program p;
    p.writeSettings("[Com port]\r\nSpeed=fast\r\n");
    p.world.attachBus("COM1");
    p.startLoggedIn();
    EXPECT_THROW(p.main().link().openLink(), std::invalid_argument);
    EXPECT_FALSE(p.main().link().state().serialOpen);
    // From a button the failure becomes one line of the event log.
    p.form().Butt_readonce.onClick = [&] { p.main().link().openLink(); };
    p.form().Butt_readonce.userClick();
    EXPECT_EQ(p.lastLog(), "'fast' is not a valid integer value");
}

// No port is opened here, so a "Sent: " line reports the attempt and does not prove that bytes
// left the program.
TEST(SerialLink, SentLineEvenWithThePortClosed) {
    scenario::Program p;
    p.startLoggedIn();
    p.main().link().sendTelegram(mbus::sndNke(0xFE));
    EXPECT_EQ(p.lastLog(), "Sent: 10 40 FE 3E 16 ");
}

TEST(SerialLink, SentLineHidesTheKeyOfAReceiverKeyCommand) {
    scenario::Program p;
    p.startLoggedIn();
    // The length 1B is 27: the 11 bytes from 53 to 12 plus the 16 key bytes appended below. The
    // key runs from A0 to AF, so an A0 in the log could only come from an unmasked key.
    Bytes key{0x68, 0x1B, 0x1B, 0x68, 0x53, 0x01, 0x51, 0x0F, 0xFF, 0x0A, 0x14, 0x78, 0x56, 0x34, 0x12};
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(0xA0 + i));
    key.insert(key.end(), {0x00, 0x16});
    p.main().link().sendTelegram(key);
    EXPECT_THAT(p.lastLog(), HasSubstr("78 56 34 12 ** ** "));
    EXPECT_THAT(p.lastLog(), ::testing::Not(HasSubstr("A0")));
    // A builder may name other secret bytes itself.
    p.main().link().sendTelegram(mbus::sndNke(0xFE), {.offset = 2, .length = 1});
    EXPECT_EQ(p.lastLog(), "Sent: 10 40 ** 3E 16 ");
}

// closeLink runs here without a link having been opened, once for each transport. The flag has to
// fall even then, or the next read would still count as a full read.
TEST(SerialLink, CloseLinkAlwaysClearsFullReadMode) {
    for (const char* link : {"", "UseEthernet=1", "UseNODRA=1", "UseLumoServ=1"}) {
        scenario::Program p;
        p.writeSettings(std::string("[Misc]\r\n") + link + "\r\n");
        p.startLoggedIn();
        p.main().operationState().fullReadMode = true;
        p.main().link().closeLink();
        EXPECT_FALSE(p.main().operationState().fullReadMode) << link;
    }
}

TEST(GatewayLink, WithoutAGatewayNothingIsOpenedOrSent) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nUseEthernet=1\r\n");
    p.startLoggedIn();
    auto& link = p.main().link();
    // Counted after the start, so the loop below reports only lines added by openLink or
    // sendTelegram.
    std::size_t lines = p.log().size();
    EXPECT_FALSE(link.openLink());
    link.sendTelegram(mbus::sndNke(1));
    for (std::size_t i = lines; i < p.log().size(); ++i) ADD_FAILURE() << p.log()[i];
    EXPECT_EQ(link.state().packetCounter, 1);
}

// TReload=2 grants two ticks without data. Ticks one and two return an empty optional; the packet
// in tick three is taken as a normal reply, with no overload logged and overloadTicks at 0.
TEST(GatewayLink, TimerReloadWaitsForThePacket) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nUseEthernet=1\r\n[Ethernet]\r\nTReload=2\r\n");
    p.startLoggedIn();
    auto& link = p.main().link();
    auto& state = link.state();
    state.listenerOpen = state.gatewayConnected = true;
    EXPECT_FALSE(link.takeReceived().has_value());
    EXPECT_FALSE(link.takeReceived().has_value());
    state.gatewayBuffer = kWaterMeter;  // the reply packet arrives during the third tick
    state.gatewayArrived = true;
    auto third = link.takeReceived();
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(*third, kWaterMeter);
    EXPECT_THAT(p.log(), ::testing::Not(::testing::Contains("Timer overload...")));
    EXPECT_EQ(state.overloadTicks, 0);
}

// Without TReload the first empty tick is already an overload. The caller gets an engaged optional
// without bytes, which tells this tick from one to be waited out. The overloadLine option replaces
// the logged text for the call it is passed to.
TEST(GatewayLink, WithoutReloadEveryEmptyTickIsAnOverload) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nUseEthernet=1\r\n");
    p.startLoggedIn();
    auto& link = p.main().link();
    auto r = link.takeReceived();
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(p.lastLog(), "Timer overload...");
    link.takeReceived({.overloadLine = "Timer overload"});
    EXPECT_EQ(p.lastLog(), "Timer overload");
}

// The counter numbers the packet being sent and rises afterwards: the request carries 1, the
// telegram 2, and 3 is left for the next. The two calls also differ in body kind, kBodyRequest
// against kBodyTelegram.
TEST(GatewayLink, PacketsGoToTheConnectedGatewayAndRaiseTheCounter) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nUseEthernet=1\r\n");
    p.startLoggedIn();
    auto& link = p.main().link();
    auto& server = p.world.tcp().lastServer();
    server.listen(59615);
    server.injectAccept("10.0.0.7");
    p.world.runFor(1);
    link.state().listenerOpen = link.state().gatewayConnected = true;
    ASSERT_TRUE(link.openLink());
    link.sendRequest(5);
    link.sendTelegram(mbus::sndNke(5));
    ASSERT_EQ(server.sends(0).size(), 2u);
    EXPECT_EQ(server.sends(0)[0], links::wrapPacket(mbus::reqUd2(5, false), links::kBodyRequest, 1, {}));
    EXPECT_EQ(server.sends(0)[1], links::wrapPacket(mbus::sndNke(5), links::kBodyTelegram, 2, {}));
    EXPECT_EQ(link.state().packetCounter, 3);
    // A telegram too long for a packet is not sent at all.
    link.sendTelegram(Bytes(281, 0x11));
    EXPECT_EQ(server.sends(0).size(), 2u);
}

// Two operations send one request each. Without CloseTCP the connection survives closeLink, so
// there is one connect and the counter goes 1, 2, 3. With it the second operation connects again
// and restarts at 1, which leaves 2.
TEST(LumoLink, OneConnectionServesSeveralOperationsUnlessCloseTcpIsTicked) {
    for (bool closeTcp : {false, true}) {
        scenario::Program p;
        p.writeSettings(std::string("[Misc]\r\nUseLumoServ=1\r\n[NODRA]\r\nNetNumber=1.2.3.4\r\nCloseTCP=") +
                        (closeTcp ? "1" : "0") + "\r\n");
        p.startLoggedIn();
        auto& link = p.main().link();
        int connects = 0;
        p.world.tcp().setConnectOutcome(sim::TcpRegistry::ConnectOutcome{});
        link.connectLumo = [&] {
            if (link.state().lumoConnected) return;
            ++connects;
            link.lumoClientSocket().connectTo("10.0.0.1", 10001);
            // The connect completes while virtual time runs, so isConnected is read after a step.
            p.world.runFor(1);
            link.state().lumoConnected = link.lumoClientSocket().isConnected();
        };
        for (int op = 0; op < 2; ++op) {
            ASSERT_TRUE(link.openLink());
            link.sendRequest(1);
            link.closeLink();
        }
        EXPECT_EQ(connects, closeTcp ? 2 : 1);
        // A new connection starts the count afresh.
        EXPECT_EQ(link.state().packetCounter, closeTcp ? 2 : 3);
        EXPECT_EQ(link.state().networkNumber, (links::NetworkNumber{1, 2, 3, 4}));
        EXPECT_EQ(link.state().lumoConnected, !closeTcp);
    }
}

// closeLink drops this connection, where the Lumo one stays up unless CloseTCP is set, so the next
// operation has to go through connectXport again. Without that callback openLink returns false.
TEST(XportLink, EveryOperationConnectsAndDisconnects) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nUseNODRA=1\r\n");
    p.startLoggedIn();
    auto& link = p.main().link();
    EXPECT_FALSE(link.openLink());  // no connection step: not connected
    link.connectXport = [&] { link.state().xportConnected = true; };
    ASSERT_TRUE(link.openLink());
    link.state().xportBuffer = {0xE5};
    EXPECT_EQ(*link.takeReceived(), Bytes{0xE5});
    link.sendRequest(1);
    EXPECT_TRUE(link.state().xportBuffer.empty());  // a send clears what the last reply left
    link.closeLink();
    EXPECT_FALSE(link.state().xportConnected);
}

// Applying the dialog drops the connected gateway and calls openListener once, with the port just
// typed. The callback installed here records the port and sets listenerOpen in place of a real
// listener.
TEST(SettingsApply, DropsTheGatewayAndReopensTheListenerAtTheNewPort) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nUseEthernet=1\r\n");
    p.startLoggedIn();
    std::vector<std::string> opened;
    p.main().openListener = [&](const std::string& port) {
        opened.push_back(port);
        p.main().link().state().listenerOpen = true;
    };
    auto& state = p.main().link().state();
    state.listenerOpen = state.gatewayConnected = true;
    p.form().Settings1.userClick();
    p.settings().Edit_tcp_port.setText("4000");
    p.settings().BitBtn1.userClick();
    EXPECT_FALSE(state.gatewayConnected);
    EXPECT_EQ(opened, (std::vector<std::string>{"4000"}));
    EXPECT_TRUE(state.listenerOpen);
}

}  // namespace
