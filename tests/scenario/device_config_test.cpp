// The configuration commands and auto addressing on virtual time with simulated meters that
// apply what they are told.
#include <gtest/gtest.h>

#include "bus_fixture.h"
#include "mbus/config_commands.h"
#include "sim/devices/demo_network.h"

namespace {

using scenario::BusProgram;
using Lines = std::vector<std::string>;

// Finds the meters of 1..`last` into the table, then marks the given rows (the first one in hand).
void findAndMark(BusProgram& p, int last, const std::vector<int>& rows) {
    // The scan fills the table, so row numbers follow from the meters found: one meter at address
    // 5 lands in row 1, not in row 5.
    p.scan(1, last);
    // A failed ASSERT leaves only this helper and not the test that called it, so the test's later
    // expectations may fail as well.
    ASSERT_TRUE(p.runToEnd());
    p.main().state().clearMarks();
    for (int row : rows) p.main().state().setMarked(row, true);
    // markRow also copies the row's address and ID into the operation state, which setMarked alone
    // does not do.
    if (!rows.empty()) p.markRow(rows.front());
    p.main().state().selectedRow = rows.empty() ? 0 : rows.front();
    // The scan's own telegrams are forgotten here, so that sent() afterwards lists only what the
    // command under test has put on the bus.
    p.bus().clearReceived();
}

int sentCount(BusProgram& p, const std::string& line) {
    // sent() builds a new vector on every call, so it is kept in a local; begin and end must come
    // from the same one.
    const Lines s = p.sent();
    return static_cast<int>(std::count(s.begin(), s.end(), line));
}

TEST(DeviceConfig, PulseWidthOnThreeMarkedRowsWithRetryOneSendsEachRowTwice) {
    BusProgram p("Retry=1\r\n");
    for (int a : {1, 2, 3}) p.meter(a, "1000000" + std::to_string(a));
    p.startLoggedIn();
    findAndMark(p, 3, {1, 2, 3});
    p.form().Combo_pulse_width.setText("20ms");
    p.form().Butt_set_pulse.userClick();
    EXPECT_TRUE(p.busy());
    // The lock covers the buttons of other operations too, because they share the one serial link.
    EXPECT_FALSE(p.form().Butt_find_primary.usable());
    EXPECT_FALSE(p.form().Butt_set_medium.usable());
    ASSERT_TRUE(p.runToEnd());
    for (int a : {1, 2, 3}) {
        // 68 0B 0B 68 53 A 51 0F FD 0B 04 00 00 00 03 CS 16, twice: an acknowledgement is no answer.
        const auto t = mbus::config::pulseWidthTelegram(static_cast<std::uint8_t>(a), 3);
        // Width code 3 belongs to "20ms". With Retry=1 a row gets its first telegram and one
        // repeat, so three rows make the six telegrams counted below.
        EXPECT_EQ(sentCount(p, common::hexLine(t)), 2) << a;
    }
    EXPECT_EQ(p.sent().size(), 6u);
    EXPECT_TRUE(p.serialClosed());
    EXPECT_TRUE(p.form().Butt_set_pulse.usable());
    // The batch mode has to return to None at the end.
    EXPECT_EQ(p.main().operationState().batchMode, ops::BatchMode::None);
}

TEST(DeviceConfig, BatchRowsWithoutANumberInTheirAddrCellAreLeftAlone) {
    BusProgram p("Retry=0\r\n");
    p.meter(1, "10000001");
    p.meter(2, "10000002");
    p.startLoggedIn();
    findAndMark(p, 2, {1, 2});
    // Row 1 stays marked but has no usable address now. The batch must pass over it and still
    // reach row 2.
    p.form().Grid_bmeters.setCell(ops::kColAddress, 1, "x");
    p.form().Combo_medium.setText("Gas");
    p.form().Butt_set_medium.userClick();
    ASSERT_TRUE(p.runToEnd());
    // One telegram is expected: Retry=0 allows no repeat, and row 1 sends nothing. It goes to
    // address 2 with the ID FFFFFFFF, whose digits are wildcards, and 03 is the code of Gas.
    EXPECT_EQ(p.sent(),
              Lines{common::hexLine(mbus::config::mediumTelegram(2, "FFFFFFFF", 0x03, p.main().log()))});
    // meters() keeps the order in which they were added, so index 1 is the meter at address 2.
    EXPECT_EQ(p.bus().meters()[1]->configChanges(), Lines{"medium 03"});
    EXPECT_TRUE(p.bus().meters()[0]->configChanges().empty());
    EXPECT_EQ(p.countPrefix("Sent: "), 0);  // medium goes without the "Sent: " line
}

TEST(DeviceConfig, Baud9600IsRefusedAfterTheLinkOpensAndNothingIsSent) {
    BusProgram p;
    p.meter(5, "12345678");
    p.startLoggedIn();
    findAndMark(p, 5, {1});
    p.form().Combo_set_baud.setText("9600");
    p.form().Butt_set_baud.userClick();
    EXPECT_EQ(p.lastLog(), "Incorrect baud selected, permitted are 300,2400,4800...");
    EXPECT_TRUE(p.sent().empty());
    EXPECT_TRUE(p.serialClosed());
    EXPECT_FALSE(p.busy());

    // 1200 is refused with a different line than 9600, so the two cases cannot stand in for each
    // other.
    p.form().Combo_set_baud.setText("1200");
    p.form().Butt_set_baud.userClick();
    EXPECT_EQ(p.lastLog(), "Wrong baud...");
}

TEST(DeviceConfig, ABaudChangeIsFollowedByAReadAtTheNewSpeed) {
    BusProgram p;
    p.meter(5, "12345678");
    p.startLoggedIn();
    findAndMark(p, 5, {1});
    p.form().Combo_set_baud.setText("300");
    p.form().Butt_set_baud.userClick();
    ASSERT_TRUE(p.runToEnd());
    // B8 is the CI field that asks for 300 baud. The checksum is the low byte of 53 + 05 + B8 =
    // 110 hex, which is 10.
    EXPECT_EQ(p.sent(), Lines{"68 03 03 68 53 05 B8 10 16 "});
    EXPECT_EQ(p.bus().meters()[0]->baud(), 300);
    EXPECT_TRUE(p.serialClosed());

    // At the old speed the meter is gone; at its new one it answers (a reply at 300 baud takes
    // about a second, so the technician raises the timeout).
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.lastLog(), "No response from address 5");
    // The program's own speed has to follow the meter's by hand. The reply has 27 bytes of 11
    // bits, which is 297 bits or 0.99 seconds at 300 baud, hence the longer timeout on the next
    // line.
    p.settings().Combo_com_speed.setText("300");
    p.form().UD_timeout.setPosition(2000);
    p.form().Butt_readonce.userClick();
    ASSERT_TRUE(p.runToEnd(60'000));
    EXPECT_EQ(p.lastLog(), "Respond: " + common::hexLine(scenario::waterReply(5, "12345678")));
    EXPECT_TRUE(p.serialClosed());
}

TEST(DeviceConfig, CounterValueAboveTwentyFourBitsReachesTheMeterIntact) {
    BusProgram p;
    p.meter(3, "12345678");
    p.startLoggedIn();
    findAndMark(p, 3, {1});
    // 99999999 needs 27 bits. Cut to 24 as a binary number it would arrive as 16113919, so a lost
    // fourth byte shows up in the meter's record of changes.
    p.form().Edit_valuePulses.setText("99999999");
    p.form().Butt_setValue.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.bus().meters()[0]->configChanges(), Lines{"counter 99999999"});
    ASSERT_EQ(p.sent().size(), 2u);  // the command, then the re-read of the meter
    EXPECT_EQ(p.sent()[0], common::hexLine(mbus::config::counterValueTelegram(3, 99999999)));
    // The re-read is a short frame: 7B asks for data from address 3, and 7B + 03 gives the
    // checksum 7E.
    EXPECT_EQ(p.sent()[1], "10 7B 03 7E 16 ");
    EXPECT_TRUE(p.serialClosed());
}

TEST(DeviceConfig, UnitAndMediumChangeWhatTheNextReadShows) {
    BusProgram p;
    p.meter(1, "12345678");
    p.startLoggedIn();
    findAndMark(p, 1, {1});
    ASSERT_EQ(p.form().Grid_bmeters.cell(ops::kColMedium, 1), "Water");
    // Wh with constant 1 gives unit code 03. The meter's first record starts with 0C 13, so the
    // re-read must show 0C 03 with the same digits behind it: only the unit changes, not the
    // count.
    p.form().Combo_unit.setText("Wh");
    p.form().Combo_constant.setText("1");
    p.form().Butt_set_unit.userClick();
    ASSERT_TRUE(p.runToEnd());
    // The unit telegram takes the medium of the row: 0F 03 03 07 01 01.
    EXPECT_EQ(p.sent()[0], common::hexLine(mbus::config::unitTelegram(1, 0x03, 0x07)));
    // The re-read shows the new unit in the first record.
    EXPECT_NE(p.lastLog().find(" 0C 03 56 34 12 00 "), std::string::npos) << p.lastLog();

    p.form().Combo_medium.setText("Gas");
    p.form().Butt_set_medium.userClick();
    ASSERT_TRUE(p.runToEnd());
    // The cell is filled by the re-read after the command, so it shows what the meter answers and
    // not merely what was chosen in the box.
    EXPECT_EQ(p.form().Grid_bmeters.cell(ops::kColMedium, 1), "Gas");
    EXPECT_EQ(p.bus().meters()[0]->configChanges(), (Lines{"unit 03 medium 07", "medium 03"}));
    EXPECT_TRUE(p.serialClosed());
}

TEST(DeviceConfig, InputChecksRefuseWithTheirMessagesAndLeaveTheLinkClosed) {
    using F = forms::MainForm;
    using Prepare = std::function<void(F&)>;
    // The button is a pointer to member, so the table can be written before the program exists; it
    // is bound to the real form only when the case runs.
    struct Case {
        const char* name;
        Prepare prepare;
        ui::Button F::*button;
        std::vector<int> marked;
        const char* line;
    };
    // Most cases only type one text; the relay's cases tick Relay and pick a unit and constant.
    auto typed = [](auto F::*control, std::string text) -> Prepare {
        // Both values are captured by copy because the returned function runs long after this call
        // has ended. The generic member pointer lets the same helper fill edit fields and combo
        // boxes.
        return [control, text](F& f) { (f.*control).setText(text); };
    };
    auto relayUnit = [](std::string constant) -> Prepare {
        return [constant](F& f) {
            f.Check_halvik.setChecked(true);
            f.Combo_unit.setText("l");
            f.Combo_constant.setText(constant);
        };
    };
    const char* const oneValue =
        "Not or too much counters/inputs selected. Setting value is for one input at a time!";
    const char* const oneType =
        "Not or too much counters/inputs selected. Select only FIRST input of a counter!";
    const char* const oneId = "Nothing selected from the table or too many selected...";
    // The cases run one after the other on a single program. Marks and the Relay tick are reset
    // between them, but typed texts stay in their boxes, so a new case has to fill every box its
    // check depends on.
    const std::vector<Case> cases{
        {"no medium",
         typed(&F::Combo_medium, ""),
         &F::Butt_set_medium,
         {1},
         "Incomplete data entered to program medium ..."},
        {"bad unit",
         typed(&F::Combo_unit, "m3"),
         &F::Butt_set_unit,
         {1},
         "Incorrect unit. Allowable units are l,Wh,kJ,N/A..."},
        {"no width", typed(&F::Combo_pulse_width, ""), &F::Butt_set_pulse, {1}, "Wrong pulse width..."},
        {"no value",
         typed(&F::Edit_valuePulses, ""),
         &F::Butt_setValue,
         {1},
         "Pulse value is not entered..."},
        {"two values", typed(&F::Edit_valuePulses, "5"), &F::Butt_setValue, {1, 2}, oneValue},
        {"two types",
         typed(&F::Combo_counterType, "Single ID for all"),
         &F::Butt_counterType,
         {1, 2},
         oneType},
        {"odd type",
         typed(&F::Combo_counterType, "Other"),
         &F::Butt_counterType,
         {1},
         "Not a proper selection from Combo box..."},
        {"two ids", typed(&F::Edit_new_id, "87654321"), &F::Butt_set_id, {1, 2}, oneId},
        {"no rows",
         typed(&F::Combo_pulse_width, "5ms"),
         &F::Butt_set_pulse,
         {},
         "Nothing selected from the table..."},
        // The one-row commands' own lines cover "none marked" as well as "too many".
        {"no id row", typed(&F::Edit_new_id, "87654321"), &F::Butt_set_id, {}, oneId},
        {"no value row", typed(&F::Edit_valuePulses, "5"), &F::Butt_setValue, {}, oneValue},
        {"no type row", typed(&F::Combo_counterType, "Single ID for all"), &F::Butt_counterType, {}, oneType},
        {"relay, no rows", relayUnit("1"), &F::Butt_set_unit, {}, "Nothing selected from the table..."},
        {"relay, no constant",
         relayUnit(""),
         &F::Butt_set_unit,
         {1},
         "Enter constant - 0.001,0.01,0.1,1,etc..."},
        {"not a relay",
         relayUnit("1"),
         &F::Butt_set_unit,
         {1},
         "This m-bus device is NOT Relay! Skipping..."},
    };
    BusProgram p;
    p.meter(1, "12345678");
    p.meter(2, "12345679");
    p.startLoggedIn();
    findAndMark(p, 2, {1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks left by the case before would change the number of selected rows, on which many of
        // the refusals depend.
        p.main().state().clearMarks();
        for (int r : c.marked) p.main().state().setMarked(r, true);
        c.prepare(p.form());
        (p.form().*c.button).userClick();
        EXPECT_EQ(p.lastLog(), c.line);
        // The list of sent telegrams is not cleared between cases, so this also covers the cases
        // already run.
        EXPECT_TRUE(p.sent().empty());
        EXPECT_TRUE(p.serialClosed());
        EXPECT_FALSE(p.busy());
        // With Relay still ticked, the unit button of the next case would run the relay command.
        p.form().Check_halvik.setChecked(false);
    }
}

// With "Relay" ticked the relay command runs in place of the unit command, so its own checks come
// first: an empty box is named and nothing else is checked, opened or sent.
TEST(DeviceConfig, RelayTickedChecksItsOwnBoxesFirst) {
    BusProgram p;
    p.meter(1, "12345678");
    p.startLoggedIn();
    findAndMark(p, 1, {1});
    auto& f = p.form();
    f.Check_halvik.setChecked(true);
    // Each case leaves one of the two boxes empty and fills the other, so the expected line can
    // come only from the check of the empty one.
    for (const auto& [unit, constant, line] :
         {std::tuple{"", "1", "Enter unit - l,Wh,kJ,N/A..."}, std::tuple{"l", "", "Enter constant - 0.001,0.01,0.1,1,etc..."}}) {
        SCOPED_TRACE(line);
        f.Combo_unit.setText(unit);
        f.Combo_constant.setText(constant);
        f.Edit_liter_rel.setText("1000");
        // Exactly one new line may appear. A check that went on after the first refusal would add
        // a second.
        const auto before = p.log().size();
        f.Butt_set_unit.userClick();
        EXPECT_EQ(p.log().size(), before + 1);
        EXPECT_EQ(p.lastLog(), line);
        EXPECT_TRUE(p.sent().empty());
        EXPECT_TRUE(p.serialClosed());
    }
}

TEST(DeviceConfig, RelayTickedDisablesTheNewIdAndSendsTheRelayTelegramToARelay) {
    BusProgram p;
    // This meter differs from the water meters of the other tests in its manufacturer, REL, and
    // its device type, 02. The same click on a water meter is refused as not being a relay.
    p.bus().addMeter(
        {.primary = 4,
         .id = "44444444",
         .reply = sim::rspUd(4, "44444444", "REL", 1, 0x02, 0x10, 0x00, {0x04, 0x13, 1, 0, 0, 0})});
    p.startLoggedIn();
    findAndMark(p, 4, {1});
    auto& f = p.form();
    f.Check_halvik.setChecked(true);
    EXPECT_FALSE(f.Butt_set_id.enabled());
    EXPECT_FALSE(f.Edit_new_id.enabled());
    f.Combo_unit.setText("l");
    f.Combo_constant.setText("1");
    f.Edit_liter_rel.setText("1000");
    f.Butt_set_unit.userClick();
    ASSERT_TRUE(p.runToEnd());
    // 13 is the code for litres with constant 1, and the 1000 from the box arrives filled up to
    // eight digits.
    EXPECT_EQ(p.bus().meters()[0]->configChanges(), Lines{"relay 13 00001000"});
    // Unticking has to give the new ID's button back, or it would stay locked after the relay work
    // is done.
    f.Check_halvik.setChecked(false);
    EXPECT_TRUE(f.Butt_set_id.enabled());
}

TEST(DeviceConfig, RelayTickedWithSeveralMarkedRowsRunsTheUnitBatch) {
    BusProgram p("Retry=0\r\n");
    p.meter(1, "10000001");
    p.meter(2, "10000002");
    p.startLoggedIn();
    findAndMark(p, 2, {1, 2});
    auto& f = p.form();
    f.Check_halvik.setChecked(true);
    f.Combo_unit.setText("l");
    f.Combo_constant.setText("1");
    f.Combo_medium.setText("Water");
    f.Butt_set_unit.userClick();
    // Timer_set drives the batch, so its running shows that several marked rows took the batch
    // path.
    EXPECT_TRUE(f.Timer_set.enabled());
    ASSERT_TRUE(p.runToEnd());
    // Both meters report an ordinary unit change and no relay change, although Relay is ticked: 13
    // for litres with constant 1, and 07 for Water.
    for (int m : {0, 1}) EXPECT_EQ(p.bus().meters()[m]->configChanges(), Lines{"unit 13 medium 07"}) << m;
    EXPECT_TRUE(p.serialClosed());
    f.Check_halvik.setChecked(false);
}

TEST(DeviceConfig, CounterTypeEndsOnTheCustomCommandTimer) {
    BusProgram p;
    p.meter(3, "12345678");
    p.startLoggedIn();
    findAndMark(p, 3, {1});
    p.form().Combo_counterType.setText("Independent addresses");
    p.form().Butt_counterType.userClick();
    // The counter type shares the custom command's timer, and so its way of ending: the
    // acknowledgement is logged as the plain hex line "E5 ".
    EXPECT_TRUE(p.form().Timer_free_command.enabled());
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.bus().meters()[0]->configChanges(), Lines{"counter type C3 01"});
    EXPECT_EQ(p.lastLog(), "E5 ");
    EXPECT_TRUE(p.serialClosed());
}

TEST(DeviceConfig, SetPrimaryAddressSelectsByIdAndReadsTheNewAddressBack) {
    BusProgram p;
    p.meter(7, "12345678");
    p.startLoggedIn();
    findAndMark(p, 7, {1});
    // 250 is the edge of the range. The line about the address is logged once, yet the command
    // still goes out and the meter takes the address.
    p.form().UD_new_address.setPosition(250);
    p.form().Butt_set_address.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.count("Incorrect primary address, must be under 250..."), 1);
    EXPECT_EQ(p.bus().meters()[0]->configChanges(), Lines{"address 250"});
    EXPECT_EQ(p.form().Grid_bmeters.cell(ops::kColAddress, 1), "250");
    EXPECT_TRUE(p.serialClosed());
}

