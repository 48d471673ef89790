// What has arrived on the link in use (peek, take, clear) and where a reply wait starts to count,
// on each of the four links against the simulated devices of the virtual world.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "common/event_log.h"
#include "link/line_timing.h"
#include "link/link_manager.h"
#include "mbus/frames.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/sim_gateway.h"
#include "sim/devices/sim_xport.h"
#include "sim/devices/telegrams.h"
#include "sim/world/world.h"

namespace {

using common::Bytes;
using links::LinkKind;

const Bytes kMeter =
    sim::rspUd(1, "12345678", "SIM", 1, 0x07, 0x2A, 0x00, {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12});

const char* kindName(LinkKind kind) {
    switch (kind) {
        case LinkKind::Serial:
            return "serial";
        case LinkKind::Gateway:
            return "gateway";
        case LinkKind::Lumo:
            return "LUMO-2";
        case LinkKind::Xport:
            return "Xport";
    }
    return "?";
}

// A link manager on the virtual world with one meter behind the link of `kind`: on the serial
// port's bus, or behind a dial-in gateway, a LUMO-2 server or a Xport device.
struct OneLink {
    sim::World world;
    links::LinkSettings settings;
    common::LineLog log;
    links::LinkManager link{world, log, [this] { return settings; }};
    // The devices come after the manager so that its sockets outlive them, as in the program.
    sim::SimBus tcpBus{[this] { return world.now() * 1000; }};
    std::unique_ptr<sim::TcpDevice> device;
    std::unique_ptr<sim::VirtualTcpAttachment> attachment;

