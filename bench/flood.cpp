// What hostile peers cost the real program: the Qt platform, the windows built offscreen, real
// loopback sockets. A gateway peer sends 30 MB of 300-byte packets (with wrong sums, then with
// right ones), dialling in again whenever it is dropped, and an Xport bridge answers one request
// with 30 MB. For each case: how much the resident memory grew while the bytes came (its highest
// over what it was before), and the longest pause of the event loop (the largest gap between two
// ticks of a 10 ms timer), which is how long the window takes to answer a click. Each case runs in
// a process of its own. One line per case:
//   gateway, wrong sums: 30.0 MB in 4.2 s, memory +3.1 MB, longest pause 38 ms
// The program should stay under 50 MB more and answer within a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "access/accounts_file.h"
#include "access/login.h"
#include "app/application.h"
#include "app/main_window.h"
#include "gui/platform_qt.h"
#include "gui/views.h"
#include "sim/devices/gateway_packet.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kFlood = 30u << 20;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

int connectTo(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Sends bytes until done or the far end is gone; how many went.
std::size_t sendAll(int s, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

struct Measure {
    long baseKiB = 0, peakKiB = 0;
    qint64 longestPauseMs = 0;
};

// The program with its windows, logged in, on a folder of its own.
class Program {
public:
    explicit Program(const std::string& settings) {
        std::string pattern = (fs::temp_directory_path() / "bench_flood_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        folder_ = pattern + "/";
        std::ofstream(folder_ + "tovikset.ini") << settings;
        const accounts::AccountsFile file(accounts::accountsFilePath(folder_));
        file.create();
        accounts::addOrChange(file, {"boss", "secret", "Administrator", true, true, true}, "20.12.2026");
        platform_ = std::make_unique<gui::QtPlatform>(gui::QtPlatformOptions{.programFolder = folder_, .programName = "tovikset"});
        application_ = std::make_unique<app::Application>(*platform_);
        views_ = std::make_unique<gui::Views>(application_->desktop(), &platform_->qtDialogs());
        auto& login = application_->login();
        login.Edit_username.setText("boss");
        login.Edit_pass.setText("secret");
        login.Butt_enter.userClick();
        runFor(300);
    }
    ~Program() {
        views_.reset();
        application_.reset();
        platform_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    app::MainWindow& main() { return application_->mainWindow(); }

    static void runFor(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Lets events run until done() holds, sampling the memory and the pauses meanwhile.
    template <typename Done>
    static Measure watch(Done done) {
        Measure m;
        m.baseKiB = m.peakKiB = residentKiB();
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            m.longestPauseMs = std::max(m.longestPauseMs, sinceTick.restart());
            m.peakKiB = std::max(m.peakKiB, residentKiB());
        });
        tick.start(10);
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        runFor(500);  // what is still queued
        m.peakKiB = std::max(m.peakKiB, residentKiB());
        return m;
    }

private:
    std::string folder_;
    std::unique_ptr<gui::QtPlatform> platform_;
    std::unique_ptr<app::Application> application_;
    std::unique_ptr<gui::Views> views_;
};

void report(const char* what, std::size_t bytes, double seconds, const Measure& m) {
    std::printf("%s: %.1f MB in %.1f s, memory +%.1f MB, longest pause %lld ms\n", what, bytes / 1048576.0,
                seconds, (m.peakKiB - m.baseKiB) / 1024.0, static_cast<long long>(m.longestPauseMs));
    std::fflush(stdout);
}

// A peer of the listener sends 30 MB of packets, dialling in again when it is dropped.
void gatewayFlood(const char* what, bool rightSums) {
    const int port = freePort();
    Program p("[Misc]\r\nUseEthernet=1\r\n[Ethernet]\r\nKeepAlive=0\r\nListenAddress=127.0.0.1\r\nPort=" +
              std::to_string(port) + "\r\n");
    common::Bytes packet = sim::gateway::dataPacket({1, 2, 3, 4}, 2, 0xA1, {0x68, 0x03, 0x03, 0x68, 0x08, 0x01, 0x72, 0x7B, 0x16});
    if (!rightSums) packet[298] ^= 0xFF;
    std::string piece;
    while (piece.size() < 64 * 1024) piece.append(packet.begin(), packet.end());

    std::atomic<bool> finished = false;
    std::atomic<std::size_t> sent = 0;
    QElapsedTimer clock;
    clock.start();
    std::thread peer([&] {
        while (sent < kFlood) {
            const int s = connectTo(port);
            if (s < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            while (sent < kFlood) {
                const std::size_t n = sendAll(s, piece);
                sent += n;
                if (n < piece.size()) break;
            }
            ::close(s);
        }
        finished = true;
    });
    const Measure m = Program::watch([&] { return finished.load(); });
    peer.join();
    report(what, sent, clock.elapsed() / 1000.0, m);
}

// The bridge answers a request with 30 MB: the link's own request, or a primary scan's with Fast
// replies, whose reply wait looks at what has arrived every millisecond.
void xportFlood(bool scan) {
    const int port = freePort();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0)
        std::abort();
    Program p("[Misc]\r\nUseNODRA=1\r\nRetry=0\r\nFastReply=1\r\n[NODRA]\r\nIP=127.0.0.1\r\nEthTimeout=20\r\nPort=" +
              std::to_string(port) + "\r\n[Mbus]\r\nSearchFrom=1\r\nSearchTo=1\r\nTimeout=3000\r\n");
    std::atomic<bool> finished = false;
    std::atomic<std::size_t> sent = 0;
    std::thread bridge([&] {
        const int s = ::accept(listener, nullptr, nullptr);
        char request[64];
        (void)::recv(s, request, sizeof request, 0);
        const std::string piece(64 * 1024, '\x68');
        while (sent < kFlood) {
            const std::size_t n = sendAll(s, piece);
            sent += n;
            if (n < piece.size()) break;
        }
        ::close(s);
        finished = true;
    });
    auto& link = p.main().link();
    QElapsedTimer clock;
    clock.start();
    if (scan) {
        // "Do you want to clear the table?": No, as soon as it shows.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&answer] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w))
                    if (QAbstractButton* no = box->button(QMessageBox::No)) {
                        answer.stop();
                        no->click();
                        return;
                    }
        });
        answer.start(50);
        p.main().form().Butt_find_primary.userClick();
        const Measure m = Program::watch([&] { return finished.load() && !p.main().busGate().busy(); });
        bridge.join();
        report("xport, a scan with Fast replies", sent, clock.elapsed() / 1000.0, m);
    } else {
        if (!link.openLink()) std::abort();
        link.sendRequest(1);
        const Measure m = Program::watch([&] { return finished.load(); });
        bridge.join();
        const auto reply = link.takeReceived();
        link.closeLink();
        report("xport, one answer", sent, clock.elapsed() / 1000.0, m);
        std::printf("  the reply kept %zu bytes\n", reply ? reply->size() : 0);
    }
    ::close(listener);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each case in a process of its own: memory one case freed would hide the next one's growth.
    const std::function<void()> cases[] = {[] { gatewayFlood("gateway, wrong sums", false); },
                                           [] { gatewayFlood("gateway, right sums", true); },
                                           [] { xportFlood(false); }, [] { xportFlood(true); }};
    // A case's number (1 to 4) as the argument runs that case alone.
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    int failed = 0;
    int number = 0;
    for (const auto& run : cases) {
        if (++number != only && only != 0) continue;
        const pid_t child = ::fork();
        if (child == 0) {
            QApplication qt(argc, argv);
            QApplication::setQuitOnLastWindowClosed(false);
            run();
            std::fflush(stdout);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