// ---- auto addressing

struct AutoProgram : BusProgram {
    // Two meters share address 0 and would both answer there, so they can be told apart only by
    // their IDs. The order of adding fixes their places in meters(): 0, 1 and 2.
    AutoProgram() : BusProgram("Retry=1\r\n") {
        meter(0, "11111111");
        meter(0, "22222222");
        meter(9, "33333333");
        startLoggedIn();
        // The planned list: IDs with the addresses they should get, as an imported file gives it.
        auto& g = form().Grid_bmeters;
        const std::vector<std::pair<std::string, std::string>> rows{
            {"11111111", "5"}, {"22222222", "6"}, {"33333333", "7"}};
        // Three planned rows, the header and one empty row at the end make five. A later test
        // relies on this number to see that no row was appended.
        g.setRowCount(static_cast<int>(rows.size()) + 2);
        // Row 0 is the header, so the entry with index i goes into row i + 1.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            g.setCell(ops::kColId, static_cast<int>(i) + 1, rows[i].first);
            g.setCell(ops::kColAddress, static_cast<int>(i) + 1, rows[i].second);
        }
    }
    std::string addressOf(const std::string& id) {
        auto& g = form().Grid_bmeters;
        for (int r = 1; r < g.rowCount(); ++r)
            if (g.cell(ops::kColId, r) == id) return g.cell(ops::kColAddress, r);
        // The question mark means that the ID has no row at all, which an empty address cell would
        // not show.
        return "?";
    }
};

