// Real I/O: tovikset-sim's TCP devices on loopback, and what its --link may replace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "sim/devices/gateway_packet.h"
#include "sim/sim_process.h"

namespace {

using namespace simtest;
namespace gw = sim::gateway;

// Runs the simulator as a child process and talks to its network devices over real loopback
// sockets, then checks which existing paths its link option may replace. The first test learns the
// port numbers from the child's standard output, connects to the two devices that listen and
// accepts the one that dials in. The telegram read from the xport device is the reference for the
// replies unpacked from gateway packets, so that step has to come first. The other tests judge the
// child by its exit status and by what it leaves on disk.
const Bytes kReqUd2To1{0x10, 0x7B, 0x01, 0x7C, 0x16};

// Byte 1 counts neither the four bytes up to the second start byte nor the two at the end, hence
// the 6. A length of 15 makes a frame of 21 bytes. The size test comes first so that a short read
// is never indexed.
bool completeLongFrame(const Bytes& b) {
    return b.size() >= 4 && b[0] == 0x68 && b.size() >= b[1] + 6u;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The reply telegram inside a gateway's data packet.
Bytes telegramOf(const Bytes& packet) {
    if (packet.size() < 300 || packet[21] == gw::kStatusOnly) return {};
    // The cast wraps the count into 0 to 255, so the copy ends at byte 280 at the latest, within
    // the 300 checked above. A stored 25 gives a 21-byte telegram at offsets 25 to 45.
    const std::size_t n = static_cast<std::uint8_t>(packet[22] - 4);
    return Bytes(packet.begin() + 25, packet.begin() + 25 + static_cast<std::ptrdiff_t>(n));
}

class SimTcp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
    }
    void send(int fd, const Bytes& b) { ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    Bytes packet(int fd) {
        return readUntil(fd, std::chrono::seconds(3), [](const Bytes& got) { return got.size() >= 300; });
    }
};

TEST_F(SimTcp, EachDeviceAnswersOnLoopback) {
    // The gateway dials in to a listener of ours, as to the program's.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind() picks a free one and getsockname() has to fetch it before the
    // child can be told where to dial.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 2), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int listenPort = ntohs(a.sin_port);

    SimProcess sim({"--lumo-server", "0", "--xport", "0", "--network", "5.6.7.8", "--gateway-dial",
                    "127.0.0.1:" + std::to_string(listenPort)});
    ASSERT_EQ(sim.line().rfind("/dev/", 0), 0u);
    std::map<std::string, int> ports;
    for (int i = 0; i < 3; ++i) {
        const std::string l = sim.line();
        const auto space = l.find(' '), colon = l.rfind(':');
        ASSERT_NE(colon, std::string::npos) << l;
        ports[l.substr(0, space)] = std::stoi(l.substr(colon + 1));
    }
    // A repeated name would overwrite its map entry, so a size of three also proves three
    // different names.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports["gateway-dial"], listenPort);
    const gw::NetworkNumber net{5, 6, 7, 8};

    // Xport: bytes as they are.
    const int xport = connectTo(ports["xport"]);
    ASSERT_GE(xport, 0);
    send(xport, kReqUd2To1);
    const Bytes reply = readUntil(xport, std::chrono::seconds(3), completeLongFrame);
    ASSERT_TRUE(completeLongFrame(reply)) << common::hexLine(reply);
    EXPECT_EQ(reply[5], 0x01);
    ::close(xport);

    // LUMO-2 server version: packets both ways, an unknown address answered with a time-out.
    const int lumo = connectTo(ports["lumo-server"]);
    ASSERT_GE(lumo, 0);
    send(lumo, gw::masterPacket(net, 2, 0xA1, kReqUd2To1));
    EXPECT_EQ(telegramOf(packet(lumo)), reply);
    // The checksum fits (7B + 63 = DE), so nothing but the unknown address can cause the time-out.
    send(lumo, gw::masterPacket(net, 3, 0xA1, {0x10, 0x7B, 0x63, 0xDE, 0x16}));
    EXPECT_EQ(packet(lumo), gw::statusPacket(net, 3, {.result = 1, .flags2 = gw::flags2::kTimeout}));
    ::close(lumo);

    // Dial-in gateway: announces itself, answers, and dials again after we hang up.
    for (int round = 0; round < 2; ++round) {
        pollfd p{listener, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 4000), 1) << "round " << round;
        const int gateway = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(gateway, 0);
        // The announcement must be read before the request goes out, or it would be taken for the
        // answer.
        EXPECT_EQ(packet(gateway), gw::statusPacket(net, 0, {}));
        send(gateway, gw::masterPacket(net, 2, 0xA1, kReqUd2To1));
        EXPECT_EQ(telegramOf(packet(gateway)), reply);
        ::close(gateway);
    }
    ::close(listener);
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(SimTcp, LinkKeepsWhatItDidNotMake) {
    const auto dir = std::filesystem::temp_directory_path() / ("tovikset-sim-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "settings.ini";
    std::ofstream(file) << "keep me";
    {
        SimProcess sim({"--link", file.string(), "--quiet"});
        // A child that kept running would give -1 here, so 1 means it refused the path and ended
        // by itself.
        EXPECT_EQ(sim.exitStatus(), 1);
    }
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");

    // Another program's link stays too; a link to a pseudo-terminal left by a killed run is renewed.
    const auto foreign = dir / "foreign";
    std::filesystem::create_symlink(file, foreign);
    {
        SimProcess sim({"--link", foreign.string(), "--quiet"});
        EXPECT_EQ(sim.exitStatus(), 1);
    }
    EXPECT_EQ(std::filesystem::read_symlink(foreign), file);
    const auto stale = dir / "tty";
    // A symlink may be created without its target existing, which is how a dead terminal is
    // imitated.
    std::filesystem::create_symlink("/dev/pts/4242", stale);
    {
        SimProcess sim({"--link", stale.string(), "--quiet"});
        const std::string device = sim.line();
        ASSERT_EQ(device.rfind("/dev/", 0), 0u);
        EXPECT_EQ(std::filesystem::read_symlink(stale).string(), device);
        EXPECT_EQ(sim.stop(), 0);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(SimTcp, BadTcpOptionsAreRefused) {
    // 65536 and 256 lie just above the largest port and the largest address part. Status 2 sets
    // bad usage apart from the 1 of a refused link.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--xport", "65536"}, {"--gateway-dial", "localhost"}, {"--gateway-dial", ":80"},
          {"--network", "1.2.3"}, {"--network", "1.2.3.256"}, {"--network", "1..2.3"}, {"--lumo-server", "x"}}) {
        SimProcess sim(args);
        EXPECT_EQ(sim.exitStatus(), 2) << args[0] << " " << args[1];
    }
}

}  // namespace
