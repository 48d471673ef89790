// Reading meters already in the table: Read selected (one meter or several), Read all, Full read.
#include <gtest/gtest.h>

#include <array>

#include "app/report_window.h"
#include "bus_fixture.h"
#include "app/meter_table.h"

namespace {

using scenario::BusProgram;
using Lines = std::vector<std::string>;

// A water meter whose volume reads `bcd` (four BCD bytes, least significant first).
common::Bytes volumeReply(int primary, const std::string& id, std::array<std::uint8_t, 4> bcd) {
    // The least significant pair comes first and the value has three decimals: {0x00, 0x00, 0x00,
    // 0x01} reads as 01000000 and is shown as 1000.000.
    const common::Bytes records{0x0C, 0x13, bcd[0], bcd[1], bcd[2], bcd[3]};
    return sim::rspUd(static_cast<std::uint8_t>(primary), id, "SIM", 1, 0x07, 0x11, 0x00, records);
}

// Scans `from`..`to` so the meters there are in the table, then forgets what was sent.
void fillTable(BusProgram& p, int from, int to) {
    p.scan(from, to);
    // Inside a helper ASSERT_TRUE leaves only the helper, so a failed scan is recorded while the
    // calling test runs on.
    ASSERT_TRUE(p.runToEnd());
    p.bus().clearReceived();
    p.world.dialogs().clear();
}

// Four rows are visited, three meters and the empty last one, and each takes one 500 ms period,
// the silent meter 2 included. The end therefore falls between 2000 and 2500 ms. The empty row
// shows only in the time, as it sends no request.
TEST(MeterReader, ReadAllVisitsEveryRowAndTheTrailingEmptyOneCostsOneTick) {
    BusProgram p("Retry=0\r\n");
    p.meter(1, "11111111");
    p.meter(2, "22222222");
    p.meter(3, "33333333");
    p.startLoggedIn();
    fillTable(p, 1, 3);
    ASSERT_EQ(p.form().Grid_bmeters.rowCount(), 5);  // titles, three meters, the empty row
    // Switched off after the scan, so its row is already in the table.
    p.bus().meterAt(2)->setOnline(false);
    const auto start = p.world.now();
    p.form().Readallmeters1.userClick();
    EXPECT_FALSE(p.form().Group_search.enabled());
    EXPECT_FALSE(p.form().Butt_readonce.enabled());
    EXPECT_TRUE(p.form().ProgressBar1.visible());
    ASSERT_TRUE(p.runToEnd());
    // With Retries 0 the silent meter gets one request; the empty row sends nothing.
    EXPECT_EQ(p.sent(), (Lines{"10 7B 01 7C 16 ", "10 7B 02 7D 16 ", "10 7B 03 7E 16 "}));
    // Four rows, one response period each.
    EXPECT_GE(p.world.now() - start, 4 * 500);
    EXPECT_LT(p.world.now() - start, 5 * 500);
    EXPECT_TRUE(p.form().Group_search.enabled());
    EXPECT_TRUE(p.form().Butt_readonce.enabled());
    EXPECT_FALSE(p.form().ProgressBar1.visible());
    EXPECT_EQ(p.form().Butt_readall.caption(), "Read all meters");
    EXPECT_TRUE(p.serialClosed());
}

// Retry=2 means one request and two repeats, so meter 1 is asked three times before the read moves
// on to row 2. A reply with a bad checksum is treated like a missing one, and the value from the
// scan stays in the table.
TEST(MeterReader, MarkedRowsWhoseRepliesFailTheChecksumAreAskedRetriesPlusOneTimes) {
    BusProgram p("Retry=2\r\n");
    p.bus().addMeter(
        {.primary = 1, .id = "11111111", .reply = volumeReply(1, "11111111", {0x27, 0x04, 0x85, 0x02})});
    p.meter(2, "22222222");
    p.startLoggedIn();
    fillTable(p, 1, 2);
    auto& g = p.form().Grid_bmeters;
    const std::string oldValue = g.cell(ops::kColValue, 1);
    ASSERT_FALSE(oldValue.empty());
    common::Bytes bad = volumeReply(1, "11111111", {0x99, 0x99, 0x99, 0x09});
    // The second byte from the end is the checksum, ahead of the stop byte. Inverting it makes it
    // wrong for certain; if the reply were accepted, the row would show 9999.999.
    bad[bad.size() - 2] ^= 0xFF;
    p.bus().meterAt(1)->setReply(bad);
    p.markRow(1);
    p.markRow(2);
    p.form().Butt_readonce.userClick();
    EXPECT_FALSE(p.form().Group_search.enabled());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (Lines{"10 7B 01 7C 16 ", "10 7B 01 7C 16 ", "10 7B 01 7C 16 ", "10 7B 02 7D 16 "}));
    EXPECT_EQ(g.cell(ops::kColValue, 1), oldValue);
    EXPECT_TRUE(p.form().Group_search.enabled());
    EXPECT_FALSE(p.form().ProgressBar1.visible());
    EXPECT_TRUE(p.serialClosed());
}