TEST(AutoAddress, ThreeMetersTwoSharingAddressZeroEndWithTheirNewAddressesReadBack) {
    AutoProgram p;
    auto& f = p.form();
    f.BitBtn22.userClick();
    // The same button starts and stops the run, so it stays usable while the other operations are
    // locked.
    EXPECT_EQ(f.BitBtn22.caption(), "Stop addr");
    EXPECT_TRUE(f.BitBtn22.usable());
    EXPECT_FALSE(f.Butt_find_primary.usable());
    EXPECT_FALSE(f.Butt_set_medium.usable());
    EXPECT_EQ(f.Timer_auto_address.interval(), 1000);
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.count("Setting primary address 5 to meter 11111111"), 1);
    EXPECT_EQ(p.count("Auto addressing has finished!"), 1);
    EXPECT_EQ(p.countPrefix("Not read back"), 0);
    EXPECT_EQ(p.addressOf("11111111"), "5");
    EXPECT_EQ(p.addressOf("22222222"), "6");
    EXPECT_EQ(p.addressOf("33333333"), "7");
    // The table alone could repeat the planned numbers, so the simulated meters are asked for
    // their addresses as well.
    EXPECT_EQ(p.bus().meters()[0]->primary(), 5);
    EXPECT_EQ(p.bus().meters()[1]->primary(), 6);
    EXPECT_EQ(p.bus().meters()[2]->primary(), 7);
    EXPECT_EQ(f.Grid_bmeters.rowCount(), 5);  // read back into their rows, nothing appended
    EXPECT_EQ(f.BitBtn22.caption(), "Auto address");
    EXPECT_TRUE(f.Butt_find_primary.usable());
    EXPECT_TRUE(f.Butt_set_medium.usable());
    EXPECT_TRUE(p.serialClosed());
    EXPECT_FALSE(p.main().operationState().autoAddressing);
}

