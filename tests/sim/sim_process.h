#pragma once
// tovikset-sim as a child process, for the real-I/O tests.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/bytes.h"

namespace simtest {

using common::Bytes;
using Clock = std::chrono::steady_clock;

const std::string kBinary = TOVIKSET_BINARY_DIR "/sim/cli/tovikset-sim";

// Reads from fd until done(bytes) or the real-time limit passes.
template <typename Done>
inline Bytes readUntil(int fd, std::chrono::milliseconds limit, Done done) {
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

}  // namespace simtest
