// tovikset-cli's `--sim --fast scan` of 0..250 on the demonstration network, run as the program
// runs it (its options, settings, session and 10 ms event steps in virtual time), beside the
// EN 13757-2 floor of the same telegrams on the simulated bus, as bench_bus prints the window's:
//   cli --sim --fast scan 0..250 2400 Bd retry 1 fast: 5.1 s, floor 4.4 s, ratio 1.16 (...)
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/cli/cli_options.h"
#include "tools/cli/cli_output.h"
#include "tools/cli/cli_platform.h"
#include "tools/cli/cli_settings.h"
#include "tools/cli/session.h"

namespace {

struct Result {
    double seconds = 0, floorSeconds = 0, wallSeconds = 0;
    int meters = 0, baud = 0, retry = 0;
};

Result scan(const std::vector<std::string>& args) {
    const cli::Parsed parsed = cli::parseCommandLine(args);
    if (!parsed.options) throw std::runtime_error(parsed.error);
    const cli::Options& o = *parsed.options;
    cli::SimCliPlatform platform;
    const cli::Settings settings = cli::loadSettings(platform, "", o);
    sim::SimBus& bus = platform.addDemoNetwork(settings.link.portName, settings.bus.baud);

    std::FILE* nowhere = std::fopen("/dev/null", "w");
    if (!nowhere) throw std::runtime_error("cannot open /dev/null");
    Result r;
    {
        cli::Output out(nowhere, nowhere, nullptr, false);
        cli::Session session(platform, o, settings, out);
        const auto wallStart = std::chrono::steady_clock::now();
        const auto floorBefore = bus.floorUs();
        const auto start = platform.world().now();
        if (!session.waitForGateway([] { return false; }) || !session.start())
            throw std::runtime_error("the simulated link did not open");
        while (session.running()) platform.scheduler().processEventsFor(10);
        r.seconds = (platform.world().now() - start) / 1000.0;
        r.floorSeconds = (bus.floorUs() - floorBefore) / 1e6;
        r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        r.meters = session.meters();
        r.baud = settings.bus.baud;
        r.retry = settings.bus.retry;
    }
    std::fclose(nowhere);
    return r;
}

void line(const char* what, const Result& r) {
    std::printf("%s %d Bd retry %d fast: %.1f s, floor %.1f s, ratio %.2f (%d meters found, %.2f s wall)\n",
                what, r.baud, r.retry, r.seconds, r.floorSeconds,
                r.floorSeconds > 0 ? r.seconds / r.floorSeconds : 0.0, r.meters, r.wallSeconds);
    std::fflush(stdout);
}

}  // namespace

int main() {
    line("cli --sim --fast scan 0..250", scan({"--sim", "--fast", "--quiet", "scan"}));
    line("cli --sim --fast --baud 9600 scan 0..250",
         scan({"--sim", "--fast", "--quiet", "--baud", "9600", "scan"}));
    return 0;
}