TEST(AutoAddress, StopHalfwayKeepsWhatWasDoneAndSendsNothingMore) {
    AutoProgram p;
    auto& f = p.form();
    f.BitBtn22.userClick();
    // Stopped while the second meter's selection is awaited.
    ASSERT_TRUE(p.world.runUntil(
        [&] { return p.main().operationState().currentId == "22222222" && f.Timer_secondary.enabled(); }, 60'000));
    // At this moment the first meter is done and the second one's selection is still waiting for
    // an answer, so the stop has to cancel a running timer.
    f.BitBtn22.userClick();  // "Stop addr"
    // The number is taken after the stop. Twenty virtual seconds are then enough for a forgotten
    // timer to send something and be noticed.
    const std::size_t sent = p.sent().size();
    EXPECT_FALSE(p.busy());
    p.world.runFor(20'000);
    EXPECT_EQ(p.sent().size(), sent);
    EXPECT_EQ(p.addressOf("11111111"), "5");
    EXPECT_EQ(p.bus().meters()[1]->primary(), 0);
    EXPECT_EQ(f.BitBtn22.caption(), "Auto address");
    EXPECT_TRUE(f.Butt_set_address.usable());
    EXPECT_TRUE(p.serialClosed());
    // The closing line belongs to a run that reached its end, so a stopped one must not log it.
    EXPECT_EQ(p.count("Auto addressing has finished!"), 0);
}

TEST(AutoAddress, TheDemoNetworksTwoFreshMetersGetTheAddressesOfTheirRows) {
    BusProgram p("Retry=1\r\n");
    sim::addDemoMeters(p.bus(), 2400);
    p.startLoggedIn();
    p.searchAll();
    // The limit is one hour of virtual time, as searching for all meters takes far longer than
    // reading a few addresses.
    ASSERT_TRUE(p.runToEnd(3'600'000));
    auto& g = p.form().Grid_bmeters;
    int planned = 20;
    // The planned addresses, as an imported list gives them.
    for (int r = 1; r < g.rowCount(); ++r)
        if (g.cell(ops::kColAddress, r) == "0")
            g.setCell(ops::kColAddress, r, std::to_string(planned++));
    // Counting starts at 20, so 22 proves that exactly two rows had address 0; otherwise the rest
    // of the test would check another situation than intended.
    ASSERT_EQ(planned, 22);
    p.form().BitBtn22.userClick();
    ASSERT_TRUE(p.runToEnd(3'600'000));
    EXPECT_EQ(p.countPrefix("Not read back"), 0);
    std::vector<int> addresses;
    for (const auto* m : p.bus().meters()) addresses.push_back(m->primary());
    // adjacent_find compares neighbours only, so the addresses must be sorted first. A result of
    // end() then means that no two meters share an address.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
    for (int r = 1; r < g.rowCount(); ++r) {
        const std::string id = g.cell(ops::kColId, r);
        // An empty row has no meter to compare with.
        if (id.empty()) continue;
        for (const auto* m : p.bus().meters()) {
            if (m->id() != id) continue;
            EXPECT_EQ(g.cell(ops::kColAddress, r), std::to_string(m->primary())) << id;
        }
    }
}

TEST(AutoAddress, RowsWithoutAGoodAddressAreSkippedByIdAndSilentMetersListed) {
    AutoProgram p;
    auto& g = p.form().Grid_bmeters;
    // Three rows fail in three ways: no address, an address out of range, and an ID that no meter
    // has. The first two are skipped with a line of their own, the third is tried and ends in the
    // closing list.
    g.setCell(ops::kColAddress, 1, "");
    g.setCell(ops::kColAddress, 2, "300");
    g.setCell(ops::kColId, 3, "44444444");  // no such meter
    p.form().BitBtn22.userClick();
    ASSERT_TRUE(p.runToEnd());
    EXPECT_EQ(p.countPrefix("Row 1 skipped: meter 11111111"), 1);
    EXPECT_EQ(p.countPrefix("Row 2 skipped: meter 22222222"), 1);
    EXPECT_EQ(p.count("No response from device 44444444"), 1);  // Retry 1: one selection
    EXPECT_EQ(p.lastLog(), "Not read back after auto addressing: 44444444");
    EXPECT_EQ(p.bus().meters()[0]->primary(), 0);
    EXPECT_EQ(p.bus().meters()[1]->primary(), 0);
    // This includes meter 33333333, which is no longer in the list and has to keep its address 9.
    for (const auto& m : p.bus().meters()) EXPECT_TRUE(m->configChanges().empty());
}

TEST(AutoAddress, ATableWithOneRowHasNothingToAddress) {
    BusProgram p;
    p.startLoggedIn();
    // Just one row is filled in, and the run is refused before anything starts: not busy, link
    // closed.
    p.form().Grid_bmeters.setCell(ops::kColId, 1, "11111111");
    p.form().BitBtn22.userClick();
    EXPECT_EQ(p.lastLog(), "Nothing to auto address...");
    EXPECT_FALSE(p.busy());
    EXPECT_TRUE(p.serialClosed());
}

}  // namespace
