/*
 * Feeds hand-built meter telegrams to the reply decoder and checks where each one lands: in rows
 * of the meter table, in the report window, or nowhere. The route depends on flags in opState that
 * a test sets before it calls decodeReply: scanRunning appends, matchById looks for the ID,
 * fullReadMode writes the report alone, and with none of them set rows are found by their address
 * text. Decoder and table share that one state object, so a flag stays in force for later calls in
 * the same test. Results are read back from the grid, the labels, the log and the report form.
 */
#include "operations/reply_placement.h"

#include "app/report_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/settings_form.h"
#include "sim/devices/telegrams.h"
#include "app/table_fixture.h"
#include "sim/world/world.h"

namespace app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 04 13: a 32-bit volume in litres, 12345 -> 12.345 m3.
const common::Bytes kVolume{0x04, 0x13, 0x39, 0x30, 0x00, 0x00};

// Everything but address, ID and records is fixed, and the expectations below rely on it: 0x07
// comes out as Water, 0x55 as access counter 85 and 0x00 as status 00.
common::Bytes waterMeter(std::uint8_t primary, std::string_view id, const common::Bytes& records = kVolume) {
    return sim::rspUd(primary, id, "ABC", 0x01, 0x07, 0x55, 0x00, records);
}

// Puts a decoder and a report window on top of the table fixture. Members are built in the order
// they are declared, and report stands before decoder so that it is destroyed after it.
class ReplyPlacementTest : public TableTest {
protected:
    forms::SettingsForm settings;
    // Both callbacks look up their value when called, so a test may change the setting or the
    // folder after construction.
    ReportWindow report{world.dialogs(), [this] { return settings.Edit_export_separator.text(); },
                             [this] { return state.dataFolder; }};
    ops::ReplyDecoder decoder{table, opState, [this] { return settings.Check_decodeApator.checked(); },
                              world.clock(), world.locale(), log};

    // The decoder gets a plain pointer and does not own the window.
    ReplyPlacementTest() { decoder.setReportWindow(&report); }

    // Skips the headings in row 0 but keeps the grid's empty last row, which is why the expected
    // grids end with a blank row.
    std::vector<std::vector<std::string>> reportGrid() const {
        std::vector<std::vector<std::string>> out;
        const auto& g = report.form().gridData;
        for (int r = 1; r < g.rowCount(); ++r) out.push_back(g.rowTexts(r));
        return out;
    }
};

TEST_F(ReplyPlacementTest, ScanAppendsEachMeterAndTakesItInHand) {
    opState.scanRunning = true;
    EXPECT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));
    EXPECT_TRUE(decoder.decodeReply(waterMeter(7, "00000042")));

    // Headings, two meters and the empty last row make 4.
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_THAT(grid.rowTexts(1), ElementsAre("12345678", "5", "", "ABC", "12.345", "m3", "Water", "10:30:15",
                                              "20.12.2026", "00", "", "Unknown"));
    EXPECT_THAT(column(kColId), ElementsAre("12345678", "00000042", ""));
    EXPECT_EQ(opState.currentId, "00000042");
    EXPECT_EQ(opState.currentAddress, "7");
    EXPECT_EQ(form.Label_id.caption(), "ID:00000042");
    EXPECT_EQ(form.Label_addr.caption(), "Addr.:7");
    // The selection follows the row just written, so the second meter leaves it on row 2.
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(log.lines.front(), "Respond: " + common::hexLine(waterMeter(5, "12345678")));
}

// An ID may stand in several rows, and a reply writes to all of them. Rows 1 and 3 match here and
// their addresses 9 and 3 both become 5; row 2 already has address 5 but another ID, so its value
// stays empty.
TEST_F(ReplyPlacementTest, ByIdUpdatesEveryMatchOrAppends) {
    opState.matchById = true;
    setRows({{"12345678", "9"}, {"87654321", "5"}, {"12345678", "3"}, {"", ""}});
    grid.setCell(kColAesKey, 1, "00112233445566778899AABBCCDDEEFF");

    EXPECT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));
    EXPECT_THAT(column(kColAddress), ElementsAre("5", "5", "5", ""));
    EXPECT_THAT(column(kColValue), ElementsAre("12.345", "", "12.345", ""));
    // Placing a reply must leave the key cell alone, since the key does not come from the
    // telegram.
    EXPECT_EQ(grid.cell(kColAesKey, 1), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(grid.rowCount(), 5);

    // An unknown ID goes into the empty last row, and a new empty row follows it.
    EXPECT_TRUE(decoder.decodeReply(waterMeter(8, "11112222")));
    EXPECT_THAT(column(kColId), ElementsAre("12345678", "87654321", "12345678", "11112222", ""));
    EXPECT_EQ(opState.currentId, "11112222");
    EXPECT_EQ(opState.currentAddress, "8");
}

