// The TCP links on the Qt platform, end to end: a primary scan through tovikset-sim's dial-in
// gateway (to the program's real listener) and through its Xport bridge finds the demo meters.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/free_port.h"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "gui/qt_test_app.h"
#include "io/io_wait.h"
#include "io/program_through_sim.h"
#include "io/scripted_qt_platform.h"
#include "sim/sim_process.h"

namespace {

using Lines = std::vector<std::string>;

// The demo meters at primary addresses 1 to 6.
const Lines kFirstSix{"12345678", "12345690", "23456780", "23456789", "34567890", "35000001"};

using testsupport::freePort;

class TcpThroughSim : public testing_io::ProgramThroughSim {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(simtest::kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
        makeFolder("tovikset-tcp-test-");
        startProgram();
        auto& s = settings->form();
        // A reply delayed by a loaded machine must not cost a meter: a second try, and a wait well
        // above loopback's delay (Fast replies end it as soon as a reply is whole).
        s.UD_retry_read.setPosition(1);
        main->form().UD_timeout.setPosition(2000);
        s.Check_fastReply.setChecked(true);
        s.Check_keepAlive.setChecked(false);
    }
    void scanFirstSix() {
        auto& f = main->form();
        f.UD_address_min.setPosition(1);
        f.UD_address_max.setPosition(6);
        platform->scripted.answer(platform::Answer::Yes);
        f.Butt_find_primary.userClick();
        ASSERT_TRUE(main->busGate().busy());
        ASSERT_TRUE(testing_io::waitFor([&] { return !main->busGate().busy(); }, 30'000));
    }
    int countContaining(const std::string& part) {
        const auto& log = main->form().Memo_current.lines();
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

TEST_F(TcpThroughSim, AScanThroughADialInGatewayFindsTheDemoMeters) {
    const int port = freePort();
    ASSERT_GT(port, 0);
    auto& s = settings->form();
    s.Check_ethernet.setChecked(true);
    s.Edit_tcp_port.setText(std::to_string(port));
    s.Edit_listen_address.setText("127.0.0.1");
    main->FormActivate();
    ASSERT_TRUE(main->link().state().listenerOpen);

    sim = std::make_unique<simtest::SimProcess>(
        std::vector<std::string>{"--quiet", "--baud", "19200", "--network", "10.20.30.40", "--gateway-dial",
                                 "127.0.0.1:" + std::to_string(port)});
    ASSERT_FALSE(sim->firstLine().empty());
    ASSERT_TRUE(testing_io::waitFor(
        [&] { return countContaining("Connected LUMO Network number: 10.20.30.40") == 1; }));
    scanFirstSix();
    EXPECT_EQ(ids(), kFirstSix);
    EXPECT_TRUE(main->link().state().gatewayConnected);
    EXPECT_EQ(countContaining("Wrong byte count"), 0);
}

TEST_F(TcpThroughSim, AScanThroughTheXportBridgeFindsTheDemoMeters) {
    sim = std::make_unique<simtest::SimProcess>(
        std::vector<std::string>{"--quiet", "--baud", "19200", "--xport", "0"});
    ASSERT_FALSE(sim->firstLine().empty());
    const std::string address = sim->line();
    ASSERT_EQ(address.rfind("xport 127.0.0.1:", 0), 0u) << address;
    auto& s = settings->form();
    s.Check_xport.setChecked(true);
    s.Edit_nodra_ip.setText("127.0.0.1");
    s.Edit_nodra_port.setText(address.substr(address.rfind(':') + 1));
    s.UD_eth_timeout.setPosition(10);

    scanFirstSix();
    EXPECT_EQ(ids(), kFirstSix);
    EXPECT_FALSE(main->link().state().xportConnected);
    EXPECT_EQ(countContaining("Connected TCP/IP, at "), 1);
    EXPECT_EQ(countContaining("Disconnected TCP/IP connection at "), 1);
}

}  // namespace

namespace {

// Gateways of another network are refused; the next gateway, of an accepted network, is heard
// and its first packet starts the automatic scan, on real sockets as on the virtual ones.
TEST_F(TcpThroughSim, AGatewayAcceptedAfterARefusedOneScansOnItsOwn) {
    const int port = freePort();
    ASSERT_GT(port, 0);
    auto& s = settings->form();
    s.Check_ethernet.setChecked(true);
    s.Edit_tcp_port.setText(std::to_string(port));
    s.Edit_listen_address.setText("127.0.0.1");
    s.Edit_accepted_networks.setText("1.2.3.4");
    s.Check_autombus.setChecked(true);
    auto& f = main->form();
    f.UD_address_min.setPosition(1);
    f.UD_address_max.setPosition(6);
    main->FormActivate();
    ASSERT_TRUE(main->link().state().listenerOpen);

    auto refused = std::make_unique<simtest::SimProcess>(std::vector<std::string>{
        "--quiet", "--baud", "19200", "--network", "10.20.30.40", "--gateway-dial", "127.0.0.1:" + std::to_string(port)});
    ASSERT_FALSE(refused->firstLine().empty());
    ASSERT_TRUE(testing_io::waitFor([&] { return countContaining("is not accepted, connection closed") >= 1; }));
    refused.reset();
    sim = std::make_unique<simtest::SimProcess>(std::vector<std::string>{
        "--quiet", "--baud", "19200", "--network", "1.2.3.4", "--gateway-dial", "127.0.0.1:" + std::to_string(port)});
    ASSERT_FALSE(sim->firstLine().empty());
    ASSERT_TRUE(testing_io::waitFor([&] { return countContaining("Connected LUMO Network number: 1.2.3.4") == 1; }));
    ASSERT_TRUE(testing_io::waitFor([&] { return main->busGate().busy(); }, 3000));
    ASSERT_TRUE(testing_io::waitFor([&] { return !main->busGate().busy(); }, 30'000));
    EXPECT_EQ(ids(), kFirstSix);
}

}  // namespace
