// Real I/O: tovikset-sim on a pseudo-terminal, opened as a plain serial device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "sim/sim_process.h"

namespace {

using namespace simtest;

// Starts the simulator as a child process and uses the pseudo-terminals it prints as if they were
// plain serial devices. The line on standard output is read first, because it names the terminal
// to open. Raw mode is set before any traffic, since a terminal in line mode would rework binary
// bytes and hold input back until a line ends. Predicates such as the one below tell readUntil()
// when an answer is whole, so a test need not sit out the full time limit.
bool completeLongFrame(const Bytes& b) {
    return b.size() >= 4 && b[0] == 0x68 && b.size() >= b[1] + 6u;
}

TEST(SimProgram, AnswersOnAPseudoTerminalAndCleansUp) {
    if (!std::filesystem::exists(kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
    const auto dir =
        std::filesystem::temp_directory_path() / ("tovikset-sim-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string link = (dir / "tty").string();

    SimProcess sim(link);
    const std::string device = sim.firstLine();
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << "printed: '" << device << "'";
    ASSERT_EQ(std::filesystem::read_symlink(link).string(), device);

    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    // Parity is set after cfmakeraw(), which clears PARENB; the other way round it would be lost.
    t.c_cflag |= PARENB;
    ::cfsetspeed(&t, B2400);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);

    const Bytes request{0x10, 0x7B, 0x01, 0x7C, 0x16};  // REQ_UD2 to address 1
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    const Bytes reply = readUntil(fd, std::chrono::seconds(3), completeLongFrame);
    ::close(fd);

    ASSERT_TRUE(completeLongFrame(reply)) << common::hexLine(reply);
    // The predicate also accepts surplus bytes, so equality is tested here to show that nothing
    // follows the frame.
    ASSERT_EQ(reply.size(), reply[1] + 6u);
    EXPECT_EQ(reply[2], reply[1]);
    EXPECT_EQ(reply[3], 0x68);
    EXPECT_EQ(reply[5], 0x01) << "answered by the meter at address 1";
    EXPECT_EQ(reply[6], 0x72);
    unsigned sum = 0;
    // Sums from the byte after the second 68 up to the one before the checksum. In a 21-byte frame
    // these are indexes 4 to 18, with the checksum at 19 and 16 at 20.
    for (std::size_t i = 4; i + 2 < reply.size(); ++i) sum += reply[i];
    EXPECT_EQ(reply[reply.size() - 2], sum & 0xFF);
    EXPECT_EQ(reply.back(), 0x16);

    // Waits for the child to end, so the link check that follows cannot run ahead of its removal.
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link is removed on exit";
    std::filesystem::remove_all(dir);
}

TEST(SimProgram, RvnqReceiverAnswersAndRelaysOnATerminalOfItsOwn) {
    if (!std::filesystem::exists(kBinary)) GTEST_SKIP() << "build the target tovikset-sim first";
    SimProcess sim(std::vector<std::string>{"--quiet", "--rvnq"});
    ASSERT_EQ(sim.firstLine().rfind("/dev/", 0), 0u);
    const std::string line = sim.line();
    ASSERT_EQ(line.rfind("rvnq /dev/", 0), 0u) << "printed: '" << line << "'";
    const int fd = ::open(line.substr(5).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    auto endsWith = [&text](const std::string& end) {
        // The wanted ending is copied into the inner lambda because the parameter is gone by the
        // time readUntil() calls it.
        return [&text, end](const Bytes& b) {
            const std::string s = text(b);
            return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
        };
    };

    const std::string serv = "get serv";
    ASSERT_EQ(::write(fd, serv.data(), serv.size()), static_cast<ssize_t>(serv.size()));
    EXPECT_NE(text(readUntil(fd, std::chrono::seconds(3), endsWith("\n"))).find("RVN-Q simulator"), std::string::npos);

    const std::string relay = "set rtra=1";
    ASSERT_EQ(::write(fd, relay.data(), relay.size()), static_cast<ssize_t>(relay.size()));
    EXPECT_EQ(text(readUntil(fd, std::chrono::seconds(3), endsWith("\n"))), "Done!\n");
    // The first radio meter sends 1.5 s after relaying starts.
    const Bytes frame = readUntil(fd, std::chrono::seconds(5), [](const Bytes& b) {
        // The 3 stands for the leading 68, the length byte itself and the closing 16: a length of
        // 10 needs at least 13 bytes. The first test keeps front() and back() off an empty buffer.
        return b.size() > 2 && b.front() == 0x68 && b.size() >= b[1] + 3u && b.back() == 0x16;
    });
    ::close(fd);
    ASSERT_GE(frame.size(), 13u) << common::hexLine(frame);
    EXPECT_EQ(frame[0], 0x68);
    EXPECT_EQ(frame.back(), 0x16);
    EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
