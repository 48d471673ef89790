// tovikset-cli: the program's primary scan, secondary search, read and custom command from a
// script or a terminal, without a window: one JSON object per meter on standard output as soon as
// it is decoded, the event log on standard error. tovikset-cli --help lists the options.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "access/accounts_file.h"
#include "access/secret_text.h"
#include "tools/cli/cli_account.h"
#include "tools/cli/cli_history.h"
#include "tools/cli/cli_options.h"
#include "tools/cli/cli_output.h"
#include "tools/cli/cli_platform.h"
#include "tools/cli/cli_settings.h"
#include "tools/cli/mqtt_publisher.h"
#include "tools/cli/session.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

// The first Ctrl+C asks the operation to stop; the handler is gone after it, so a second one ends
// the program at once.
void onInterrupt(int) {
    interrupted = 1;
}

void catchInterrupt() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sa.sa_flags = SA_RESETHAND;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "tovikset-cli: %s\n%s\n", why.c_str(), cli::kUsageLine);
    return 2;
}

// A settings file named on the command line must be there: a typing error would otherwise run
// the command with every default.
std::string unreadable(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::strerror(EISDIR);
    errno = 0;
    std::ifstream in(path);
    if (!in) return std::strerror(errno ? errno : ENOENT);
    return {};
}

// A real link is used by an account with the device permission only, as in the window; "" when
// this one may, else why not.
std::string refusedAccess(const cli::Options& o, const std::string& programFolder) {
    if (!o.user) return "a real link needs an account: --user NAME (the password on standard input)";
    const std::filesystem::path file =
        o.accounts ? std::filesystem::path(*o.accounts) : accounts::accountsFilePath(programFolder);
    std::string password = cli::readPassword(stdin, stderr);
    const std::string why = cli::refusedAccount(file, *o.user, password);
    accounts::wipe(password);
    return why;
}

int run(const cli::Options& o, std::FILE* logFile) {
    std::unique_ptr<cli::CliPlatform> platform;
    cli::SimCliPlatform* sim = nullptr;
    if (o.sim) {
        auto virtualWorld = std::make_unique<cli::SimCliPlatform>();
        sim = virtualWorld.get();
        platform = std::move(virtualWorld);
    } else {
        platform = std::make_unique<cli::QtCliPlatform>();
        if (const std::string why = refusedAccess(o, platform->environment().programFolder()); !why.empty()) {
            std::fprintf(stderr, "tovikset-cli: access refused: %s\n", why.c_str());
            return 3;
        }
    }
    // The simulated network is the same whatever settings file lies beside the program.
    std::string iniPath = o.ini.value_or("");
    if (iniPath.empty() && !o.sim) iniPath = platform->environment().programFolder() + "tovikset.ini";
    const cli::Settings settings = cli::loadSettings(*platform, iniPath, o);
    if (sim) sim->addDemoNetwork(settings.link.portName, settings.bus.baud);

    std::FILE* log = logFile ? logFile : o.quiet ? nullptr : stderr;
    cli::Output out(stdout, stderr, log, ::isatty(STDERR_FILENO) == 1);
    platform->answers().message = [&out](const std::string& text) { out.logLine(text); };

    // The broker is reached before the bus is: a run that could not publish is not started.
    std::unique_ptr<cli::MqttPublisher> publisher;
    if (o.mqtt) {
        try {
            publisher = std::make_unique<cli::MqttPublisher>(*cli::parseBroker(*o.mqtt), o.topic, o.mqttUser,
                                                             std::getenv("TOVIKSET_MQTT_PASSWORD"));
        } catch (const cli::MqttError& e) {
            out.message("tovikset-cli: the MQTT broker " + *o.mqtt + " cannot be reached: " + e.what());
            return 1;
        }
    }

    cli::Session session(*platform, o, settings, out);
    // Whatever the end, the readings of --db are stored before the program ends.
    struct HistoryEnd {
        cli::Session& session;
        ~HistoryEnd() { session.finishHistory(); }
    } historyEnd{session};
    if (publisher)
        session.onMeter = [&publisher](const std::string& id, const std::string& json) {
            publisher->publish(id, json);
        };
    auto& scheduler = platform->scheduler();
    const auto linkFailure = [&] {
        const std::string& line = session.lastLogLine();
        out.message("tovikset-cli: the link could not be opened" + (line.empty() ? "" : ": " + line));
        return 1;
    };
    if (!session.waitForGateway([] { return interrupted != 0; })) return interrupted ? 130 : linkFailure();
    if (!session.start()) return linkFailure();

    bool stopped = false;
    std::string shown;
    while (session.running()) {
        if (interrupted && !stopped) {
            stopped = true;
            session.stop();
            continue;
        }
        scheduler.processEventsFor(10);
        session.deliverHistoryLines();
        if (out.showsProgress()) {
            std::string line = session.progressLine();
            if (line != shown) out.progress(shown = std::move(line));
        }
    }
    out.endProgress(session.progressLine());
    if (stopped) {
        out.message("tovikset-cli: stopped; " + std::to_string(session.meters()) +
                    (session.meters() == 1 ? " meter" : " meters") + " found");
        return 130;
    }
    if (publisher && !publisher->flush(10'000)) {
        out.message("tovikset-cli: the MQTT broker " + *o.mqtt + " did not acknowledge every meter");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const cli::Parsed parsed = cli::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(cli::kHelp, stdout);
        return 0;
    }
    if (parsed.version) {
        std::puts("tovikset-cli " TOVIKSET_VERSION);
        return 0;
    }
    if (!parsed.options) return refuse(parsed.error);
    const cli::Options& o = *parsed.options;
    if (o.ini) {
        if (const std::string why = unreadable(*o.ini); !why.empty())
            return refuse("--ini cannot read " + *o.ini + ": " + why);
    }
    std::FILE* logFile = nullptr;
    if (o.logFile) {
        logFile = std::fopen(o.logFile->c_str(), "a");
        if (!logFile) return refuse("--log cannot open " + *o.logFile + ": " + std::strerror(errno));
    }
    if (o.command == cli::Command::History) {
        // A local file: no bus, no account, nothing created.
        if (const std::string why = unreadable(*o.db); !why.empty())
            return refuse("--db cannot read " + *o.db + ": " + why);
    }
    catchInterrupt();

    int status = 1;
    try {
        // The real ports and sockets need Qt's event loop; the virtual world has its own.
        std::unique_ptr<QCoreApplication> app;
        if (o.command == cli::Command::History) {
            cli::Output out(stdout, stderr, logFile ? logFile : o.quiet ? nullptr : stderr, false);
            status = cli::printHistory(o, out);
        } else {
            if (!o.sim) app = std::make_unique<QCoreApplication>(argc, argv);
            status = run(o, logFile);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovikset-cli: %s\n", e.what());
        status = 1;
    }
    if (logFile) std::fclose(logFile);
    return status;
}