// The request goes to FE, so it does not say which meter should answer; the address 5 in the reply
// picks the row to refresh. The bus holds a single meter, as several would answer a broadcast
// together.
TEST(MeterReader, SingleReadByBroadcastGoesToFeAndRefreshesTheRowOfTheRepliedAddress) {
    BusProgram p;
    p.bus().addMeter(
        {.primary = 5, .id = "55555555", .reply = volumeReply(5, "55555555", {0x27, 0x04, 0x85, 0x02})});
    p.startLoggedIn();
    fillTable(p, 5, 5);
    auto& g = p.form().Grid_bmeters;
    const std::string before = g.cell(ops::kColValue, 1);
    p.bus().meterAt(5)->setReply(volumeReply(5, "55555555", {0x00, 0x00, 0x00, 0x01}));
    p.form().Check_broadcast.setChecked(true);
    p.markRow(1);
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (Lines{"10 7B FE 79 16 "}));
    EXPECT_NE(g.cell(ops::kColValue, 1), before);
    EXPECT_EQ(g.cell(ops::kColValue, 1), "1000.000");
    EXPECT_TRUE(p.serialClosed());
}

// The acknowledgement does not end the read: the tick that takes E5 sends the data request, so the
// program is still busy after 500 ms. Right after the click the bus has received nothing, because
// no virtual time has passed.
TEST(MeterReader, SingleReadWithSndNkeReadsAfterTheAcknowledgement) {
    BusProgram p;
    p.meter(5, "55555555");
    p.startLoggedIn();
    fillTable(p, 5, 5);
    p.form().Check_nke.setChecked(true);
    p.markRow(1);
    p.form().Butt_readonce.userClick();
    EXPECT_EQ(p.sent(), (Lines{}));  // still on its way at 2400 baud
    p.world.runFor(500);
    EXPECT_EQ(p.count("0xE5 (Acknowledge) 1"), 1);
    EXPECT_TRUE(p.busy());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (Lines{"10 40 05 45 16 ", "10 7B 05 80 16 "}));
    EXPECT_TRUE(p.serialClosed());
}

// The last telegram of a chain decides the value and unit cells. The third one has no records, so
// both end empty, although the scan had filled the value.
TEST(MeterReader, ThirdTelegramWithoutAMainUnitLeavesValueAndUnitEmpty) {
    BusProgram p("Retry=1\r\nMultitelegram=1\r\n");
    p.meter(7, "77777777");
    p.startLoggedIn();
    fillTable(p, 7, 7);
    auto& g = p.form().Grid_bmeters;
    ASSERT_FALSE(g.cell(ops::kColValue, 1).empty());
    p.bus().meterAt(7)->setReplies({scenario::waterReply(7, "77777777", 1, true),
                                    scenario::waterReply(7, "77777777", 2, true),
                                    sim::rspUd(7, "77777777", "SIM", 1, 0x07, 3, 0x00, {})});
    p.form().Check_nke.setChecked(false);
    p.markRow(1);
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.sent(), (Lines{"10 7B 07 82 16 ", "10 7B 07 82 16 ", "10 7B 07 82 16 "}));
    EXPECT_EQ(g.cell(ops::kColValue, 1), "");
    EXPECT_EQ(g.cell(ops::kColUnit, 1), "");
    EXPECT_TRUE(p.serialClosed());
}

// With no row marked, Full read stops at once and has to take fullReadMode back. A flag left on
// would send the next single read to the report window instead of the table, which the second half
// checks.
TEST(MeterReader, FullReadWithNothingMarkedLeavesTheNextReadInTheTable) {
    BusProgram p;
    p.bus().addMeter(
        {.primary = 5, .id = "55555555", .reply = volumeReply(5, "55555555", {0x27, 0x04, 0x85, 0x02})});
    p.startLoggedIn();
    fillTable(p, 5, 5);
    p.form().Fullread1.userClick();
    EXPECT_EQ(p.lastLog(), "Nothing selected from the table...");
    EXPECT_FALSE(p.main().operationState().fullReadMode);
    EXPECT_FALSE(p.busy());
    EXPECT_TRUE(p.serialClosed());
    EXPECT_TRUE(p.sent().empty());

    p.bus().meterAt(5)->setReply(volumeReply(5, "55555555", {0x00, 0x00, 0x00, 0x01}));
    p.markRow(1);
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.form().Grid_bmeters.cell(ops::kColValue, 1), "1000.000");
    EXPECT_FALSE(p.app->report().form().visible());
}

}  // namespace
