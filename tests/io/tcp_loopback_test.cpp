// The Qt server and client sockets over loopback TCP.
#include <gtest/gtest.h>

#include <stdexcept>

#include "gui/platform_qt_tcp.h"
#include "gui/qt_test_app.h"
#include "io/io_wait.h"

namespace {

using common::Bytes;
using testing_io::waitFor;

class TcpLoopbackTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    TcpLoopbackTest() {
        server.onAccept = [this](int connection) { accepted.push_back(connection); };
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
    ASSERT_TRUE(waitFor([&] { return serverGot.size() >= packet.size(); }));
    EXPECT_EQ(serverGot, packet);
    EXPECT_EQ(readFrom, 0);

    server.send(0, {0x10, 0x40, 0xF9, 0x39, 0x16});
    ASSERT_TRUE(waitFor([&] { return clientGot.size() >= 5; }));
    EXPECT_EQ(clientGot, (Bytes{0x10, 0x40, 0xF9, 0x39, 0x16}));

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

    connected = false;
    accepted.clear();
    client.connectTo("127.0.0.1", server.serverPort());
    ASSERT_TRUE(waitFor([&] { return connected && !accepted.empty(); }));
    // Closing the listener drops the connection without raising its events.
    left.clear();
    server.close();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.connectionCount(), 0);
    ASSERT_TRUE(waitFor([&] { return clientDisconnects == 2; }));
    EXPECT_TRUE(left.empty());
}

TEST_F(TcpLoopbackTest, FailuresAreReported) {
    server.listen(0);
    gui::QtTcpServer second;
    EXPECT_THROW(second.listen(server.serverPort()), std::runtime_error) << "port in use";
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
    server.onPeerHost = [&](int connection, const std::string& host) { hosts.emplace_back(connection, host); };
    server.listen(0, "127.0.0.1");
    client.connectTo("127.0.0.1", server.serverPort());
    ASSERT_TRUE(waitFor([&] { return connected && !accepted.empty(); }));
    EXPECT_GT(server.peerPort(0), 0);
    EXPECT_NE(server.peerPort(0), server.serverPort());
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
    client.disconnect();
    EXPECT_FALSE(waitFor([&] { return connected; }, 300));
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(clientDisconnects, 0);
}

}  // namespace
