// The Qt server and client sockets over loopback TCP.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "gui/platform_qt_tcp.h"
#include "gui/qt_test_app.h"
#include "io/io_wait.h"
#include "sim/devices/gateway_packet.h"
#include "sim/sim_process.h"

namespace {

using common::Bytes;
using testing_io::waitFor;

// Joins one server and one client in the same process and turns their callbacks into plain fields
// the tests can wait on. Bases are constructed before members and destroyed after them, so what
// WithApp sets up is there before either socket and outlives both.
class TcpLoopbackTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    TcpLoopbackTest() {
        server.onAccept = [this](int connection) { accepted.push_back(connection); };
        // TCP keeps the order of bytes but not the bounds of a send, so one send may arrive in
        // several reads. The pieces are appended, and the tests wait for a total size, not for one
        // call.
        server.onRead = [this](int connection, const Bytes& data) {
            readFrom = connection;
            serverGot.insert(serverGot.end(), data.begin(), data.end());
        };
        server.onDisconnect = [this](int connection) {
            left.push_back(connection);
            countWhenLeaving = server.connectionCount();
        };
        client.onConnect = [this] { connected = true; };
        client.onRead = [this](const Bytes& data) {
            clientGot.insert(clientGot.end(), data.begin(), data.end());
        };
        client.onDisconnect = [this] { ++clientDisconnects; };
        client.onError = [this](int code, const std::string& error) {
            clientErrors.push_back(error);
            clientCodes.push_back(code);
        };
    }

    // Port 0 lets the system pick a free port, which the client then dials. The client's connect
    // and the server's accept are separate events, so the wait needs both.
    void connect() {
        server.listen(0);
        ASSERT_TRUE(server.isListening());
        ASSERT_GT(server.serverPort(), 0);
        client.connectTo("127.0.0.1", server.serverPort());
        ASSERT_TRUE(waitFor([&] { return connected && !accepted.empty(); }));
    }

    gui::QtTcpServer server;
    gui::QtTcpClient client;
    std::vector<int> accepted, left;
    int readFrom = -1, countWhenLeaving = -1, clientDisconnects = 0;
    bool connected = false;
    Bytes serverGot, clientGot;
    std::vector<std::string> clientErrors;
    std::vector<int> clientCodes;
};

TEST_F(TcpLoopbackTest, ExchangesBytesBothWaysAndReportsTheClientLeaving) {
    connect();
    EXPECT_EQ(accepted, std::vector<int>{0});
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.peerAddress(0), "127.0.0.1");
    EXPECT_TRUE(client.isConnected());

    Bytes packet(300, 0x68);
    client.send(packet);
    // At least, not exactly: surplus bytes end the wait too and then fail the comparison below.
    ASSERT_TRUE(waitFor([&] { return serverGot.size() >= packet.size(); }));
    EXPECT_EQ(serverGot, packet);
    EXPECT_EQ(readFrom, 0);

    server.send(0, {0x10, 0x40, 0xF9, 0x39, 0x16});
    ASSERT_TRUE(waitFor([&] { return clientGot.size() >= 5; }));
    EXPECT_EQ(clientGot, (Bytes{0x10, 0x40, 0xF9, 0x39, 0x16}));

    // The client reports its own close during the call, so the next two checks need no wait; the
    // server hears of it through the event loop and is waited for.
    client.disconnect();
    EXPECT_EQ(clientDisconnects, 1) << "a local close is reported as a disconnection";
    EXPECT_FALSE(client.isConnected());
    ASSERT_TRUE(waitFor([&] { return !left.empty(); }));
    EXPECT_EQ(left, std::vector<int>{0});
    EXPECT_EQ(countWhenLeaving, 1) << "the leaving connection still counts in its handler";
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_THROW(server.send(0, {1}), std::runtime_error);
    EXPECT_THROW(client.send({1}), std::runtime_error);
}

TEST_F(TcpLoopbackTest, ServerSideCloseReachesTheClient) {
    connect();
    server.disconnect(0);
    ASSERT_TRUE(waitFor([&] { return clientDisconnects == 1; }));
    EXPECT_EQ(server.connectionCount(), 0);

    // Both still hold the first connection's results and would end the next wait at once.
    // clientDisconnects is left alone, which is why the second loss is awaited as 2.
    connected = false;
    accepted.clear();
    client.connectTo("127.0.0.1", server.serverPort());
    ASSERT_TRUE(waitFor([&] { return connected && !accepted.empty(); }));
    // Closing the listener drops the connection without raising its events.
    left.clear();
    server.close();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.connectionCount(), 0);
    // Waiting for the client's side also lets events run, so a late server event has had a chance
    // to reach the list before it is checked.
    ASSERT_TRUE(waitFor([&] { return clientDisconnects == 2; }));
    EXPECT_TRUE(left.empty());
}

TEST_F(TcpLoopbackTest, FailuresAreReported) {
    server.listen(0);
    gui::QtTcpServer second;
    EXPECT_THROW(second.listen(server.serverPort()), std::runtime_error) << "port in use";
    // Noted before the close, so that the client dials a port whose listener has just gone.
    int closedPort = server.serverPort();
    server.close();
    client.connectTo("127.0.0.1", closedPort);
    ASSERT_TRUE(waitFor([&] { return !clientErrors.empty(); }));
    EXPECT_FALSE(connected);
    EXPECT_FALSE(clientErrors.front().empty());
    EXPECT_EQ(clientCodes.front(), platform::socket_error::kConnectionRefused);
}

