// tovikset-sim: a demonstration M-Bus network in real time, on a pseudo-terminal and, when asked,
// behind the three TCP devices the program can use: a gateway that dials in to the program's
// listener, a LUMO-2 server version and a Xport bridge, each with its own copy of the network;
// and, when asked, an RVN-Q wireless receiver with a few radio meters on a pseudo-terminal of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/text.h"
#include "sim/devices/demo_network.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/sim_gateway.h"
#include "sim/devices/sim_rvnq.h"
#include "sim/devices/sim_xport.h"
#include "sim/devices/telegram_log.h"

namespace {

constexpr const char* kUsage =
    "Usage: tovikset-sim [--link PATH] [--baud N] [--quiet]\n"
    "                    [--gateway-dial HOST:PORT] [--lumo-server PORT] [--xport PORT]\n"
    "                    [--network A.B.C.D] [--rvnq] [--rvnq-link PATH]\n"
    "Runs a simulated M-Bus network of fourteen meters and a Tovik receiver (primary address 30,\n"
    "three radio meters listed) on a pseudo-terminal and prints the device\n"
    "path to open as the serial port. Each TCP option adds a device with its own copy of the\n"
    "network; its address is printed on a line of its own (\"lumo-server 127.0.0.1:PORT\").\n"
    "  --link PATH              also make PATH a symbolic link to the device; an existing PATH\n"
    "                           is replaced only when it is a link an earlier run made\n"
    "  --baud N                 speed of the meters, for the reply timing (default 2400)\n"
    "  --gateway-dial HOST:PORT a LUMO-2 / PADO-1A gateway that dials in to the program's\n"
    "                           listener (settings: gateway link, its port), and dials again\n"
    "                           a second after the connection ends\n"
    "  --lumo-server PORT       a LUMO-2 server version listening on 127.0.0.1:PORT (0: any free)\n"
    "  --xport PORT             a Xport bridge listening on 127.0.0.1:PORT (0: any free)\n"
    "  --network A.B.C.D        the gateways' network number (default 1.2.3.4; the program's\n"
    "                           \"NetNumber\" must match it on the LUMO-2 server link)\n"
    "  --rvnq                   also an RVN-Q wireless receiver with four radio meters on a\n"
    "                           pseudo-terminal of its own (\"rvnq /dev/pts/N\"); the meters'\n"
    "                           keys are printed on standard error\n"
    "  --rvnq-link PATH         as --link, for the receiver's device (implies --rvnq)\n"
    "  --quiet                  do not log the received telegrams and commands\n"
    "  --help                   show this text\n";

// In microseconds of nowUs. It is counted both from the start of a dial and from the end of a
// connection, so a dial that fails at once is not repeated in a tight loop.
constexpr std::int64_t kRedialUs = 1'000'000;

// The read end sits in main's poll list, the write end belongs to onSignal. A byte stays in the
// pipe until poll sees it, so a signal that arrives just before poll starts still ends the wait.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed; printing,
// closing and removing links are left to main after its loop.
void onSignal(int) {
    const char c = 1;
    // Nothing can be done about a full pipe here: one byte in it is enough to stop.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

struct Options {
    std::string link;
    int baud = 2400;
    bool quiet = false;
    std::string dialHost;
    // For the three ports -1 means the device was not asked for. 0 cannot serve as that mark,
    // because the two listeners take it as "any free port".
    int dialPort = -1;
    int lumoPort = -1;
    int xportPort = -1;
    sim::gateway::NetworkNumber network{1, 2, 3, 4};
    bool rvnq = false;
    std::string rvnqLink;
};

// Leaves port as it was when the text is refused. 0 passes, so a caller that needs a real port has
// to refuse it itself, as --gateway-dial does.
bool parsePort(const std::string& text, int& port) {
    const auto n = common::parseInt(text);
    if (!n || *n < 0 || *n > 65535) return false;
    port = static_cast<int>(*n);
    return true;
}

bool parseNetwork(const std::string& text, sim::gateway::NetworkNumber& out) {
    sim::gateway::NetworkNumber n{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t dot = i < 3 ? text.find('.', at) : text.size();
        if (dot == std::string::npos) return false;
        const auto part = common::parseInt(text.substr(at, dot - at));
        if (dot == at || !part || *part < 0 || *part > 255) return false;
        n[i] = static_cast<std::uint8_t>(*part);
        at = dot + 1;
    }
    // Filled in only after all four parts have passed, so a refused text leaves the caller's
    // number unchanged.
    out = n;
    return true;
}

// false with a message on stderr for a bad command line.
bool parseOptions(int argc, char** argv, Options& o, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns false so that a branch can report the value and leave parseOptions in one
        // statement.
        auto bad = [&arg](const std::string& value, const char* what) {
            std::fprintf(stderr, "tovikset-sim: %s needs %s, not '%s'\n", arg.c_str(), what, value.c_str());
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
            continue;
        }
        if (arg == "--rvnq") {
            o.rvnq = true;
            continue;
        }
        const bool takesValue = arg == "--link" || arg == "--baud" || arg == "--gateway-dial" ||
                                arg == "--lumo-server" || arg == "--xport" || arg == "--network" ||
                                arg == "--rvnq-link";
        // An unknown name and a missing value end here together. The next argument is taken as the
        // value whatever it looks like: "--link --quiet" asks for a link named "--quiet".
        if (!takesValue || i + 1 >= argc) {
            std::fprintf(stderr, "tovikset-sim: unknown or incomplete option '%s'\n", arg.c_str());
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--link") {
            if (value.empty()) return bad(value, "a path");
            o.link = value;
        } else if (arg == "--rvnq-link") {
            if (value.empty()) return bad(value, "a path");
            o.rvnqLink = value;
            o.rvnq = true;
        } else if (arg == "--baud") {
            const auto baud = common::parseInt(value);
            if (!baud || *baud < 300 || *baud > 115200) return bad(value, "a speed from 300 to 115200");
            o.baud = static_cast<int>(*baud);
        } else if (arg == "--gateway-dial") {
            // Splits at the last colon, so a host may contain colons itself: "::1:5000" gives the
            // host "::1" and port 5000. A colon in first place would mean an empty host.
            const auto colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0 || !parsePort(value.substr(colon + 1), o.dialPort) ||
                o.dialPort == 0)
                return bad(value, "HOST:PORT");
            o.dialHost = value.substr(0, colon);
        } else if (arg == "--lumo-server") {
            if (!parsePort(value, o.lumoPort)) return bad(value, "a port from 0 to 65535");
        } else if (arg == "--xport") {
            if (!parsePort(value, o.xportPort)) return bad(value, "a port from 0 to 65535");
        } else if (!parseNetwork(value, o.network)) {
            // Only --network can get this far, since takesValue lets no other name through. An
            // option added to that list needs its own branch above, or its value is read as a
            // network number.
            return bad(value, "four numbers 0 to 255 with full stops");
        }
    }
    return true;
}

