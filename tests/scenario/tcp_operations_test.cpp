// The bus operations over the three TCP links: a primary scan and the secondary search (on its
// worker thread) find the meters behind a simulated gateway or Xport bridge, a dial-in gateway
// starts its automatic action, and nothing cuts into an operation that holds the link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "bus_fixture.h"
#include "mbus/frames.h"
#include "program.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/sim_gateway.h"
#include "sim/devices/sim_xport.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

enum class Kind { Gateway, Lumo, Xport };

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::Gateway:
            return "DialInGateway";
        case Kind::Lumo:
            return "LumoServer";
        case Kind::Xport:
            return "Xport";
    }
    return "Unknown";
}

// The program on one TCP link with three meters behind the device; the two IDs starting with 1
// collide at the search's top level.
struct TcpProgram : scenario::Program {
    Kind kind;
    sim::SimBus bus{[this] { return world.now() * 1000; }};
    std::unique_ptr<sim::TcpDevice> device;
    std::unique_ptr<sim::VirtualTcpAttachment> attachment;

    explicit TcpProgram(Kind k, const std::string& misc = "Retry=1\r\n", const std::string& ethernet = "KeepAlive=0\r\n")
        : kind(k) {
        for (auto [primary, id] : {std::pair{1, "12345678"}, {2, "19999999"}, {5, "55555555"}})
            bus.addMeter({.primary = primary, .id = id, .reply = scenario::waterReply(primary, id)});
        std::string settings = "[Misc]\r\n" + misc;
        switch (kind) {
            case Kind::Gateway:
                device = std::make_unique<sim::SimGateway>(bus, sim::GatewayOptions{.networkNumber = {10, 20, 30, 40}});
                settings += "UseEthernet=1\r\n[Ethernet]\r\n" + ethernet;
                break;
            case Kind::Lumo:
                device = std::make_unique<sim::SimGateway>(
                    bus, sim::GatewayOptions{.networkNumber = {10, 20, 30, 40}, .announce = false});
                settings += "UseLumoServ=1\r\n[NODRA]\r\nIP=10.0.0.9\r\nPort=\r\nNetNumber=10.20.30.40\r\n";
                break;
            case Kind::Xport:
                device = std::make_unique<sim::SimXport>(bus);
                settings += "UseNODRA=1\r\n[NODRA]\r\nIP=10.0.0.8\r\nPort=\r\nEthTimeout=20\r\n";
                break;
        }
        attachment = std::make_unique<sim::VirtualTcpAttachment>(world.tcp(), world.scheduler(), *device);
        if (kind == Kind::Lumo) attachment->serveAt(59615);
        if (kind == Kind::Xport) attachment->serveAt(10001);
        writeSettings(settings);
    }

    // Starts the program; a dial-in gateway then calls.
    void begin() {
        startLoggedIn();
        if (kind == Kind::Gateway) dial();
    }
    void dial() {
        ASSERT_TRUE(attachment->dialIn(59615, {.address = "10.1.2.3", .port = 4001}));
        world.runFor(50);
    }
    links::LinkManager& link() { return main().link(); }
    bool busy() { return main().busGate().busy(); }
    bool runToEnd(std::int64_t limitMs = 600'000) {
        return world.runUntil([&] { return !busy(); }, limitMs);
    }
    void setRange(int from, int to) {
        form().UD_address_min.setPosition(from);
        form().UD_address_max.setPosition(to);
    }
    void scan(int from, int to) {
        setRange(from, to);
        world.dialogs().answer(platform::Answer::Yes);
        form().Butt_find_primary.userClick();
    }
    void searchAll() {
        world.dialogs().answer(platform::Answer::Yes);
        form().Butt_find_all.userClick();
    }
    Lines tableIds() {
        Lines ids;
        auto& g = form().Grid_bmeters;
        for (int r = 1; r < g.rowCount(); ++r)
            if (!g.cell(0, r).empty()) ids.push_back(g.cell(0, r));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int countContaining(const std::string& part) {
        return static_cast<int>(
            std::count_if(log().begin(), log().end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    sim::SimGateway& gateway() { return static_cast<sim::SimGateway&>(*device); }
};

const Lines kAllIds{"12345678", "19999999", "55555555"};

class OverEachTcpLink : public ::testing::TestWithParam<Kind> {};

TEST_P(OverEachTcpLink, APrimaryScanFindsTheMeters) {
    TcpProgram p(GetParam());
    p.begin();
    p.scan(0, 6);
    EXPECT_TRUE(p.busy());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), kAllIds);
    EXPECT_EQ(p.form().Butt_find_primary.caption(), "Find");
    EXPECT_TRUE(p.form().Butt_find_id.usable());
    // Each address once, then the silent ones once more (Retry 1).
    const auto& sent = p.bus.received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), mbus::reqUd2(5, false)), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), mbus::reqUd2(3, false)), 2);
    if (GetParam() != Kind::Xport) {
        EXPECT_TRUE(p.gateway().faults().empty());
    }
}

