// tovikset-sim: a demonstration M-Bus network on a pseudo-terminal, in real time. Point the
// program's serial port at the device path it prints (or at the --link path).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "common/text.h"
#include "sim/cli/demo_network.h"
#include "sim/devices/sim_bus.h"

namespace {

constexpr const char* kUsage =
    "Usage: tovikset-sim [--link PATH] [--baud N] [--quiet]\n"
    "Runs a simulated M-Bus network (meters at primary addresses 1, 2, 5 and 10) on a\n"
    "pseudo-terminal and prints the device path to open as the serial port.\n"
    "  --link PATH  also make PATH a symbolic link to the device (replaced if present)\n"
    "  --baud N     speed of the meters, for the reply timing (default 2400)\n"
    "  --quiet      do not log the received telegrams\n"
    "  --help       show this text\n";

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    // Nothing can be done about a full pipe here: one byte in it is enough to stop.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

struct Options {
    std::string link;
    int baud = 2400;
    bool quiet = false;
};

// false with a message on stderr for a bad command line.
bool parseOptions(int argc, char** argv, Options& o, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
        } else if ((arg == "--link" || arg == "--baud") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--link") {
                if (value.empty()) {
                    std::fprintf(stderr, "tovikset-sim: --link needs a path\n");
                    return false;
                }
                o.link = value;
            } else {
                const auto baud = common::parseInt(value);
                if (!baud || *baud < 300 || *baud > 115200) {
                    std::fprintf(stderr,
                                 "tovikset-sim: --baud must be a speed from 300 to 115200, not '%s'\n",
                                 value.c_str());
                    return false;
                }
                o.baud = *baud;
            }
        } else {
            std::fprintf(stderr, "tovikset-sim: unknown or incomplete option '%s'\n", arg.c_str());
            return false;
        }
    }
    return true;
}

bool makeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Replaces PATH by a link to target; refuses to replace a directory.
bool makeLink(const std::string& path, const std::string& target) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "tovikset-sim: %s is a directory\n", path.c_str());
            return false;
        }
        if (::unlink(path.c_str()) != 0) {
            std::fprintf(stderr, "tovikset-sim: cannot replace %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "tovikset-sim: cannot make the link %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Removes the link only while it is still ours.
void removeLink(const std::string& path, const std::string& target) {
    char buf[4096];
    const auto n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) return;
    buf[n] = '\0';
    if (target == buf) ::unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (!parseOptions(argc, argv, options, help)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "tovikset-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const char* name = ::ptsname(master);
    const std::string device = name ? name : "";
    // No byte may be translated on the way; the slave side stays open here so that the master
    // never sees a hang-up while the program has the port closed.
    if (device.empty() || !makeRaw(master) || !makeRaw(slave)) {
        std::fprintf(stderr, "tovikset-sim: cannot set up the pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    if (::pipe(signalPipe) != 0) {
        std::fprintf(stderr, "tovikset-sim: %s\n", std::strerror(errno));
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    if (!options.link.empty() && !makeLink(options.link, device)) return 1;

    const auto start = std::chrono::steady_clock::now();
    const auto nowUs = [start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    sim::SimBus bus(nowUs);
    sim::addDemoMeters(bus, options.baud);

    std::printf("%s\n", device.c_str());
    std::fflush(stdout);
    if (!options.quiet)
        std::fprintf(stderr, "tovikset-sim: meters at 1, 2, 5 and 10, %d baud, on %s\n", options.baud,
                     device.c_str());

    int status = 0;
    for (;;) {
        const common::Bytes out = bus.takeArrived();
        if (!out.empty() && ::write(master, out.data(), out.size()) < 0 && errno != EAGAIN) {
            std::fprintf(stderr, "tovikset-sim: write: %s\n", std::strerror(errno));
        }
        for (const auto& telegram : bus.takeReceived()) {
            if (!options.quiet)
                std::fprintf(stderr, "%10.3f  %s\n", static_cast<double>(nowUs()) / 1e6,
                             common::hexLine(telegram).c_str());
        }

        int timeoutMs = 1000;
        if (const auto next = bus.nextEventUs()) {
            const auto waitUs = *next - nowUs();
            timeoutMs =
                waitUs <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(1000, (waitUs + 999) / 1000));
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "tovikset-sim: poll: %s\n", std::strerror(errno));
            status = 1;
            break;
        }
        if (fds[1].revents) break;
        if (fds[0].revents & POLLIN) {
            std::uint8_t buf[512];
            const auto got = ::read(master, buf, sizeof buf);
            if (got > 0) bus.transmit(common::Bytes(buf, buf + got), options.baud);
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            ::usleep(20'000);  // no reader on the far side; do not spin
        }
    }

    if (!options.link.empty()) removeLink(options.link, device);
    ::close(slave);
    ::close(master);
    return status;
}