// A new terminal echoes, waits for whole lines and changes some control bytes, which would spoil
// binary telegrams; cfmakeraw turns all this off. On false errno still tells the caller why.
bool makeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// What a pseudo-terminal's slave side is called; a link to one can only be an earlier run's.
bool isPtyLink(const std::string& path) {
    char buf[4096];
    // readlink does not end the text with a zero, so one byte of the buffer is kept back for it.
    const auto n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) return false;
    buf[n] = '\0';
    return std::string(buf).rfind("/dev/pts/", 0) == 0;
}

// Makes PATH a link to target. An existing PATH is replaced only when it is a link to a
// pseudo-terminal left by an earlier run; a file, a folder or any other link is kept.
bool makeLink(const std::string& path, const std::string& target) {
    struct stat st {};
    // lstat looks at the link itself. After an earlier run has ended its link usually points
    // nowhere, and stat would report it as missing, after which symlink would fail on the existing
    // name.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode) || !isPtyLink(path)) {
            std::fprintf(stderr,
                         "tovikset-sim: %s exists and is not a link made by tovikset-sim; "
                         "remove it or choose another --link path\n",
                         path.c_str());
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
    // A later run may have replaced the link with one to its own terminal; the target then differs
    // and that run keeps its link.
    if (target == buf) ::unlink(path.c_str());
}

