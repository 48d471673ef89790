// tovikset-cli publishing to a real Mosquitto broker that the test starts on loopback: a
// subscriber receives each meter's JSON object as PREFIX/<ID>, and a broker that cannot be
// reached stops the run before the bus is used.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/free_port.h"
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "cli/cli_process.h"
#include "mbus/json_lite.h"

namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// A program on PATH or in the system's sbin folders (where Debian puts the broker), or "".
std::string findProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/usr/local/sbin:/sbin";
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
    return {};
}

using testsupport::freePort;

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

class CliMqtt : public ::testing::Test {
protected:
    void SetUp() override {
        broker = findProgram("mosquitto");
        subscriber = findProgram("mosquitto_sub");
        if (broker.empty() || subscriber.empty())
            GTEST_SKIP() << "mosquitto and mosquitto_sub are not installed (scripts/deps.sh installs them)";
        port = freePort();
        ASSERT_GT(port, 0);
        const std::string config = folder.write(
            "mosquitto.conf", "listener " + std::to_string(port) + " 127.0.0.1\nallow_anonymous true\n");
        process = std::make_unique<clitest::Process>(broker, Args{"-c", config});
        for (int i = 0; i < 200 && !accepts(port); ++i) std::this_thread::sleep_for(25ms);
        ASSERT_TRUE(accepts(port)) << "the broker did not start";
    }
    // The subscriber's options: a lasting session, so that what is published while it is away
    // is kept for it.
    Args sub(const Args& more) const {
        Args args{"-h", "127.0.0.1", "-p",      std::to_string(port), "-i", "tovikset-test", "-c", "-q",
                  "1",  "-t",        "meters/#"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    clitest::TempFolder folder;
    std::string broker, subscriber;
    int port = -1;
    std::unique_ptr<clitest::Process> process;
};

TEST_F(CliMqtt, EachMeterIsPublishedUnderItsId) {
    // Subscribed before the scan, the messages are then fetched.
    ASSERT_EQ(clitest::run(subscriber, sub({"-E"})).exitCode, 0);
    const auto scan =
        clitest::runCli({"--sim", "--baud", "2400", "--quiet", "--mqtt", "127.0.0.1:" + std::to_string(port),
                         "--topic", "meters", "scan", "--to", "12"});
    ASSERT_EQ(scan.exitCode, 0) << scan.errors;
    ASSERT_EQ(scan.lines.size(), 12u);
    const auto received =
        clitest::run(subscriber, sub({"-v", "-C", std::to_string(scan.lines.size()), "-W", "20"}));
    ASSERT_EQ(received.exitCode, 0) << received.errors;
    // QoS 1 may deliver twice, never not at all: one message per meter, its line as printed.
    std::map<std::string, std::string> published;
    for (const auto& l : received.lines) {
        const auto space = l.find(' ');
        ASSERT_NE(space, std::string::npos) << l;
        published[l.substr(0, space)] = l.substr(space + 1);
    }
    ASSERT_EQ(published.size(), scan.lines.size());
    for (const auto& line : scan.lines) {
        const std::string topic = "meters/" + json_lite::parse(line)["row"]["ID"].str();
        EXPECT_EQ(published[topic], line) << topic;
    }
}

TEST_F(CliMqtt, ABrokerThatCannotBeReachedIsExit1WithTheLibrarysReason) {
    const int nobody = freePort();
    const auto r = clitest::runCli({"--sim", "--mqtt", "127.0.0.1:" + std::to_string(nobody), "scan"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(r.errors, "tovikset-cli: the MQTT broker 127.0.0.1:" + std::to_string(nobody) +
                            " cannot be reached: Connection refused\n");
}

}  // namespace