    explicit OneLink(LinkKind kind) {
        settings.kind = kind;
        settings.speedText = "2400";
        settings.networkNumberText = "10.20.30.40";
        settings.ethTimeout = 20;
        world.attachBus("COM1").addMeter({.primary = 1, .id = "12345678", .reply = kMeter});
        tcpBus.addMeter({.primary = 1, .id = "12345678", .reply = kMeter});
        const sim::gateway::NetworkNumber net{10, 20, 30, 40};
        switch (kind) {
            case LinkKind::Serial:
                break;
            case LinkKind::Gateway:
                device = std::make_unique<sim::SimGateway>(tcpBus, sim::GatewayOptions{.networkNumber = net});
                attach();
                link.openListener("59615");
                attachment->dialIn(59615, {.address = "10.1.2.3", .port = 4001});
                world.runFor(50);  // the gateway's announcement
                break;
            case LinkKind::Lumo:
                device = std::make_unique<sim::SimGateway>(
                    tcpBus, sim::GatewayOptions{.networkNumber = net, .announce = false});
                attach();
                attachment->serveAt(59615);
                settings.remoteIp = "10.0.0.9";
                break;
            case LinkKind::Xport:
                device = std::make_unique<sim::SimXport>(tcpBus);
                attach();
                attachment->serveAt(10001);
                settings.remoteIp = "10.0.0.8";
                break;
        }
    }
    void attach() {
        attachment = std::make_unique<sim::VirtualTcpAttachment>(world.tcp(), world.scheduler(), *device);
    }
};

const LinkKind kAllKinds[] = {LinkKind::Serial, LinkKind::Gateway, LinkKind::Lumo, LinkKind::Xport};

TEST(ArrivedReply, IsPeekedWithoutTakingThenTakenOnceOnEveryLink) {
    for (LinkKind kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        OneLink l(kind);
        auto& link = l.link;
        ASSERT_TRUE(link.openLink());
        EXPECT_TRUE(link.peekArrived().empty());
        link.sendRequest(1);
        l.world.runFor(500);
        EXPECT_EQ(link.peekArrived(), kMeter);
        EXPECT_EQ(link.peekArrived(), kMeter);  // a peek leaves it for the next look
        EXPECT_EQ(link.takeArrived(), kMeter);
        EXPECT_TRUE(link.peekArrived().empty());
        EXPECT_TRUE(link.takeArrived().empty());

        // Emptying drops a network link's reply; the serial port's bytes stay until a purge.
        link.sendRequest(1);
        l.world.runFor(500);
        link.clearArrived();
        EXPECT_EQ(link.peekArrived(), kind == LinkKind::Serial ? kMeter : Bytes{});
        EXPECT_EQ(link.takeArrived(), kind == LinkKind::Serial ? kMeter : Bytes{});
        link.closeLink();
    }
}

// What a wait has seen of a reply still arriving comes first in the take, and nothing twice.
TEST(ArrivedReply, APartPeekedWhileArrivingIsTakenWithTheRest) {
    for (LinkKind kind : {LinkKind::Serial, LinkKind::Xport}) {  // the links that deliver a reply in parts
        SCOPED_TRACE(kindName(kind));
        OneLink l(kind);
        auto& link = l.link;
        ASSERT_TRUE(link.openLink());
        link.sendRequest(1);
        Bytes part;
        for (int ms = 0; ms < 1000 && part.empty(); ++ms) {
            l.world.runFor(1);
            part = link.peekArrived();
        }
        ASSERT_FALSE(part.empty());
        ASSERT_LT(part.size(), kMeter.size());
        EXPECT_EQ(part, Bytes(kMeter.begin(), kMeter.begin() + static_cast<std::ptrdiff_t>(part.size())));
        l.world.runFor(500);
        EXPECT_EQ(link.takeArrived(), kMeter);
        link.closeLink();
    }
}

TEST(ArrivedReply, TheSerialBytesReadAheadGoWithAPurge) {
    OneLink l(LinkKind::Serial);
    auto& link = l.link;
    ASSERT_TRUE(link.openLink());
    link.sendRequest(1);
    l.world.runFor(500);
    ASSERT_EQ(link.peekArrived(), kMeter);  // now held as read ahead
    link.purgeSerial(true);
    EXPECT_TRUE(link.takeArrived().empty());
    link.closeLink();
}

// The gateway's packet counts as arrived only once it is whole; taking it takes the arrival with it,
// so the operation's next tick waits for the next packet instead of handing the old reply again.
TEST(ArrivedReply, TakingAGatewayReplyTakesItsArrival) {
    OneLink l(LinkKind::Gateway);
    l.settings.timerReload = 3;
    auto& link = l.link;
    ASSERT_TRUE(link.openLink());
    link.sendRequest(1);
    l.world.runFor(500);
    ASSERT_TRUE(link.state().gatewayArrived);
    EXPECT_EQ(link.takeArrived(), kMeter);
    EXPECT_FALSE(link.state().gatewayArrived);
    EXPECT_EQ(link.takeReceived(), std::nullopt);

    link.sendRequest(1);
    l.world.runFor(500);
    ASSERT_TRUE(link.state().gatewayArrived);
    link.clearArrived();
    EXPECT_FALSE(link.state().gatewayArrived);
    EXPECT_EQ(link.takeReceived(), std::nullopt);
    link.closeLink();

    // A buffer filled but not flagged as arrived is not shown: the packet is not whole yet.
    {
        std::lock_guard lock(link.bufferLock());
        link.state().gatewayBuffer = kMeter;
    }
    EXPECT_TRUE(link.peekArrived().empty());
}

// The link in use decides whose buffer is looked at and emptied; the others keep theirs.
TEST(ArrivedReply, OnlyTheBufferOfTheLinkInUseIsTouched) {
    OneLink l(LinkKind::Xport);
    auto& link = l.link;
    auto& s = link.state();
    ASSERT_TRUE(link.openLink());
    {
        std::lock_guard lock(link.bufferLock());
        s.gatewayBuffer = {0xE5};
        s.gatewayArrived = true;
    }
    link.sendRequest(1);
    l.world.runFor(500);
    EXPECT_EQ(link.peekArrived(), kMeter);
    EXPECT_EQ(link.takeArrived(), kMeter);
    link.clearArrived();
    EXPECT_EQ(s.gatewayBuffer, Bytes{0xE5});
    EXPECT_TRUE(s.gatewayArrived);
    link.closeLink();
}

// A take is one step under the buffer lock: pieces the user-interface thread adds meanwhile are
// never lost between the copy and the emptying.
TEST(ArrivedReply, TakesWhilePiecesArriveLoseNothing) {
    OneLink l(LinkKind::Xport);
    auto& link = l.link;
    ASSERT_TRUE(link.openLink());
    auto& socket = l.world.tcp().lastClient();
    ASSERT_TRUE(socket.isConnected());

    std::atomic<bool> started = false, done = false;
    std::atomic<int> takesWithBytes = 0;
    Bytes taken;  // the worker's until it is joined
    std::thread worker([&] {
        started = true;
        while (!done) {
            const Bytes part = link.takeArrived();
            taken.insert(taken.end(), part.begin(), part.end());
            if (!part.empty()) ++takesWithBytes;
            std::this_thread::yield();
        }
    });
    while (!started) std::this_thread::yield();
    Bytes sent;
    // Until the worker has taken in the midst of arrivals often enough to have met one.
    for (int i = 0; i < 200'000 && takesWithBytes < 200; ++i) {
        const Bytes piece{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
        // A reply is bounded between takes; a worker that falls behind is waited for.
        while (link.peekArrived().size() + piece.size() > links::TcpClientTransport::kMaxReplyBytes)
            std::this_thread::yield();
        sent.insert(sent.end(), piece.begin(), piece.end());
        socket.injectRead(piece);
        l.world.runFor(1);
    }
    done = true;
    worker.join();
    const Bytes rest = link.takeArrived();
    taken.insert(taken.end(), rest.begin(), rest.end());
    EXPECT_EQ(taken, sent);
    link.closeLink();
}

TEST(LineTiming, BitTimesAreRoundedUpAndNoSpeedCountsAs2400) {
    struct Case {
        std::int64_t bits;
        int baud;
        std::int64_t us;
    };
    for (const Case& c :
         {Case{11, 2400, 4584}, Case{330, 2400, 137'500}, Case{1, 300, 3334}, Case{11, 9600, 1146},
          Case{55, 300, 183'334}, Case{0, 2400, 0}, Case{11, 0, 4584}, Case{11, -9600, 4584}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.baud));
        EXPECT_EQ(links::bitTimeUs(c.bits, c.baud), c.us);
    }
}

// A reply wait counts from when the request has left the line: the last serial write's start plus
// 11 bit times per byte at the line's speed; before any write, from now.
TEST(LineTiming, TheRequestEndsWhenItsLastBitHasLeftTheLine) {
    OneLink l(LinkKind::Serial);
    auto& link = l.link;
    EXPECT_EQ(link.requestEndUs(123'456, 2400), 123'456);
    ASSERT_TRUE(link.openLink());
    l.world.runFor(1000);
    EXPECT_EQ(link.requestEndUs(l.world.now() * 1000, 2400), l.world.now() * 1000);  // opening writes nothing
    const std::int64_t sentMs = l.world.now();
    link.sendRequest(1);  // 5 bytes
    l.world.runFor(300);
    EXPECT_EQ(link.requestEndUs(l.world.now() * 1000, 2400), sentMs * 1000 + 22'917);
    EXPECT_EQ(link.requestEndUs(0, 300), sentMs * 1000 + 183'334);
    link.sendTelegram(mbus::sndNke(1));  // the last write counts
    const std::int64_t nkeMs = l.world.now();
    EXPECT_EQ(link.requestEndUs(0, 9600), nkeMs * 1000 + links::bitTimeUs(55, 9600));
    link.closeLink();
}

}  // namespace
