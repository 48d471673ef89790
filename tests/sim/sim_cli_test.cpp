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

namespace {

using common::Bytes;
using Clock = std::chrono::steady_clock;

const std::string kBinary = TOVIKSET_BINARY_DIR "/sim/cli/tovikset-sim";

// Reads from fd until done(bytes) or the real-time limit passes.
template <typename Done>
Bytes readUntil(int fd, std::chrono::milliseconds limit, Done done) {
    Bytes got;
    const auto end = Clock::now() + limit;
    while (!done(got) && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        std::uint8_t buf[256];
        const auto n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

class SimProcess {
public:
    explicit SimProcess(const std::string& link) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(kBinary.c_str(), kBinary.c_str(), "--link", link.c_str(), "--quiet",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
    }
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    std::string firstLine() {
        const Bytes b = readUntil(stdout_, std::chrono::seconds(5),
                                  [](const Bytes& got) { return !got.empty() && got.back() == '\n'; });
        return b.empty() ? std::string() : std::string(b.begin(), b.end() - 1);
    }
    // SIGTERM, then the exit status (-1 when it did not end in time).
    int stop() {
        ::kill(pid_, SIGTERM);
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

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
    t.c_cflag |= PARENB;
    ::cfsetspeed(&t, B2400);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);

    const Bytes request{0x10, 0x7B, 0x01, 0x7C, 0x16};  // REQ_UD2 to address 1
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    const Bytes reply = readUntil(fd, std::chrono::seconds(3), completeLongFrame);
    ::close(fd);

    ASSERT_TRUE(completeLongFrame(reply)) << common::hexLine(reply);
    ASSERT_EQ(reply.size(), reply[1] + 6u);
    EXPECT_EQ(reply[2], reply[1]);
    EXPECT_EQ(reply[3], 0x68);
    EXPECT_EQ(reply[5], 0x01) << "answered by the meter at address 1";
    EXPECT_EQ(reply[6], 0x72);
    unsigned sum = 0;
    for (std::size_t i = 4; i + 2 < reply.size(); ++i) sum += reply[i];
    EXPECT_EQ(reply[reply.size() - 2], sum & 0xFF);
    EXPECT_EQ(reply.back(), 0x16);

    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link is removed on exit";
    std::filesystem::remove_all(dir);
}

}  // namespace