// Microseconds since the first call, from a clock that does not jump when the system time is set.
// The buses, the RVN-Q receiver, the redial times and the log share this scale, so their times can
// be compared directly.
std::int64_t nowUs() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Resets the variable to -1, which is the test for "no connection" throughout, and makes a second
// call harmless.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// One simulated TCP device on real sockets: it listens on loopback, or dials out.
struct TcpEndpoint {
    std::string name;
    // Declared before device, which is built on *bus: members are destroyed in reverse order, so
    // the device goes before the bus it was given.
    std::unique_ptr<sim::SimBus> bus;
    std::unique_ptr<sim::TcpDevice> device;
    int listenFd = -1;
    // Together with connecting this gives three states: -1 is idle, open with connecting set is a
    // dial not yet decided, and open without it means the device has been told it is connected.
    int fd = -1;  // the connection, or the connect under way
    bool connecting = false;
    // The close callback only sets this flag. The main loop drops the connection after the
    // device's own call has returned, so the socket never disappears in the middle of that call.
    bool hangUp = false;   // the device asked to close
    std::string dialHost;  // dials out when set
    int dialPort = 0;
    // 0 lets the first dial start in the first round of the main loop.
    std::int64_t nextDialUs = 0;

    // Reached from an accepted connection and from a finished dial. The callbacks given to the
    // device hold this, so an endpoint must not move in memory; main therefore keeps each one
    // behind a unique_ptr.
    void connectedNow() {
        connecting = false;
        // Reads never block (MSG_DONTWAIT); writes may, the pieces are small.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each piece its own segment
        std::fprintf(stderr, "tovikset-sim: %s connected\n", name.c_str());
        device->connected({.send =
                               [this](const common::Bytes& piece) {
                                   if (fd < 0 || connecting) return;
                                   std::size_t at = 0;
                                   // send may take only part of a piece, so the rest is offered
                                   // again. On an error the rest of the piece is given up;
                                   // dropping the connection is left to the main loop.
                                   while (at < piece.size()) {
                                       const auto n =
                                           ::send(fd, piece.data() + at, piece.size() - at, MSG_NOSIGNAL);
                                       if (n < 0 && errno == EINTR) continue;
                                       if (n <= 0) break;
                                       at += static_cast<std::size_t>(n);
                                   }
                               },
                           .close = [this] { hangUp = true; }});
    }

    void dropConnection(const char* why) {
        if (fd < 0) return;
        // The device hears of an end only if it heard of the start: a dial that fails is dropped
        // without a message or a disconnected call. The socket is closed first, so anything the
        // device sends from disconnected is discarded by the check in send.
        const bool wasConnected = !connecting;
        closeFd(fd);
        connecting = false;
        // A request left set would cut the next connection as soon as it is made.
        hangUp = false;
        if (wasConnected) {
            device->disconnected();
            std::fprintf(stderr, "tovikset-sim: %s: %s\n", name.c_str(), why);
        }
        nextDialUs = nowUs() + kRedialUs;
    }

    void dial() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // Set before anything can fail, so a name that cannot be resolved or a refused connect
        // also waits its second.
        nextDialUs = nowUs() + kRedialUs;
        if (::getaddrinfo(dialHost.c_str(), std::to_string(dialPort).c_str(), &hints, &found) != 0 || !found)
            return;
        fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd >= 0) {
            const int r = ::connect(fd, found->ai_addr, found->ai_addrlen);
            // The socket does not block, so EINPROGRESS is the usual result. A connect that
            // succeeds at once is marked the same way: the socket is then writable in the next
            // poll, and main finishes both cases through one path.
            if (r == 0 || errno == EINPROGRESS) {
                connecting = true;
            } else {
                closeFd(fd);
            }
        }
        ::freeaddrinfo(found);
        if (fd >= 0 && !connecting) connectedNow();
    }
};

