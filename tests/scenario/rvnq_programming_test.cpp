// Programming the simulated RVN-Q from the wireless table: the passes, their retries, the keys
// and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rvnq_fixture.h"

namespace {

using common::Bytes;
using scenario::RvnqProgram;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kKeyText = "K3y-Secret-16byt";  // read as ASCII: 16 bytes

// Rows: ID, Addr., MFR, Version, Device, Medium.
void threeMeters(RvnqProgram& p) {
    // Row 3 stays unmarked and must not turn up in any command. The first ID has five digits to
    // show the padding, and the device codes 4, 7 and 22 become the units 12, 7 and 16 in the
    // receiver's list.
    p.setRows({{"12345", "5", "SIM", "1", "4", "Heat"},
               {"23456789", "6", "SIM", "1", "7", "Water"},
               {"99999999", "7", "SIM", "1", "7", "Water"},
               {"34567890", "8", "SIM", "1", "22", "Cold water"}});
    p.mark(1);
    p.mark(2);
    p.mark(4);
}

// The two flags choose how the key is addressed: by address it goes out as "set encr=5,...", by ID
// as "set akey=00012345,...". With both set, each marked row gets two commands.
void asciiKey(RvnqProgram& p, bool byAddress, bool byId) {
    auto& f = p.form();
    f.Check_encr_ascii.setChecked(true);
    f.Edit_encryption.setText(kKeyText);
    f.Check_encr_primary.setChecked(byAddress);
    f.Check_encr_id.setChecked(byId);
}

// Three passes in a row: activation, units, keys. Each pass goes through the whole table before
// the next begins, so commands 0 to 2 activate, 3 to 5 set units and 6 to 11 set keys, two per
// meter.
TEST(RvnqProgramming, AFullRunOverThreeMarkedRowsLeavesTheReceiversListEqualToTheTable) {
    RvnqProgram p({.echo = true});  // a receiver that repeats each command, keys included
    p.startOnPage();
    auto& f = p.form();
    threeMeters(p);
    f.CheckBox1.setChecked(true);
    f.CheckBox2.setChecked(true);
    f.Check_bind.setChecked(true);
    asciiKey(p, true, true);
    f.BitBtn29.userClick();
    EXPECT_EQ(f.BitBtn29.caption(), "Stop programming");
    EXPECT_TRUE(f.ProgressBar1.visible());
    // Three passes over four data rows. The unmarked row counts as a step too, so this 12 is not
    // the 12 commands checked below, which are 3 + 3 + 6.
    EXPECT_EQ(f.ProgressBar1.maximum, 3 * 4);
    EXPECT_FALSE(f.BitBtn26.usable());
    EXPECT_FALSE(f.Edit_encryption.usable());
    ASSERT_TRUE(p.runToEnd());

    EXPECT_EQ(p.grid().cell(0, 1), "00012345") << "the ID is made 8 long and written back";
    // Compares the whole list, so an entry for the unmarked 99999999 would fail here.
    EXPECT_THAT(p.rvnq->entries(), ElementsAre(sim::RvnqEntry{5, "00012345", 12}, sim::RvnqEntry{6, "23456789", 7},
                                               sim::RvnqEntry{8, "34567890", 16}));
    const Bytes key = common::toBytes(kKeyText);
    for (int a : {5, 6, 8}) {
        ASSERT_EQ(p.rvnq->keysByAddress().count(a), 1u) << a;
        EXPECT_TRUE(std::equal(key.begin(), key.end(), p.rvnq->keysByAddress().at(a).begin()));
    }
    EXPECT_EQ(p.rvnq->keysById().size(), 3u);
    // The key is filed under the padded ID, the same one the activation used.
    EXPECT_EQ(p.rvnq->keysById().count("00012345"), 1u);

    const auto commands = p.commands();
    ASSERT_EQ(commands.size(), 12u) << "one command per tick, none merged";
    EXPECT_EQ(commands[0], "set entr=5,00012345");
    EXPECT_EQ(commands[3], "set unit=5,12");
    EXPECT_EQ(commands[6], "set encr=5," + std::string(kKeyText));
    EXPECT_EQ(commands[7], "set akey=00012345," + std::string(kKeyText));
    // count() compares whole lines. The 8 is the address of the last marked row, and the next
    // check looks for the same row by ID.
    EXPECT_EQ(p.count("Setting encryption key of 8"), 1) << "each key line names its row's meter";
    EXPECT_EQ(p.count("Setting encryption key of 34567890"), 1);
    for (const auto& line : p.log()) {
        // Both forms are searched for, because a raw command could reach the log as text or as a
        // hex dump; 4B 33 79 is "K3y" in ASCII.
        EXPECT_THAT(line, ::testing::Not(HasSubstr("K3y"))) << line;
        EXPECT_THAT(line, ::testing::Not(HasSubstr("4B 33 79"))) << line;
    }
    // The backslashes are part of the log text: control bytes are written out as \x0D and \x0A.
    EXPECT_GE(p.count("set encr=5,**\\x0D\\x0ADone!\\x0A"), 1) << "the receiver's echo is masked";

    // A run that reaches its end clears the options it carried out, so a second press does not
    // repeat them. A stopped run keeps them.
    EXPECT_FALSE(f.CheckBox1.checked());
    EXPECT_FALSE(f.CheckBox2.checked());
    EXPECT_FALSE(f.Check_bind.checked());
    EXPECT_EQ(f.BitBtn29.caption(), "Program RVN-Q");
    EXPECT_FALSE(f.ProgressBar1.visible());
    EXPECT_TRUE(f.Edit_encryption.usable());
    EXPECT_TRUE(p.serialClosed());
}

// Retry counts repeats after the first sending. With Retry 1 and answers that take 5000 ms, both
// rows are sent twice, four commands in all, before the run gives up on each and goes on.
TEST(RvnqProgramming, AnActivationWithoutItsAnswerIsSentRetryPlusOneTimes) {
    struct Case {
        int retry;
        int answerDelayMs;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        // With Retry 0 the first row is sent all the same.
        {0, 20, {"set entr=5,00012345", "set entr=6,23456789"}},
        // Answers later than the tick count as none.
        {1, 5000,
         {"set entr=5,00012345", "set entr=5,00012345", "set entr=6,23456789", "set entr=6,23456789"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retry);
        // A new program per case, since Retry comes from the settings file that the constructor
        // writes before the application starts.
        RvnqProgram p({.answerDelayMs = c.answerDelayMs}, "Retry=" + std::to_string(c.retry) + "\r\n");
        p.startOnPage();
        p.setRows({{"12345", "5"}, {"23456789", "6"}});
        p.mark(1);
        p.mark(2);
        p.form().CheckBox1.setChecked(true);
        p.form().BitBtn29.userClick();
        ASSERT_TRUE(p.runToEnd());
        EXPECT_EQ(p.commands(), c.commands);
        // The receiver carried out the commands although its answers came late, and the repeats
        // did not add a second entry for the same meter.
        EXPECT_EQ(p.rvnq->entries().size(), 2u);
    }
}

// One fault per row: a nine-digit ID, a letter in the ID, address 464 just above the highest
// allowed, and no address. Row 4 with 463 is on the limit and must go through, which also shows
// that a bad row does not end the run.
TEST(RvnqProgramming, RowsWithABadAddressOrIdAreReportedAndSkipped) {
    RvnqProgram p;
    p.startOnPage();
    p.setRows({{"123456789", "5"}, {"12A45", "6"}, {"11111111", "464"}, {"22222222", "463"}, {"33333333", ""}});
    for (int r = 1; r <= 5; ++r) p.mark(r);
    p.form().CheckBox1.setChecked(true);
    const auto from = p.log().size();
    p.form().BitBtn29.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.commands(), (std::vector<std::string>{"set entr=463,22222222"})) << "never cut, never guessed";
    const auto lines = p.logSince(from);
    // The lines are compared whole and must appear exactly once, so a row is reported one time and
    // not once per retry.
    for (const char* line : {"Error in device ID on row 1", "Error in device ID on row 2",
                             "Error in Primary device address at row 3, skipping",
                             "Error in Primary device address at row 5", "Activating device 463/22222222..."})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
}

TEST(RvnqProgramming, ARunThatDeletesIsDeletionAloneAndStopKeepsTheOptions) {
    RvnqProgram p({.answerDelayMs = 20});
    p.startOnPage();
    auto& f = p.form();
    p.setRows({{"12345678", "5"}, {"23456789", "6"}, {"34567890", "7"}});
    p.mark(1);
    p.mark(3);
    // CheckBox3 selects deletion. Ticking it clears the other two, and ticking one of those clears
    // it again, so a run can't write and delete the same rows.
    f.CheckBox1.setChecked(true);
    f.CheckBox2.setChecked(true);
    f.CheckBox3.setChecked(true);
    EXPECT_FALSE(f.CheckBox1.checked());
    EXPECT_FALSE(f.CheckBox2.checked());
    f.CheckBox1.setChecked(true);
    EXPECT_FALSE(f.CheckBox3.checked());

    f.CheckBox1.setChecked(false);
    f.CheckBox2.setChecked(true);
    f.BitBtn29.userClick();
    // Unmarked row 2 counts as a step here as well.
    EXPECT_EQ(f.ProgressBar1.maximum, 3) << "one pass over 3 data rows";
    // Long enough for one tick and too short for a second, so the stop falls between row 1 and row
    // 3.
    p.world.runFor(600);  // the first tick
    f.BitBtn29.userClick();
    EXPECT_FALSE(p.busy());
    EXPECT_TRUE(f.CheckBox2.checked()) << "a stopped run leaves its options";
    // These rows have no device code, and the unit sent for that is 15.
    EXPECT_EQ(p.commands(), (std::vector<std::string>{"set unit=5,15"}));

    f.CheckBox3.setChecked(true);
    f.BitBtn29.userClick();
    ASSERT_TRUE(p.runToEnd());
    // The list keeps the command from the stopped run. Ticking CheckBox3 cleared CheckBox2, so
    // only deletions follow, by address and for the marked rows 5 and 7.
    EXPECT_EQ(p.commands(), (std::vector<std::string>{"set unit=5,15", "del entr=5", "del entr=7"}));
}

// Each case breaks one condition and keeps the others valid, so the line it gets can only come
// from that check. The address limit here is 128, lower than the 463 accepted when a device is
// activated.
TEST(RvnqProgramming, SaveInRvnRefusesWithOneLineAndSendsNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> row;  // ID, Addr.
        bool select;
        bool oneKeyAll, byAddress, byId, hex;
        const char* key;
        const char* line;
    };
    // Address 0 and ID 00000000 reach every device, so they are refused unless "One key all" is
    // ticked. Each is tried with the way that would use it: the address with byAddress, the ID
    // with byId.
    const Case cases[] = {
        {"no row selected", {"12345678", "5"}, false, false, true, false, true, "000102030405060708090A0B0C0D0E0F",
         "No row selected from the table..."},
        {"no address", {"12345678", ""}, true, false, true, false, true, "000102030405060708090A0B0C0D0E0F",
         "Not correct Primary address..."},
        {"address above 128", {"12345678", "129"}, true, false, true, false, true, "000102030405060708090A0B0C0D0E0F",
         "Max primary address for AES-128 key is 128"},
        {"31 hex digits", {"12345678", "5"}, true, false, true, false, true, "000102030405060708090A0B0C0D0E0",
         "Encryption key must be 16 bytes exactly, skipping..."},
        {"lower-case hex", {"12345678", "5"}, true, false, true, false, true, "000102030405060708090a0b0c0d0e0f",
         "Wrong HEX key, 0..F uppercase allowed only"},
        {"neither way", {"12345678", "5"}, true, false, false, false, true, "000102030405060708090A0B0C0D0E0F",
         "Tick \"Address\" or \"Use ID\" to send the AES-128 key, nothing sent"},
        {"address 0", {"12345678", "0"}, true, false, true, false, true, "000102030405060708090A0B0C0D0E0F",
         "Address 0 and ID 00000000 set the key of every device: tick \"One key all\" for that"},
        {"ID 00000000", {"00000000", "5"}, true, false, false, true, true, "000102030405060708090A0B0C0D0E0F",
         "Address 0 and ID 00000000 set the key of every device: tick \"One key all\" for that"},
        {"ID of 9 digits", {"123456789", "5"}, true, false, false, true, true, "000102030405060708090A0B0C0D0E0F",
         "Wrong ID, must be 8-digits..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RvnqProgram p;
        p.startOnPage();
        auto& f = p.form();
        p.setRows({c.row});
        if (c.select) p.grid().selectCell(2, 1);
        f.Check_master_key.setChecked(c.oneKeyAll);
        f.Check_encr_primary.setChecked(c.byAddress);
        f.Check_encr_id.setChecked(c.byId);
        f.Check_encr_hex.setChecked(c.hex);
        f.Edit_encryption.setText(c.key);
        const auto from = p.log().size();
        f.BitBtn32.userClick();
        // Compares everything logged since the press: one line, with no line of a started run
        // before or after it.
        EXPECT_EQ(p.logSince(from), (std::vector<std::string>{c.line}));
        EXPECT_FALSE(p.busy());
        EXPECT_TRUE(p.serialClosed());
        // Gives a delayed command time to show up before the receiver's list is found empty.
        p.world.runFor(1'000);
        EXPECT_TRUE(p.commands().empty());
    }
}

// With "One key all" the selected row's address 5 and its ID are not used: the commands go to
// address 0 and ID 00000000.
TEST(RvnqProgramming, OneKeyForAllGoesByAddressAndByIdOneAfterTheOthersAnswer) {
    RvnqProgram p;
    p.startOnPage();
    auto& f = p.form();
    p.setRows({{"12345678", "5"}});
    p.grid().selectCell(2, 1);
    f.Check_master_key.setChecked(true);
    f.Check_encr_primary.setChecked(true);
    f.Check_encr_id.setChecked(true);
    f.Edit_encryption.setText("000102030405060708090A0B0C0D0E0F");
    f.BitBtn32.userClick();
    // Waits for the channel as well as the gate, because the answer to the second command may
    // still be due when the operation itself has ended.
    ASSERT_TRUE(p.world.runUntil([&] { return !p.busy() && !p.main().rvnqPage().channel().waiting(); }, 10'000));
    const auto commands = p.rvnq->commands();
    ASSERT_EQ(commands.size(), 2u);
    Bytes keyBytes;
    // The bytes 00 to 0F that the typed digits stand for. The key travels as 16 raw bytes and not
    // as 32 characters, so the commands are compared as bytes.
    for (int i = 0; i < 16; ++i) keyBytes.push_back(static_cast<std::uint8_t>(i));
    Bytes first = common::toBytes("set encr=0,"), second = common::toBytes("set akey=00000000,");
    first.insert(first.end(), keyBytes.begin(), keyBytes.end());
    second.insert(second.end(), keyBytes.begin(), keyBytes.end());
    EXPECT_EQ(commands[0], first);
    EXPECT_EQ(commands[1], second);
    EXPECT_EQ(p.count("Setting Master Key for all devices"), 2);
    // One answer for each of the two commands.
    EXPECT_EQ(p.count("Done!\\x0A"), 2);
    EXPECT_EQ(p.rvnq->keysByAddress().count(0), 1u);
}

// Neither "Address" nor "Use ID" is ticked here. The refusal comes before the run begins: one line
// for three marked rows, and the port is not opened.
TEST(RvnqProgramming, AKeyPassWithNeitherWayDoesNotStart) {
    RvnqProgram p;
    p.startOnPage();
    threeMeters(p);
    p.form().Check_bind.setChecked(true);
    const auto from = p.log().size();
    p.form().BitBtn29.userClick();
    EXPECT_EQ(p.logSince(from),
              (std::vector<std::string>{"Tick \"Address\" or \"Use ID\" to send the AES-128 key, nothing sent"}));
    EXPECT_FALSE(p.busy());
    EXPECT_TRUE(p.serialClosed());
}

TEST(RvnqProgramming, BindAndUnbindTheSelectedMeter) {
    RvnqProgram p;
    p.startOnPage();
    auto& f = p.form();
    EXPECT_FALSE(f.BitBtn30.visible()) << "offered to no one, as designed";
    p.setRows({{"12345678", "5", "SIM", "27", "7"}, {"12345678", "65", "SIM", "27", "7"}});
    p.grid().selectCell(2, 1);
    // Pressed with click() because the button is hidden from the user.
    f.BitBtn30.click();
    ASSERT_TRUE(p.runToEnd());
    // ID 12345678 with the low byte first, then the maker, version and device. "SIM" packs five
    // bits per letter: 19 * 1024 + 9 * 32 + 13 = 19757 = 0x4D2D, sent as 2D 4D.
    EXPECT_EQ(p.rvnq->bindings().at(5), (Bytes{0x78, 0x56, 0x34, 0x12, 0x2D, 0x4D, 27, 7}));
    EXPECT_EQ(p.count("Binding device with Address 5"), 1);
    f.BitBtn31.click();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_TRUE(p.rvnq->bindings().empty());
    EXPECT_EQ(p.count("De-binding device with Address 5"), 1);

    // The second row has address 65, the first above the limit of 64. It is refused within the
    // click, so there is no run to wait for.
    p.grid().selectCell(2, 2);
    const auto from = p.log().size();
    f.BitBtn30.click();
    EXPECT_EQ(p.logSince(from), (std::vector<std::string>{"Max primary address for de-binding is 64..."}));
}

}  // namespace
