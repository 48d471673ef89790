// The Tovik receiver's flags and its three filter tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tovik_fixture.h"

namespace {

using scenario::TovikProgram;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Row 0 is skipped as the grid's heading, so element 0 of the result is filter slot 1, given as
// its number, a space and its value.
std::vector<std::string> shownFilters(TovikProgram& p) {
    std::vector<std::string> rows;
    auto& g = p.form().Grid_filters;
    for (int r = 1; r < g.rowCount(); ++r) rows.push_back(g.cell(0, r) + " " + g.cell(1, r));
    return rows;
}

TEST(TovikFlags, SetAndClearAFlag) {
    TovikProgram p;
    auto& f = p.form();
    f.Combo_rvnFlags.setText("Return RSSI");
    f.Check_tovikFlag.setChecked(true);
    ASSERT_TRUE(p.run(f.BitBtn44));
    // 0B counts the eleven bytes from 53 to the last 00; they add up to 468, 0x1D4, whose low byte
    // D4 is the checksum. The address byte 14 is 20 in decimal.
    EXPECT_THAT(p.toTovik(), ElementsAre("68 0B 0B 68 53 14 51 0F FF 05 04 04 01 00 00 D4 16 "));
    EXPECT_EQ(p.tovik.flags(), 0x4u);  // shown at bit 2
    f.Check_tovikFlag.setChecked(false);
    ASSERT_TRUE(p.run(f.BitBtn44));
    EXPECT_EQ(p.tovik.flags(), 0u);
    EXPECT_TRUE(p.serialClosed());

    // The set and clear telegrams are still recorded; without this the emptiness check below would
    // fail on them.
    p.bus().clearReceived();
    f.Combo_rvnFlags.setText("Return RSI");
    ASSERT_TRUE(p.run(f.BitBtn44));
    EXPECT_THAT(p.bus().received(), IsEmpty());
    EXPECT_EQ(p.lastLog(), "Unknown flag \"Return RSI\", nothing sent...");
}

TEST(TovikFilters, AWriteIsReadBackASecondAfterItsAcknowledgement) {
    TovikProgram p;
    auto& f = p.form();
    f.Combo_filterManf.setText("bmt");
    f.UD_filterManf.setPosition(3);
    const auto start = p.world.now();
    ASSERT_TRUE(p.run(f.BitBtn45));
    EXPECT_TRUE(p.logHas("0xE5 (Acknowledge) 1"));
    // Position 3 is index 2. The letters count from A = 1 in five bits each, upper-cased first: B
    // 2, M 13, T 20 give 2 * 1024 + 13 * 32 + 20 = 2484 = 0x09B4.
    EXPECT_EQ(p.tovik.manufacturerFilter()[2], 0x09B4);
    // The write's wait, the second before the read-back, and the read's wait.
    EXPECT_GE(p.world.now() - start, 1000);
    // Being the last telegram, the table read must have followed the write.
    EXPECT_EQ(p.toTovik().back(), "68 08 08 68 53 14 51 0F FF 97 01 00 5E 16 ");
    EXPECT_THAT(shownFilters(p), ElementsAre("1 N/A", "2 N/A", "3 BMT", "4 N/A", "5 N/A", "6 N/A", "7 N/A", "8 N/A"));
    EXPECT_TRUE(p.serialClosed());

    // The three tables share one grid, which shows whichever was read back last.
    f.Combo_filterMedium.setText("Heat (ft)");
    f.UD_filterMedium.setPosition(2);
    ASSERT_TRUE(p.run(f.BitBtn46));
    EXPECT_EQ(shownFilters(p)[1], "2 Heat (ft)");

    f.Edit_filterID.setText("1234FFFF");
    ASSERT_TRUE(p.run(f.BitBtn47));
    EXPECT_EQ(shownFilters(p)[0], "1 1234FFFF");
}

TEST(TovikFilters, WhatCannotBeWrittenSendsNothing) {
    TovikProgram p;
    auto& f = p.form();
    f.Combo_filterManf.setText("B1T");
    ASSERT_TRUE(p.run(f.BitBtn45));
    f.Edit_filterID.setText("1234");
    ASSERT_TRUE(p.run(f.BitBtn47));
    EXPECT_THAT(p.bus().received(), IsEmpty());
    EXPECT_EQ(p.count("Wrong manufacturer \"B1T\" for the filter, three letters A..Z or N/A allowed only"), 1);
    EXPECT_EQ(p.countPrefix("Error in Tovik ID, exception "), 1);
}

TEST(TovikFilters, AWriteWithoutAnAnswerIsNotReadBack) {
    TovikProgram p;
    p.tovik.ignoreNext(1);
    auto& f = p.form();
    f.Combo_filterMedium.setText("Water");
    ASSERT_TRUE(p.run(f.BitBtn46));
    // Far longer than the one-second delay before a read-back, so one still scheduled would show
    // up in the count.
    p.world.runFor(5'000);
    EXPECT_EQ(p.toTovik().size(), 1u);
    const auto& st = p.main().operationState();
    EXPECT_FALSE(st.pendingMediumFilterRead || st.pendingIdFilterRead || st.pendingManufacturerFilterRead);
    // A later read of the meter in hand reads no filter table either.
    p.table({{"12345678", "5"}});
    // This meter answers at address 5, and toTovik() counts telegrams to address 20 only, so its
    // reading leaves the count at 1.
    p.meter(5, "12345678");
    p.markRow(1);
    ASSERT_TRUE(p.run(f.Butt_readonce));
    EXPECT_EQ(p.toTovik().size(), 1u);
}

TEST(TovikFilters, WithSndNkeTheAcknowledgementEndsTheWrite) {
    TovikProgram p;
    p.meter(1, "11111111");
    auto& f = p.form();
    f.Check_nke.setChecked(true);
    p.main().operationState().currentAddress = "1";  // a meter in hand elsewhere on the bus
    f.Combo_filterMedium.setText("Gas");
    ASSERT_TRUE(p.run(f.BitBtn46));
    // This is the data request to address 1, with checksum 7B + 01 = 7C. The acknowledgement must
    // not lead on to reading the address left in the operation state.
    for (const auto& t : p.sent()) EXPECT_NE(t, "10 7B 01 7C 16 ") << "the meter at 1 was read";
    EXPECT_EQ(p.tovik.mediumFilter()[0], 0x03);
    EXPECT_EQ(shownFilters(p)[0], "1 Gas");
}

TEST(TovikFilters, ATableReadIsAskedAgainWhenSilentAndShortRepliesAreOnlyLogged) {
    TovikProgram p("Retry=2\r\n");
    p.tovik.ignoreNext(1);
    auto& f = p.form();
    ASSERT_TRUE(p.run(f.BitBtn48));
    EXPECT_TRUE(p.logHas("Reading Tovik Primary 20"));
    // One ignored request and one answered; the answer ends the repeats although Retry=2 is not
    // used up.
    EXPECT_EQ(p.toTovik().size(), 2u);
    EXPECT_EQ(shownFilters(p)[0], "1 Other");
    EXPECT_EQ(p.countPrefix("Respond: 68 "), 1);
}

}  // namespace