// A loopback listener; port 0 takes any free one. -1 on failure, with a message.
int listenOn(int port, int& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname overwrites a with the address really bound. For port 0 that is the only way to
    // learn which port the system chose, and main prints it for the user.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // Printed before close, which could change errno.
        std::fprintf(stderr, "tovikset-sim: cannot listen on port %d: %s\n", port, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    bound = ntohs(a.sin_port);
    return fd;
}

// Each TCP device gets its own bus from here, so traffic through one cannot disturb the meters
// seen through another. nowUs is the clock that times the replies.
std::unique_ptr<sim::SimBus> demoBus(int baud) {
    auto bus = std::make_unique<sim::SimBus>(nowUs);
    sim::addDemoMeters(*bus, baud);
    sim::addDemoTovik(*bus, baud);
    return bus;
}

void logTelegrams(sim::SimBus& bus, const char* where, bool quiet) {
    // Taken from the bus even when quiet, so that nothing gathers there during a long run.
    for (const auto& telegram : bus.takeReceived()) {
        if (!quiet)
            std::fprintf(stderr, "%10.3f  %s%s\n", static_cast<double>(nowUs()) / 1e6, where,
                         sim::maskedHexLine(telegram).c_str());
    }
}

// A raw pseudo-terminal whose master side never blocks; its slave side stays open here so that
// the master never sees a hang-up while the program has the port closed. False with a message.
bool openRawPty(int& master, int& slave, std::string& device) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "tovikset-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    const char* name = ::ptsname(master);
    // ptsname may give null; it becomes an empty name, which the check below treats as a failure.
    device = name ? name : "";
    // No byte may be translated on the way.
    if (device.empty() || !makeRaw(master) || !makeRaw(slave)) {
        std::fprintf(stderr, "tovikset-sim: cannot set up the pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

std::string hexKey(const sim::AesKey& key) {
    std::string out;
    // Two hex digits and the closing zero: the byte 0x0A becomes "0A", so each byte keeps its
    // place in the key.
    char two[3];
    for (auto b : key) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

}  // namespace

// Sets everything up before it prints the device path, so whoever reads that line can open the
// port at once. Then a single thread serves all devices: it sends what is due, sleeps in poll
// until the next event or input, and hands the input to the bus or device it belongs to. Returns 2
// for a bad command line, 1 when set-up or poll fails, 0 after a signal.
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
    std::string device;
    if (!openRawPty(master, slave, device)) return 1;

    // The RVN-Q receiver on a pseudo-terminal of its own.
    int rvnqMaster = -1, rvnqSlave = -1;
    std::string rvnqDevice;
    std::unique_ptr<sim::SimRvnq> rvnq;
    if (options.rvnq) {
        if (!openRawPty(rvnqMaster, rvnqSlave, rvnqDevice)) return 1;
        rvnq = std::make_unique<sim::SimRvnq>();
        for (auto& m : sim::demoRadioMeters()) rvnq->addRadioMeter(std::move(m));
    }

    // Made before the handlers are installed, so onSignal never meets the initial -1.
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

    // The TCP devices, each in front of its own copy of the network.
    std::vector<std::unique_ptr<TcpEndpoint>> endpoints;
    std::vector<std::string> addresses;
    auto addListener = [&](const char* label, int port, std::unique_ptr<sim::SimBus> bus, auto makeDevice) {
        auto e = std::make_unique<TcpEndpoint>();
        e->name = label;
        e->bus = std::move(bus);
        // The device refers to the bus inside the endpoint. Moving the unique_ptr into the vector
        // later does not move the bus or the endpoint, so such references stay good.
        e->device = makeDevice(*e->bus);
        int bound = 0;
        e->listenFd = listenOn(port, bound);
        if (e->listenFd < 0) return false;
        addresses.push_back(std::string(label) + " 127.0.0.1:" + std::to_string(bound));
        endpoints.push_back(std::move(e));
        return true;
    };
    sim::GatewayOptions gatewayOptions{.networkNumber = options.network, .baud = options.baud};
    if (options.lumoPort >= 0) {
        auto lumo = gatewayOptions;
        lumo.announce = false;  // the server version waits for the master
        if (!addListener("lumo-server", options.lumoPort, demoBus(options.baud),
                         [&](sim::SimBus& bus) { return std::make_unique<sim::SimGateway>(bus, lumo); }))
            return 1;
    }
    if (options.xportPort >= 0) {
        if (!addListener("xport", options.xportPort, demoBus(options.baud), [&](sim::SimBus& bus) {
                return std::make_unique<sim::SimXport>(bus, sim::XportOptions{.baud = options.baud});
            }))
            return 1;
    }
    if (options.dialPort > 0) {
        auto e = std::make_unique<TcpEndpoint>();
        e->name = "gateway";
        e->bus = demoBus(options.baud);
        e->device = std::make_unique<sim::SimGateway>(*e->bus, gatewayOptions);
        e->dialHost = options.dialHost;
        e->dialPort = options.dialPort;
        addresses.push_back("gateway-dial " + options.dialHost + ":" + std::to_string(options.dialPort));
        endpoints.push_back(std::move(e));
    }

    // Links come after the listeners: a port already in use ends the run before any link has been
    // made.
    if (!options.link.empty() && !makeLink(options.link, device)) return 1;
    if (rvnq && !options.rvnqLink.empty() && !makeLink(options.rvnqLink, rvnqDevice)) return 1;
    if (rvnq) addresses.push_back("rvnq " + rvnqDevice);

    sim::SimBus bus(nowUs);
    sim::addDemoMeters(bus, options.baud);
    sim::addDemoTovik(bus, options.baud);

    // The first line is the bare path; each further line starts with a label, so a script can tell
    // the devices apart.
    std::printf("%s\n", device.c_str());
    for (const auto& a : addresses) std::printf("%s\n", a.c_str());
    // Into a pipe stdout is buffered in full, and the loop below runs until a signal; without the
    // flush a waiting script would see nothing.
    std::fflush(stdout);
    if (!options.quiet) {
        std::fprintf(stderr, "tovikset-sim: %zu meters and a Tovik receiver at %d, %d baud, on %s\n",
                     sim::demoMeters().size(), sim::kDemoTovikAddress, options.baud, device.c_str());
        for (const auto& a : addresses) std::fprintf(stderr, "tovikset-sim: %s\n", a.c_str());
    }
    // The demo meters' keys are test data: shown so the key check can be tried.
    if (rvnq)
        for (const auto& m : rvnq->radioMeters())
            std::fprintf(stderr, "tovikset-sim: rvnq meter %s%s%s%s\n", m.id.c_str(),
                         m.longHeader ? (" (header ID " + m.headerId + ")").c_str() : "",
                         m.key ? ", AES-128 key " : ", no encryption", m.key ? hexKey(*m.key).c_str() : "");

    int status = 0;
    // Index of the first command not yet logged. It moves on in quiet mode too.
    std::size_t rvnqLogged = 0;
    for (;;) {
        const common::Bytes out = bus.takeArrived();
        // The master does not block. When nobody reads the port and its buffer is full, write
        // gives EAGAIN and this output is dropped without a message, much as on a line with no
        // listener.
        if (!out.empty() && ::write(master, out.data(), out.size()) < 0 && errno != EAGAIN) {
            std::fprintf(stderr, "tovikset-sim: write: %s\n", std::strerror(errno));
        }
        logTelegrams(bus, "", options.quiet);

        // At most one second ahead; each source below may only bring it nearer. A source left out
        // of this minimum would have its replies delayed by up to that second.
        std::int64_t wakeUs = nowUs() + 1'000'000;
        if (const auto next = bus.nextEventUs()) wakeUs = std::min(wakeUs, *next);
        if (rvnq) {
            const common::Bytes answer = rvnq->takeArrived(nowUs());
            if (!answer.empty() && ::write(rvnqMaster, answer.data(), answer.size()) < 0 && errno != EAGAIN)
                std::fprintf(stderr, "tovikset-sim: rvnq write: %s\n", std::strerror(errno));
            if (!options.quiet)
                for (std::size_t i = rvnqLogged; i < rvnq->commands().size(); ++i)
                    std::fprintf(stderr, "%10.3f  rvnq: %s\n", static_cast<double>(nowUs()) / 1e6,
                                 sim::SimRvnq::maskedCommand(rvnq->commands()[i]).c_str());
            rvnqLogged = rvnq->commands().size();
            if (const auto next = rvnq->nextEventUs()) wakeUs = std::min(wakeUs, *next);
        }
        for (auto& e : endpoints) {
            if (e->fd >= 0 && !e->connecting) e->device->poll();
            // Checked straight after poll, where the device may have asked to close, and before
            // the dial test, so a dropped gateway already has its next dial time counted into
            // wakeUs.
            if (e->hangUp) e->dropConnection("hung up");
            logTelegrams(*e->bus, (e->name + ": ").c_str(), options.quiet);
            if (!e->dialHost.empty() && e->fd < 0) {
                if (nowUs() >= e->nextDialUs) e->dial();
                // Read after dial, which has moved the time a second ahead; the old value would
                // already be past and make poll return at once.
                wakeUs = std::min(wakeUs, e->nextDialUs);
            }
            if (const auto next = e->device->nextWakeUs()) wakeUs = std::min(wakeUs, *next);
        }

        // The places are fixed: 0 is the bus terminal, 1 the signal pipe and 2 the RVN-Q terminal
        // when there is one. The code after poll uses these numbers directly, so new entries must
        // go behind them.
        std::vector<pollfd> fds{{master, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        if (rvnq) fds.push_back({rvnqMaster, POLLIN, 0});
        struct Slots {
            int listen = -1, connection = -1;
        };
        // Where each endpoint's sockets stand in fds this round; -1 means not polled. The number
        // of entries varies from round to round, so the places cannot be fixed as above.
        std::vector<Slots> slots(endpoints.size());
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            const auto& e = endpoints[i];
            if (e->listenFd >= 0) {
                slots[i].listen = static_cast<int>(fds.size());
                fds.push_back({e->listenFd, POLLIN, 0});
            }
            if (e->fd >= 0) {
                slots[i].connection = static_cast<int>(fds.size());
                // A connect under way shows its end, good or bad, by becoming writable; an open
                // connection is watched for input.
                fds.push_back({e->fd, static_cast<short>(e->connecting ? POLLOUT : POLLIN), 0});
            }
        }
        const auto waitUs = wakeUs - nowUs();
        // Rounded up to whole milliseconds: 1500 us waits 2 ms. Rounding down would turn the last
        // 400 us before an event into 0 and spin until it is due.
        const int timeoutMs = waitUs <= 0 ? 0 : static_cast<int>((waitUs + 999) / 1000);
        const int n = ::poll(fds.data(), fds.size(), timeoutMs);
        if (n < 0) {
            // A signal broke off the wait. If it was one of ours, its byte is in the pipe and the
            // next poll finds it.
            if (errno == EINTR) continue;
            std::fprintf(stderr, "tovikset-sim: poll: %s\n", std::strerror(errno));
            status = 1;
            break;
        }
        // Leaves the loop instead of the program, so the links are still removed below.
        if (fds[1].revents) break;
        if (fds[0].revents & POLLIN) {
            std::uint8_t buf[512];
            const auto got = ::read(master, buf, sizeof buf);
            // Only hands the bytes over; the meters' replies come out of takeArrived in a later
            // round, once their time has come.
            if (got > 0) bus.transmit(common::Bytes(buf, buf + got), options.baud);
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            ::usleep(20'000);  // no reader on the far side; do not spin
        }
        if (rvnq) {
            if (fds[2].revents & POLLIN) {
                std::uint8_t buf[512];
                const auto got = ::read(rvnqMaster, buf, sizeof buf);
                if (got > 0) rvnq->onBytes(common::Bytes(buf, buf + got), nowUs());
            } else if (fds[2].revents & (POLLHUP | POLLERR)) {
                ::usleep(20'000);
            }
        }

        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            auto& e = *endpoints[i];
            if (slots[i].connection >= 0) {
                const short revents = fds[static_cast<std::size_t>(slots[i].connection)].revents;
                if (e.connecting && revents) {
                    int error = 0;
                    socklen_t len = sizeof error;
                    ::getsockopt(e.fd, SOL_SOCKET, SO_ERROR, &error, &len);
                    // Writable alone does not mean connected: SO_ERROR holds the result of the
                    // connect, 0 for success.
                    if (error != 0)
                        e.dropConnection("connect failed");
                    else
                        e.connectedNow();
                } else if (!e.connecting && (revents & (POLLIN | POLLHUP | POLLERR))) {
                    std::uint8_t buf[1024];
                    // A hang-up is also handled by reading: bytes that arrived before it are still
                    // delivered, and a later round gets 0, the orderly end. EAGAIN and EINTR mean
                    // only that there is nothing to read now.
                    const auto got = ::recv(e.fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (got > 0)
                        e.device->received(common::Bytes(buf, buf + got));
                    else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                        e.dropConnection("connection closed by the program");
                }
            }
            // Handled after the connection, so when the old master has just gone, one waiting in
            // the same round takes its place instead of being turned away.
            if (slots[i].listen >= 0 && (fds[static_cast<std::size_t>(slots[i].listen)].revents & POLLIN)) {
                const int c = ::accept(e.listenFd, nullptr, nullptr);
                // The caller may have gone between poll and accept; the listener does not block,
                // so this fails instead of hanging the loop.
                if (c < 0) continue;
                if (e.fd >= 0) {
                    ::close(c);  // one master at a time, as the real devices
                } else {
                    e.fd = c;
                    e.connectedNow();
                }
            }
        }
    }

    for (auto& e : endpoints) {
        closeFd(e->fd);
        closeFd(e->listenFd);
    }
    // Done while the pseudo-terminals are still open: once closed, their numbers can go to another
    // program, and the link would for a moment lead to a stranger's terminal.
    if (!options.link.empty()) removeLink(options.link, device);
    if (rvnq && !options.rvnqLink.empty()) removeLink(options.rvnqLink, rvnqDevice);
    ::close(slave);
    ::close(master);
    if (rvnq) {
        ::close(rvnqSlave);
        ::close(rvnqMaster);
    }
    return status;
}
