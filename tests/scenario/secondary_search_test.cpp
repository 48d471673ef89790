// The secondary address search: single selection on the selection timer and the full search on
// its worker thread, on virtual time with the simulated bus.
#include <gtest/gtest.h>

#include "bus_fixture.h"

namespace {

using scenario::BusProgram;
using Lines = std::vector<std::string>;

TEST(SecondarySearch, EmptyBusMsbRetryZeroSendsTheTenTopMasksOnce) {
    BusProgram p("Retry=0\r\n");
    p.startLoggedIn();
    p.searchAll();
    EXPECT_TRUE(p.form().Button1.visible());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(
        p.checkingLines(),
        (Lines{"Checking 0FFFFFFF...", "Checking 1FFFFFFF...", "Checking 2FFFFFFF...", "Checking 3FFFFFFF...",
               "Checking 4FFFFFFF...", "Checking 5FFFFFFF...", "Checking 6FFFFFFF...", "Checking 7FFFFFFF...",
               "Checking 8FFFFFFF...", "Checking 9FFFFFFF..."}));
    EXPECT_EQ(p.lastLog(), "Secondary search thread terminated normally.");
    EXPECT_EQ(p.bus().received().size(), 10u);
    EXPECT_TRUE(p.serialClosed());
    EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM1 is closed");
    EXPECT_FALSE(p.form().Button1.visible());
    EXPECT_TRUE(p.form().Butt_find_id.usable());
}

// Two meters whose IDs part at the second digit, searched to the end; both are found.
void searchTwoMeters(BusProgram& p) {
    p.meter(1, "12345678");
    p.meter(2, "19999999");
    p.startLoggedIn();
    p.searchAll();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), (Lines{"12345678", "19999999"}));
}

TEST(SecondarySearch, TwoMetersCollideAtTheTopAndAreReadAloneOneLevelDown) {
    BusProgram p("Retry=1\r\n");
    ASSERT_NO_FATAL_FAILURE(searchTwoMeters(p));
    EXPECT_EQ(p.count("Collision"), 1);
    const Lines checks = p.checkingLines();
    auto at = [&](const std::string& l) {
        return std::count(checks.begin(), checks.end(), "Checking " + l + "...");
    };
    EXPECT_EQ(at("1FFFFFFF"), 1);
    EXPECT_EQ(at("10FFFFFF"), 2);  // silent masks are repeated Retry times
    EXPECT_EQ(at("12FFFFFF"), 1);  // an answered mask is not
    EXPECT_EQ(at("19FFFFFF"), 1);
    EXPECT_EQ(at("0FFFFFFF"), 2);
}

TEST(SecondarySearch, LsbOrderFindsTheSameMetersWithoutACollision) {
    BusProgram p("Retry=1\r\nLSBSearch=1\r\nMSBSearch=0\r\n");
    ASSERT_NO_FATAL_FAILURE(searchTwoMeters(p));
    EXPECT_EQ(p.count("Collision"), 0);
    EXPECT_EQ(p.count("Checking FFFFFFF8..."), 1);
}

TEST(SecondarySearch, ALostReplyAfterAnAcknowledgedSelectionIsACollisionAndTheMeterIsFoundBelow) {
    BusProgram p("Retry=0\r\n");
    p.bus().addMeter(
        {.primary = 1, .id = "55555555", .reply = scenario::waterReply(1, "55555555"), .lostRepliesAtFd = 1});
    p.startLoggedIn();
    p.searchAll();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.count("Collision"), 1);
    EXPECT_EQ(p.tableIds(), (Lines{"55555555"}));
}

// Replies that come later than the wait allows (a loaded laptop, a slow converter): the meter
// that sent them must not be lost, with the fixed wait or with Fast replies, and its data must
// not pass for the next selection's acknowledgement. The two meters differ only in their last
// digit, so they are told apart at the deepest level, where a mask cannot be narrowed.
struct LateCase {
    bool fast;
    int lateByMs;  // past the wait: the fixed 500 ms, or the standard's bound with Fast replies
};
constexpr LateCase kLateCases[] = {{false, 700}, {true, 200}};

struct LateProgram : BusProgram {
    explicit LateProgram(const LateCase& c)
        : BusProgram(std::string("Retry=1\r\nFastReply=") + (c.fast ? "1" : "0") + "\r\n") {
        meter(2, "23456789");
        late = &meter(4, "23456780");
        startLoggedIn();
    }
    int checked(const std::string& mask) {
        const Lines checks = checkingLines();
        return static_cast<int>(std::count(checks.begin(), checks.end(), "Checking " + mask + "..."));
    }
    sim::SimMeter* late;
};