// Addresses are compared as text, not as numbers: the reply from address 5 reaches the two rows
// holding "5" but not the one holding "05".
TEST_F(ReplyPlacementTest, ByAddressUpdatesOnlyRowsWithThatExactText) {
    setRows({{"a", "05"}, {"b", "5"}, {"c", "6"}, {"d", "5"}, {"", ""}});
    EXPECT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));
    EXPECT_THAT(column(kColId), ElementsAre("a", "12345678", "c", "12345678", ""));
    EXPECT_EQ(opState.currentAddress, "5");
    // With several matches the last one, row 4, ends up selected.
    EXPECT_EQ(grid.row(), 4);

    // No row with address 9: the table stays as it is, and the reply still counts as usable.
    const auto before = column(kColId);
    EXPECT_TRUE(decoder.decodeReply(waterMeter(9, "99999999")));
    EXPECT_EQ(column(kColId), before);
    EXPECT_EQ(grid.rowCount(), 6);
    // A reply that finds no row does not change the meter in hand either, so the ID of the
    // previous reply remains.
    EXPECT_EQ(opState.currentId, "12345678");
}

// An ID of all F digits matches any meter in M-Bus secondary addressing. The row is still written,
// but the current address becomes 256, one above the largest value a byte can hold, and the label
// shows no number.
TEST_F(ReplyPlacementTest, WildcardIdLeavesNoAddressInHand) {
    opState.scanRunning = true;
    EXPECT_TRUE(decoder.decodeReply(waterMeter(5, "FFFFFFFF")));
    EXPECT_EQ(grid.cell(kColId, 1), "FFFFFFFF");
    EXPECT_EQ(opState.currentAddress, "256");
    EXPECT_EQ(form.Label_addr.caption(), "Addr.:");
}

TEST_F(ReplyPlacementTest, BadRepliesWriteNothing) {
    setRows({{"a", "5"}, {"", ""}});
    // A good reply comes first so that there is something to lose. Its closing 0x1F sets
    // moreRecords and counts as an entry of its own, hence 2 records.
    ASSERT_TRUE(decoder.decodeReply(waterMeter(5, "12345678", {0x04, 0x13, 0x39, 0x30, 0x00, 0x00, 0x1F})));
    ASSERT_TRUE(opState.moreRecords);
    ASSERT_EQ(decoder.recordList().size(), 2u);
    const auto cells = column(kColTime);
    const auto reportRows = reportGrid();

    common::Bytes badChecksum = waterMeter(5, "87654321");
    // The checksum is the last byte but one, just before the stop byte. Flipping one bit there
    // makes the sum wrong while the length still fits.
    badChecksum[badChecksum.size() - 2] ^= 0x01;
    // Three kinds of bad input: a wrong checksum, a header that announces 15 bytes with none
    // following, and no bytes at all.
    for (const common::Bytes& reply : {badChecksum, common::Bytes{0x68, 0x0F, 0x0F, 0x68}, common::Bytes{}}) {
        SCOPED_TRACE(common::hexLine(reply));
        log.lines.clear();
        // Both modes are tried because they write differently: a scan would add a row, an ordinary
        // read would overwrite row 1, which has address 5.
        for (bool scan : {false, true}) {
            opState.scanRunning = scan;
            EXPECT_FALSE(decoder.decodeReply(reply));
        }
        // The raw bytes are logged first even when the reply is refused.
        EXPECT_EQ(log.lines.front(), "Respond: " + common::hexLine(reply));
        EXPECT_EQ(grid.rowCount(), 3);
        EXPECT_EQ(grid.cell(kColId, 1), "12345678");
        EXPECT_EQ(column(kColTime), cells);
        // The record list and the flag still describe the last good reply.
        EXPECT_TRUE(opState.moreRecords);
        EXPECT_EQ(decoder.recordList().size(), 2u);
        EXPECT_EQ(reportGrid(), reportRows);
    }
}

// The leading filler 0x2F gives no entry, the volume gives the first and 0x1F the second; the 0x01
// after it adds none.
TEST_F(ReplyPlacementTest, RecordListAndMoreRecordsDescribeTheLastReply) {
    setRows({{"", "5"}});
    ASSERT_TRUE(decoder.decodeReply(
        waterMeter(5, "12345678", {0x2F, 0x04, 0x13, 0x39, 0x30, 0x00, 0x00, 0x1F, 0x01})));
    EXPECT_TRUE(opState.moreRecords);
    ASSERT_EQ(decoder.recordList().size(), 2u);
    EXPECT_EQ(decoder.recordList()[0].value, "12.345");

    // A reply of fillers alone is still usable. It resets the flag, empties the list and blanks
    // the value cell that held 12.345.
    ASSERT_TRUE(decoder.decodeReply(waterMeter(5, "12345678", {0x2F, 0x2F})));
    EXPECT_FALSE(opState.moreRecords);
    EXPECT_THAT(decoder.recordList(), IsEmpty());
    EXPECT_EQ(grid.cell(kColValue, 1), "");
}

