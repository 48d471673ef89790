// "Decode telegram": a meter's key checked against its own radio telegram before it is
// programmed, and the telegram read into the detailed report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/report_window.h"
#include "rvnq_fixture.h"
#include "sim/devices/radio_telegrams.h"

namespace {

using scenario::RvnqProgram;
using ::testing::HasSubstr;

// 32 hex digits for the 16 bytes 00 to 0F. The log is searched for it both as typed and as a
// spaced hex dump.
constexpr const char* kKey = "000102030405060708090A0B0C0D0E0F";

// Acquires the receiver's meters with RSSI and time stamps on, then stops.
void acquire(RvnqProgram& p) {
    // Both options go through the same combo box, check box and button, so one command must be
    // finished before the next is chosen. An ASSERT that fails here leaves only this helper; the
    // calling test goes on.
    auto& f = p.form();
    for (const char* option : {"RSSI", "Timestamp"}) {
        f.Combo_rvnOnOff.setText(option);
        f.Check_rssi.setChecked(true);
        f.BitBtn33.userClick();
        ASSERT_TRUE(p.runToEnd());
    }
    f.BitBtn26.userClick();
    p.world.runFor(3'000);
    f.BitBtn26.userClick();
}

// Works through one table with a fitting key, a wrong key, no key and a key from the meter table.
// The two meters differ in their header, which decides whose ID goes into the decryption vector.
TEST(RvnqKeyCheck, TheRightKeyFitsTheMetersTelegramAndAWrongOneDoesNot) {
    RvnqProgram p;
    p.rvnq->addRadioMeter({.id = "31000003", .deviceType = 0x16, .key = sim::aesKeyFromHex(kKey),
                           .records = {0x0C, 0x13, 0x05, 0x90, 0x01, 0x00}, .firstMs = 500, .periodMs = 60'000});
    p.rvnq->addRadioMeter({.id = "31000004", .version = 3, .deviceType = 0x06, .longHeader = true,
                           .headerId = "41000004", .key = sim::aesKeyFromHex(kKey),
                           .records = {0x0C, 0x13, 0x88, 0x02, 0x00, 0x00}, .firstMs = 900, .periodMs = 60'000});
    p.startOnPage();
    acquire(p);
    auto& f = p.form();
    ASSERT_EQ(p.grid().cell(0, 1), "31000003");
    ASSERT_EQ(p.grid().cell(0, 2), "31000004");
    auto& report = p.app->report().form().Memo_fullMbus;

    p.grid().selectCell(3, 1);
    f.Edit_encryption.setText(kKey);
    f.DecodeTelegram1.click();
    EXPECT_EQ(p.lastLog(), "Key fits meter 31000003");
    EXPECT_TRUE(p.app->report().form().visible());
    // The record's value is BCD with the low byte first: 05 90 01 00 reads 00019005, in units of
    // 0.001 m3 that is 19.005.
    EXPECT_THAT(report.text(), HasSubstr("19.005 m3"));

    p.grid().selectCell(3, 2);  // the long header's own ID is in its vector
    f.DecodeTelegram1.click();
    EXPECT_EQ(p.lastLog(), "Key fits meter 31000004");

    // Differs from kKey in the last digit only. Row 2 is still selected, so this and the steps
    // below concern meter 31000004.
    f.Edit_encryption.setText("000102030405060708090A0B0C0D0E0E");
    f.DecodeTelegram1.click();
    EXPECT_EQ(p.lastLog(), "Key does not decrypt the telegram of meter 31000004");

    // Without a typed key, the meter table's key of the same ID.
    f.Edit_encryption.setText("");
    f.DecodeTelegram1.click();
    EXPECT_EQ(p.lastLog(), "The telegram of meter 31000004 is encrypted and no key is known for it");
    auto& meters = f.Grid_bmeters;
    // The key is looked up by ID, column 0, and read from column 2. The meter sits in row 2 with
    // nothing entered in row 1, so the lookup has to pass over a row that does not match.
    meters.setRowCount(3);
    meters.setCell(0, 2, "31000004");
    meters.setCell(2, 2, kKey);
    f.DecodeTelegram1.click();
    EXPECT_EQ(p.lastLog(), "Key fits meter 31000004");

    // Covers the whole session, failed attempts included: neither the typed key nor its bytes may
    // reach the log.
    for (const auto& line : p.log()) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr(kKey)));
        EXPECT_THAT(line, ::testing::Not(HasSubstr("00 01 02 03 04 05 06 07 08")));
    }
}

TEST(RvnqKeyCheck, APlainTelegramIsReadWithoutAKeyAndAnEmptyRowSaysWhy) {
    RvnqProgram p;
    p.rvnq->addRadioMeter({.id = "31000001", .records = {0x0C, 0x13, 0x21, 0x43, 0x00, 0x00}, .firstMs = 500});
    p.startOnPage();
    // Pressed before anything was acquired or selected, so the command has to refuse by itself.
    p.form().DecodeTelegram1.click();
    EXPECT_EQ(p.lastLog(), "No row selected from the table...");
    acquire(p);
    p.grid().selectCell(3, 1);
    const auto from = p.log().size();
    p.form().DecodeTelegram1.click();
    // 21 43 00 00 with the low byte first is 00004321, so 4.321 m3.
    EXPECT_THAT(p.app->report().form().Memo_fullMbus.text(), HasSubstr("4.321 m3"));
    // Decoding a stored telegram must not log it as if it had just been received.
    for (const auto& line : p.logSince(from)) EXPECT_THAT(line, ::testing::Not(HasSubstr("Respond: ")));

    // The new row 2 has no ID. The ID is checked before a telegram is looked for, so the line
    // names the ID as the reason.
    p.form().Addrow1.click();
    p.grid().selectCell(3, 2);
    p.form().DecodeTelegram1.click();
    EXPECT_EQ(p.lastLog(), "The telegram of row 2 cannot be decoded: the ID is not 8 digits");
}

}  // namespace