TEST_F(TcpLoopbackTest, ReportsThePeersPortAndLooksItsNameUpLater) {
    std::vector<std::pair<int, std::string>> hosts;
    server.onPeerHost = [&](int connection, const std::string& host) {
        hosts.emplace_back(connection, host);
    };
    server.listen(0, "127.0.0.1");
    client.connectTo("127.0.0.1", server.serverPort());
    ASSERT_TRUE(waitFor([&] { return connected && !accepted.empty(); }));
    EXPECT_GT(server.peerPort(0), 0);
    EXPECT_NE(server.peerPort(0), server.serverPort());
    // The name has an event of its own, so an accepted connection does not mean that it is known
    // yet.
    ASSERT_TRUE(waitFor([&] { return !hosts.empty(); }));
    EXPECT_EQ(hosts.front().first, 0);
    EXPECT_NE(hosts.front().second, "127.0.0.1") << "no name is an empty name, not the address";
    EXPECT_EQ(server.peerHost(0), hosts.front().second);
    EXPECT_EQ(server.peerPort(1), 0);
    EXPECT_EQ(server.peerHost(1), "");

    gui::QtTcpServer other;
    EXPECT_THROW(other.listen(0, "not an address"), std::runtime_error);
}

TEST_F(TcpLoopbackTest, AConnectGivenUpNeverArrivesLater) {
    server.listen(0);
    client.connectTo("127.0.0.1", server.serverPort());
    // No wait stands between the two calls, so the connect is given up before its success has been
    // reported.
    client.disconnect();
    // This wait is meant to run out: it gives a late connect the time to show itself.
    EXPECT_FALSE(waitFor([&] { return connected; }, 300));
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(clientDisconnects, 0);
}

// The Qt sockets against tovikset-sim's gateway and Xport bridge.
TEST_F(TcpLoopbackTest, SimulatedGatewayDialsInAndXportAnswersThroughQtSockets) {
    if (!std::filesystem::exists(simtest::kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
    namespace gw = sim::gateway;
    std::vector<Bytes> packets;
    // Replaces the fixture's handler. A read may hold part of a packet or several, so bytes gather
    // in serverGot, whole packets are cut off its front and the rest stays for the next read.
    server.onRead = [&](int, const Bytes& data) {
        serverGot.insert(serverGot.end(), data.begin(), data.end());
        while (serverGot.size() >= gw::kPacketSize) {
            packets.emplace_back(serverGot.begin(), serverGot.begin() + gw::kPacketSize);
            serverGot.erase(serverGot.begin(), serverGot.begin() + gw::kPacketSize);
        }
    };
    server.listen(0, "127.0.0.1");
    simtest::SimProcess sim(
        {"--quiet", "--xport", "0", "--gateway-dial", "127.0.0.1:" + std::to_string(server.serverPort())});
    ASSERT_EQ(sim.line().rfind("/dev/", 0), 0u);
    const std::string xportLine = sim.line();
    ASSERT_EQ(xportLine.rfind("xport 127.0.0.1:", 0), 0u) << xportLine;

    ASSERT_TRUE(waitFor([&] { return !accepted.empty() && !packets.empty(); }));
    EXPECT_EQ(server.peerAddress(0), "127.0.0.1");
    const gw::NetworkNumber net{1, 2, 3, 4};
    EXPECT_EQ(packets[0], gw::statusPacket(net, 0, {})) << "it announces network number 1.2.3.4";
    const Bytes request{0x10, 0x7B, 0x02, 0x7D, 0x16};  // REQ_UD2 to the heat meter at 2
    server.send(0, gw::masterPacket(net, 2, 0xA1, request));
    ASSERT_TRUE(waitFor([&] { return packets.size() >= 2; }));
    EXPECT_NE(packets[1][21], gw::kStatusOnly);
    // The telegram starts at byte 25 with a long frame's 68 L L 68 C A, which puts the address A
    // at 25 + 5 = 30.
    EXPECT_EQ(packets[1][25], 0x68);
    EXPECT_EQ(packets[1][30], 0x02) << "answered by address 2";

    client.connectTo("127.0.0.1", std::stoi(xportLine.substr(xportLine.rfind(':') + 1)));
    ASSERT_TRUE(waitFor([&] { return connected; }));
    client.send(request);
    // A long frame is L + 6 bytes: four of header, the L counted ones, checksum and stop, so L =
    // 27 makes 33. The first size test keeps clientGot[1] from being read before it has arrived.
    ASSERT_TRUE(
        waitFor([&] { return clientGot.size() >= 6 && clientGot.size() >= clientGot[1] + 6u; }));
    const auto length = static_cast<std::ptrdiff_t>(clientGot[1] + 6u);
    // The length cuts the gateway packet's copy down to the telegram, leaving out what follows it
    // in the fixed-size packet.
    EXPECT_EQ(clientGot, Bytes(packets[1].begin() + 25, packets[1].begin() + 25 + length))
        << "the same meter answers the same way behind both devices";
    EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