TEST_F(ReplyPlacementTest, ValuesUseTheSystemDecimalSeparatorAndTheClockInForce) {
    world.locale().setDecimalSeparator(',');
    world.clock().set({.year = 2027, .month = 3, .day = 4, .hour = 5, .minute = 6, .second = 7});
    settings.Edit_decimal.setText(".");  // the export setting does not apply to decoded values
    setRows({{"", "5"}});
    ASSERT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));
    EXPECT_EQ(grid.cell(kColValue, 1), "12,345");
    EXPECT_EQ(grid.cell(kColTime, 1), "05:06:07");
    EXPECT_EQ(grid.cell(kColDate, 1), "04.03.2027");
}

// The report grid collects values even while the window is hidden; the text and the window itself
// are left to full reads.
TEST_F(ReplyPlacementTest, OrdinaryReadsAddTheirRecordRowsToTheReportOnly) {
    setRows({{"", "5"}});
    ASSERT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));
    EXPECT_THAT(reportGrid(), ElementsAre(ElementsAre("Instantenous value ", "12.345", "m3", "", ""),
                                          ElementsAre("", "", "", "", "")));
    EXPECT_THAT(report.form().Memo_fullMbus.lines(), IsEmpty());
    EXPECT_FALSE(report.form().visible());
}

TEST_F(ReplyPlacementTest, FullReadWritesTheReportAndLeavesTheTable) {
    setRows({{"", "5"}, {"", "7"}});
    ASSERT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));  // an ordinary read first
    opState.fullReadMode = true;
    opState.scanRunning = true;  // a full read never writes a row, whatever else is set
    // Taken after the ordinary read, which has already put its ID into row 1.
    const auto tableBefore = column(kColId);

    EXPECT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));
    EXPECT_TRUE(report.form().visible());
    EXPECT_TRUE(decoder.decodeReply(waterMeter(7, "00000042", {0x2F})));

    EXPECT_EQ(column(kColId), tableBefore);
    EXPECT_EQ(grid.rowCount(), 3);
    // Each meter takes five lines, the last one blank. The ordinary read left none, and the filler
    // of the second meter gets a line of its own.
    EXPECT_THAT(report.form().Memo_fullMbus.lines(),
                ElementsAre("ID:12345678, Mfr: ABC, Main medium: Water",
                            "Access counter: 85, Status: 00, Model: Unknown",
                            "DIF,DIFE=04 ; VIF, VIFE=13 ; Instantenous value , 12.345 m3, ",
                            "Decoded at 10:30:15, 20.12.2026", "",  //
                            "ID:00000042, Mfr: ABC, Main medium: Water",
                            "Access counter: 85, Status: 00, Model: Unknown",
                            "DIF:2F, Idle filtering, skipping...", "Decoded at 10:30:15, 20.12.2026", ""));
    const std::vector<std::string> empty(5);
    // Unlike the text, the grid has no row for the filler. One blank row closes each meter, and
    // the extra one at the end is the grid's own last row.
    EXPECT_THAT(reportGrid(),
                ElementsAre(ElementsAre("Instantenous value ", "12.345", "m3", "", ""),  // the ordinary read
                            ElementsAre("ID:12345678", "Mfr:ABC", "Main medium: Water",
                                        "Access Counter: 85, Status: 00, Model: Unknown", ""),
                            ElementsAre("Instantenous value ", "12.345", "m3", "", ""),
                            ElementsAre("Decoded at 10:30:15, 20.12.2026", "", "", "", ""), empty,
                            ElementsAre("ID:00000042", "Mfr:ABC", "Main medium: Water",
                                        "Access Counter: 85, Status: 00, Model: Unknown", ""),
                            ElementsAre("Decoded at 10:30:15, 20.12.2026", "", "", "", ""), empty, empty));

    // Closing keeps the report; the next meter of a full read shows it again.
    report.form().BitBtn3.userClick();
    EXPECT_FALSE(report.form().visible());
    EXPECT_TRUE(decoder.decodeReply(waterMeter(5, "12345678")));
    EXPECT_TRUE(report.form().visible());
    // Three meters at five lines each: closing the window did not drop the first two.
    EXPECT_EQ(report.form().Memo_fullMbus.lines().size(), 15u);
}

}  // namespace
}  // namespace app