TEST_P(OverEachTcpLink, TheSecondarySearchOnItsWorkerFindsTheMeters) {
    TcpProgram p(GetParam());
    p.begin();
    p.searchAll();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), kAllIds);
    EXPECT_EQ(p.lastLog(), "Secondary search thread terminated normally.");
    EXPECT_EQ(p.countContaining("Collision"), 1);
    EXPECT_TRUE(p.form().Butt_find_id.usable());
    if (GetParam() != Kind::Xport) {
        EXPECT_TRUE(p.gateway().faults().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(TcpLinks, OverEachTcpLink, ::testing::Values(Kind::Gateway, Kind::Lumo, Kind::Xport),
                         kindName);

TEST(DialInGateway, AutoReadByPrimaryAddressScansOnTheFirstValidPacket) {
    TcpProgram p(Kind::Gateway, "Retry=1\r\n", "KeepAlive=0\r\nAutoMbus=1\r\n");
    p.startLoggedIn();
    p.setRange(0, 6);
    p.world.dialogs().answer(platform::Answer::Yes);
    p.dial();
    EXPECT_TRUE(p.busy());
    EXPECT_TRUE(p.world.dialogs().shown().empty());  // the table is cleared without a question
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), kAllIds);
    EXPECT_TRUE(p.gateway().faults().empty());
}

TEST(DialInGateway, AnInvalidFirstPacketStartsNothingAndTheNextValidOneDoes) {
    TcpProgram p(Kind::Gateway, "Retry=1\r\n", "KeepAlive=0\r\nAutoMbus=1\r\n");
    p.gateway().options().announce = false;
    p.startLoggedIn();
    p.setRange(0, 2);
    p.world.dialogs().answer(platform::Answer::Yes);
    p.dial();
    common::Bytes spoiled = sim::gateway::statusPacket({10, 20, 30, 40}, 0, {});
    spoiled[298] ^= 0xFF;  // the packet sum no longer matches
    p.gateway().sendRaw(spoiled);
    p.world.runFor(50);
    EXPECT_FALSE(p.busy());
    p.gateway().sendStatus({});
    p.world.runFor(50);
    EXPECT_TRUE(p.busy());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), (Lines{"12345678", "19999999"}));
}

TEST(DialInGateway, AutoSearchSecondaryRunsTheSearch) {
    TcpProgram p(Kind::Gateway, "Retry=1\r\n", "KeepAlive=0\r\nAutoSec=1\r\n");
    p.startLoggedIn();
    p.world.dialogs().answer(platform::Answer::Yes);
    p.dial();
    EXPECT_TRUE(p.busy());
    EXPECT_EQ(p.form().Edit_id.text(), "FFFFFFFF");
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), kAllIds);
    EXPECT_EQ(p.lastLog(), "Secondary search thread terminated normally.");
}

TEST(DialInGateway, KeepAlivePingsNeverGoOutWhileAnOperationRuns) {
    TcpProgram p(Kind::Gateway, "Retry=1\r\n", "KeepAlive=1\r\nTReload=10\r\n");
    p.begin();
    p.world.runFor(10500);
    ASSERT_EQ(p.countContaining("Ping on "), 1);
    // A scan and a search stop the pings for good.
    p.scan(0, 40);
    ASSERT_TRUE(p.runToEnd());
    p.searchAll();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), kAllIds);
    p.world.runFor(20000);
    EXPECT_EQ(p.countContaining("Ping on "), 1);
    // The gateway calls again and its pings start again; a slow reading of all meters spans
    // several of their ticks and not one ping cuts into it.
    p.gateway().hangUp();
    p.world.runFor(50);
    p.dial();
    ASSERT_TRUE(p.form().Timer_keepAlive.enabled());
    p.gateway().options().answerDelayMs = 4000;
    const auto start = p.world.now();
    p.form().Readallmeters1.userClick();
    ASSERT_TRUE(p.busy());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_GT(p.world.now() - start, 10500);  // over at least one tick
    EXPECT_EQ(p.countContaining("Ping on "), 1);
    p.world.runFor(10500);
    EXPECT_EQ(p.countContaining("Ping on "), 2);
    // Every SND_NKE to 249 on the bus was a ping.
    const auto& sent = p.bus.received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), mbus::sndNke(249)), 2);
}

class ConnectWait : public ::testing::TestWithParam<Kind> {};

TEST_P(ConnectWait, AClickDuringTheConnectWaitStartsNoSecondOperation) {
    TcpProgram p(GetParam());
    // The LUMO-2 server answers a connect late; the Xport bridge is waited for in full anyway.
    if (GetParam() == Kind::Lumo)
        p.attachment->serveAt(59615, [] { return sim::VirtualTcpService::Outcome{.delayMs = 100}; });
    p.begin();
    // Clicks that land while the connect wait lets events run.
    int clicksDuringWait = 0;
    for (int at : {30, 60, 90}) {
        p.world.scheduler().postDelayed(at, [&] {
            if (!p.link().connectWaiting()) return;
            ++clicksDuringWait;
            p.world.dialogs().answer(platform::Answer::Yes);
            p.form().Butt_find_all.click();
            p.form().Butt_readall.click();
            p.form().Butt_find_primary.click();
        });
    }
    p.scan(0, 2);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_GT(clicksDuringWait, 0);
    EXPECT_EQ(p.tableIds(), (Lines{"12345678", "19999999"}));
    EXPECT_EQ(p.countContaining("Secondary search thread"), 0);
    EXPECT_EQ(p.countContaining("Checking "), 0);
    // One connect for the one operation.
    EXPECT_EQ(p.countContaining("Trying to connect to "), 1);
}

INSTANTIATE_TEST_SUITE_P(TcpLinks, ConnectWait, ::testing::Values(Kind::Lumo, Kind::Xport), kindName);

}  // namespace
