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
