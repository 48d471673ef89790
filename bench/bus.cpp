// The bus operations on the simulated bus in virtual time, with "Fast replies" off and on, beside
// the EN 13757-2 floor of the same telegrams (every request's and reply's transfer time at 11 bits
// per byte, plus 330 bit times + 50 ms for each unanswered request). One line per case:
//   scan 0..250 2400 Bd retry 1 fast: 61.2 s, floor 52.8 s, ratio 1.16
#include <cstdio>
#include <string>
#include <vector>

#include "tests/scenario/bus_fixture.h"

namespace {

struct Result {
    double seconds = 0, floorSeconds = 0;
    std::size_t rows = 0;
};

std::string settings(int baud, bool fast) {
    return "[Com port]\r\nName=COM1\r\nSpeed=" + std::to_string(baud) +
           "\r\nParity=Even\r\n[Misc]\r\nRetry=1\r\nFastReply=" + (fast ? "1" : "0") + "\r\n";
}

Result scan(int baud, bool fast) {
    scenario::BusProgram p;
    p.writeSettings(settings(baud, fast));
    for (int a : {1, 2, 5, 10})
        p.bus().addMeter({.primary = a,
                          .id = "1000000" + std::to_string(a % 10),
                          .baud = baud,
                          .reply = scenario::waterReply(a, "1000000" + std::to_string(a % 10))});
    p.startLoggedIn();
    p.bus().clearReceived();
    const auto floorBefore = p.bus().floorUs();
    const auto start = p.world.now();
    p.scan(0, 250);
    p.runToEnd(3'600'000);
    return {(p.world.now() - start) / 1000.0, (p.bus().floorUs() - floorBefore) / 1e6, p.tableIds().size()};
}

Result search(int baud, bool fast) {
    scenario::BusProgram p;
    p.writeSettings(settings(baud, fast));
    for (int i = 0; i < 40; ++i) {
        // Ten meters share each of four first digits, so the search descends under each of them.
        const std::string id =
            std::to_string(i % 4 + 1) + std::to_string(i / 4) + "00000" + std::to_string(i * 7 % 10);
        p.bus().addMeter(
            {.primary = i + 1, .id = id, .baud = baud, .reply = scenario::waterReply(i + 1, id)});
    }
    p.startLoggedIn();
    const auto floorBefore = p.bus().floorUs();
    const auto start = p.world.now();
    p.searchAll();
    p.runToEnd(36'000'000);
    return {(p.world.now() - start) / 1000.0, (p.bus().floorUs() - floorBefore) / 1e6, p.tableIds().size()};
}

void line(const char* what, int baud, bool fast, const Result& r) {
    std::printf("%s %d Bd retry 1 %s: %.1f s, floor %.1f s, ratio %.2f (%zu meters found)\n", what, baud,
                fast ? "fast" : "slow", r.seconds, r.floorSeconds,
                r.floorSeconds > 0 ? r.seconds / r.floorSeconds : 0.0, r.rows);
    std::fflush(stdout);
}

}  // namespace

int main() {
    for (int baud : {2400, 9600})
        for (bool fast : {false, true}) line("scan 0..250", baud, fast, scan(baud, fast));
    for (int baud : {2400, 9600})
        for (bool fast : {false, true}) line("search 40 meters", baud, fast, search(baud, fast));
    return 0;
}
