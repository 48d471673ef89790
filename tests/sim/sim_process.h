#pragma once
// tovikset-sim as a child process, for the real-I/O tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
    explicit SimProcess(const std::string& link)
        : SimProcess(std::vector<std::string>{"--link", link, "--quiet"}) {}
    // Standard error goes to /dev/null unless captured (then read it with errorUntil).
    explicit SimProcess(const std::vector<std::string>& args, bool captureStderr = false) {
        int out[2], err[2] = {-1, -1};
        if (::pipe(out) != 0 || (captureStderr && ::pipe(err) != 0)) return;
        std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const int null = captureStderr ? err[1] : ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            if (captureStderr) ::close(err[0]);
            ::execv(kBinary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
        if (captureStderr) {
            ::close(err[1]);
            stderr_ = err[0];
        }
    }
    // Standard error read until it holds text (or the limit passes).
    std::string errorUntil(const std::string& text, std::chrono::milliseconds limit) {
        const Bytes b = readUntil(stderr_, limit, [&](const Bytes& got) {
            return std::string(got.begin(), got.end()).find(text) != std::string::npos;
        });
        return std::string(b.begin(), b.end());
    }
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
        if (stderr_ >= 0) ::close(stderr_);
    }
    std::string firstLine() { return line(); }
    // The next line of standard output, without its newline; empty after five seconds.
    std::string line() {
        const auto end = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            const auto nl = pending_.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return l;
            }
            if (Clock::now() >= end) return {};
            const Bytes b = readUntil(stdout_, std::chrono::milliseconds(100),
                                      [](const Bytes& got) { return !got.empty(); });
            pending_.append(b.begin(), b.end());
        }
    }
    // The exit status once the process ends by itself (-1 when it did not end in time).
    int exitStatus(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        const auto end = Clock::now() + limit;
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
    // SIGTERM, then the exit status (-1 when it did not end in time).
    int stop() {
        ::kill(pid_, SIGTERM);
        return exitStatus(std::chrono::seconds(3));
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string pending_;
};

}  // namespace simtest