TEST(SecondarySearch, ALateReplyAtTheDeepestLevelIsAskedForAgain) {
    for (const LateCase& c : kLateCases) {
        SCOPED_TRACE(c.fast ? "Fast replies" : "fixed wait");
        LateProgram p(c);
        p.searchAll();
        // Late only when the meter is read alone: its selection is being answered now.
        ASSERT_TRUE(p.world.runUntil([&] { return p.checked("23456780") > 0; }, 600'000));
        p.late->setLateRepliesAtFd(1, c.lateByMs);
        ASSERT_TRUE(p.runToEnd());
        EXPECT_EQ(p.tableIds(), (Lines{"23456780", "23456789"}));
        EXPECT_EQ(p.checked("23456780"), 2);  // asked once more
        EXPECT_EQ(p.checked("23456789"), 1);  // read at once
        EXPECT_EQ(p.lastLog(), "Secondary search thread terminated normally.");
    }
}

TEST(SecondarySearch, LateDataDuringTheNextSelectionAreKeptAndAcknowledgeNothing) {
    for (const LateCase& c : kLateCases) {
        SCOPED_TRACE(c.fast ? "Fast replies" : "fixed wait");
        LateProgram p(c);
        // Both are selected by 2FFFFFFF: one answers at once and is read, the other's data come
        // during the wait for 3FFFFFFF.
        p.late->setLateRepliesAtFd(1, c.lateByMs);
        p.searchAll();
        ASSERT_TRUE(p.runToEnd());
        EXPECT_EQ(p.tableIds(), (Lines{"23456780", "23456789"}));
        EXPECT_EQ(p.count("Collision"), 0);
        EXPECT_EQ(p.checked("30FFFFFF"), 0);  // 3FFFFFFF was not taken for answered
        EXPECT_EQ(p.checked("3FFFFFFF"), 2);
    }
}

TEST(SecondarySearch, ManyMetersCollidingAtSeveralLevelsAreAllFound) {
    BusProgram p("Retry=1\r\n");
    const Lines ids{"12345670", "12345671", "12345680", "12399999", "13000000", "70000001"};
    int primary = 1;
    for (const auto& id : ids) p.meter(primary++, id);
    p.startLoggedIn();
    p.searchAll();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), ids);
    // A meter already in the table is rewritten, not appended again.
    p.searchAll();
    ASSERT_TRUE(p.runToEnd());
    p.world.dialogs().answer(platform::Answer::No);
    p.form().Butt_find_all.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), ids);
}

TEST(SecondarySearch, StopEndsTheSearchAndTheControlsComeBack) {
    BusProgram p("Retry=3\r\n");
    p.startLoggedIn();
    p.searchAll();
    p.world.runFor(1200);
    p.form().Button1.userClick();
    ASSERT_TRUE(p.runToEnd(5000));
    EXPECT_EQ(p.lastLog(), "Secondary search thread terminated normally.");
    EXPECT_LE(p.checkingLines().size(), 4u);
    EXPECT_TRUE(p.form().Butt_find_primary.usable());
    EXPECT_TRUE(p.serialClosed());
}

TEST(SecondarySearch, SingleSelectionReadsDeselectsAndClosesTheLink) {
    BusProgram p;
    auto& m = p.meter(4, "12345678");
    p.startLoggedIn();
    p.form().Edit_id.setText("12345678");
    p.form().Butt_find_id.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.tableIds(), (Lines{"12345678"}));
    EXPECT_EQ(p.sent(), (Lines{"68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16 ", "10 7B FD 78 16 ",
                               "10 40 FD 3D 16 "}));
    EXPECT_FALSE(m.selected());
    EXPECT_TRUE(p.serialClosed());

    for (const std::string id : {"87654321", "1234FFFF"}) {
        p.bus().clearReceived();
        p.form().Edit_id.setText(id);
        p.form().Butt_find_id.userClick();
        ASSERT_TRUE(p.runToEnd());
        EXPECT_EQ(p.lastLog(), "No response from device " + id);
        EXPECT_EQ(p.bus().received().size(), id == "1234FFFF" ? 0u : 1u);
        EXPECT_TRUE(p.serialClosed());
    }
    p.form().Edit_id.setText("123");
    p.form().Butt_find_id.userClick();
    EXPECT_EQ(p.lastLog(), "Incorrect ID entered");
}

TEST(SecondarySearch, ClosingTheProgramDuringASearchEndsTheWorker) {
    BusProgram p("Retry=1\r\n");
    p.meter(1, "12345678");
    p.startLoggedIn();
    p.searchAll();
    p.world.runFor(700);
    EXPECT_TRUE(p.main().secondarySearch().searchRunning());
    p.app.reset();  // must neither hang nor leave the worker running
}

}  // namespace
