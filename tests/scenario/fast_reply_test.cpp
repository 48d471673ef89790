// Fast replies move the moment of each tick, never its steps: the same operations give the same
// event log with the setting on and off, and finish much sooner.
#include <gtest/gtest.h>

#include "bus_fixture.h"

namespace {

using scenario::BusProgram;

struct Outcome {
    std::vector<std::string> log;
    std::int64_t ms = 0;
};

Outcome runScanAndSearch(bool fast, int baud) {
    BusProgram p(std::string("Retry=1\r\nFastReply=") + (fast ? "1" : "0") + "\r\n");
    p.writeSettings(std::string("[Com port]\r\nName=COM1\r\nSpeed=") + std::to_string(baud) +
                    "\r\nParity=Even\r\n[Misc]\r\nRetry=1\r\nFastReply=" + (fast ? "1" : "0") + "\r\n");
    const std::vector<std::string> ids{"12345670", "12345671", "19999999", "40000000"};
    int primary = 3;
    for (const auto& id : ids)
        p.bus().addMeter(
            {.primary = primary++, .id = id, .baud = baud, .reply = scenario::waterReply(primary - 1, id)});
    // A late one: it begins its answer just before the standard's limit.
    p.bus().addMeter({.primary = 20,
                      .id = "55555555",
                      .baud = baud,
                      .reply = scenario::waterReply(20, "55555555"),
                      .replyDelayMs = 319'000 / baud + 40});
    p.startLoggedIn();
    const auto start = p.world.now();
    p.scan(0, 25);
    EXPECT_TRUE(p.runToEnd());
    p.searchAll();
    EXPECT_TRUE(p.runToEnd(3'600'000));
    EXPECT_EQ(p.tableIds().size(), 5u);
    return {p.log(), p.world.now() - start};
}

TEST(FastReplies, SameLogInTheSameOrderAndFaster) {
    for (int baud : {2400, 9600}) {
        const Outcome slow = runScanAndSearch(false, baud);
        const Outcome fast = runScanAndSearch(true, baud);
        EXPECT_EQ(fast.log, slow.log) << baud;
        EXPECT_LT(fast.ms * 2, slow.ms) << baud;
    }
}

// 261 bytes at 2400 baud take 1.2 s: the fixed 500 ms tick cuts the reply, a fast wait does not.
TEST(FastReplies, AReplyLongerThanOneTickIsWaitedForWhole) {
    for (bool fast : {false, true}) {
        BusProgram p(std::string("Retry=0\r\nFastReply=") + (fast ? "1" : "0") + "\r\n");
        common::Bytes records;
        for (int i = 0; i < 40; ++i) records.insert(records.end(), {0x04, 0x13, 0x01, 0x02, 0x03, 0x04});
        p.bus().addMeter({.primary = 21,
                          .id = "66666666",
                          .reply = sim::rspUd(21, "66666666", "SIM", 1, 0x07, 1, 0, records)});
        p.startLoggedIn();
        p.scan(21, 21);
        ASSERT_TRUE(p.runToEnd());
        EXPECT_EQ(p.tableIds().size(), fast ? 1u : 0u) << fast;
    }
}

}  // namespace
