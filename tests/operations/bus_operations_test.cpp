// Each bus operation run with no window: the test's window port and meter table, the real link on
// the virtual COM1 with simulated meters, and the window's timers ticking at the response timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mbus/config_commands.h"
#include "mbus/config_tables.h"
#include "mbus/selection.h"
#include "operations_fixture.h"

namespace {

using ops::Control;
using ops::Timer;
using optest::OperationsBench;
using Lines = std::vector<std::string>;

bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Starting only sets the scan going: the checks before runToEnd see the window during the scan,
// those after it the result and the window handed back. Addresses 3 and 5 have a meter; 2, 4 and 6
// stay silent.
TEST(BusOperations, AScanFindsTwoMetersIntoTheRowsAndGivesTheWindowBack) {
    OperationsBench b;
    b.meter(3, "33333333");
    b.meter(5, "55555555");
    // A ticked "Relay" has greyed out "Set ID": the scan must give it back greyed out.
    b.window.control(Control::SetId).on = false;
    // Taken after Set ID was switched off, so the comparison at the end fails if the scan simply
    // switches every control on again.
    const auto before = b.window.usable();
    // The answer has to be in place before the start, as nobody is there to click once a dialog
    // opens.
    b.world.dialogs().answer(platform::Answer::Yes);
    const auto start = b.world.now();

    b.scan.startOrStop({.from = 6, .to = 2});
    EXPECT_EQ(b.window.scanRange, (std::pair{2, 6}));  // the reversed range, shown swapped
    EXPECT_TRUE(b.gate.busy());
    EXPECT_EQ(b.gate.activity(), ops::Activity::Scan);
    EXPECT_EQ(b.window.control(Control::FindPrimary).caption, "Stop");
    EXPECT_TRUE(b.window.control(Control::FindPrimary).on);  // it stops the scan
    EXPECT_FALSE(b.window.control(Control::ReadOnce).on);
    EXPECT_FALSE(b.window.control(Control::FindAll).on);
    EXPECT_TRUE(b.window.timer(Timer::Respond).enabled());
    EXPECT_TRUE(b.window.progressShown);
    // The bar spans the distance 6 - 2 = 4, one less than the five addresses asked.
    EXPECT_EQ(b.window.progressMax, 4);
    EXPECT_FALSE(b.linkClosed());

    ASSERT_TRUE(b.runToEnd());
    EXPECT_EQ(b.table.ids(), (Lines{"33333333", "55555555"}));
    EXPECT_EQ(b.table.rowCount(), 4);  // the headings, two meters, the empty row
    for (int row : {1, 2}) {
        EXPECT_EQ(b.table.cell(ops::kColManufacturer, row), "SIM") << row;
        EXPECT_EQ(b.table.cell(ops::kColValue, row), "123.456") << row;
        EXPECT_EQ(b.table.cell(ops::kColUnit, row), "m3") << row;
        EXPECT_EQ(b.table.cell(ops::kColMedium, row), "Water") << row;
    }
    EXPECT_EQ(b.table.cell(ops::kColAddress, 2), "5");
    EXPECT_EQ(b.state.currentId, "55555555");  // the meter written last is in hand
    // Five addresses; the three silent ones are asked again with Retry 1.
    const Lines sent = b.sent();
    // One request for each of the two meters found and two for each silent address: 2 + 3 * 2 = 8.
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent.front(), "10 7B 02 7D 16 ");
    EXPECT_EQ(sent.back(), "10 7B 06 81 16 ");
    EXPECT_EQ(b.log.count("Reading device 2"), 1);  // the first request has no line, its repeat has
    // Every reply was taken at the response timeout's tick.
    EXPECT_EQ(b.window.timer(Timer::Respond).ticks, 8);
    EXPECT_GE(b.world.now() - start, 8 * 500);

    EXPECT_FALSE(b.gate.busy());
    EXPECT_EQ(b.gate.activity(), ops::Activity::Idle);
    EXPECT_TRUE(b.linkClosed());
    EXPECT_EQ(b.window.control(Control::FindPrimary).caption, "Find");
    EXPECT_FALSE(b.window.progressShown);
    EXPECT_FALSE(b.window.anyTimerEnabled());
    EXPECT_EQ(b.window.usable(), before);
}

TEST(BusOperations, ReadSelectedRewritesTheMarkedRowOnly) {
    OperationsBench b;
    b.meter(1, "11111111");
    b.meter(2, "22222222");
    // Row 2 is typed with an ID that no meter here has, so only its address 2 can lead to the
    // right row, and the ID has to be replaced by the meter's 22222222.
    b.table.typeRows({{"11111111", "1"}, {"00000000", "2"}});
    b.table.mark(2, true);
    const auto before = b.window.usable();

    b.reader.readSelected();
    EXPECT_EQ(b.gate.activity(), ops::Activity::SingleRead);
    EXPECT_FALSE(b.window.control(Control::ReadAll).on);
    EXPECT_TRUE(b.window.timer(Timer::Respond).enabled());

    ASSERT_TRUE(b.runToEnd());
    // One request and no repeat, since the meter answers the first; meter 1 is not asked at all.
    EXPECT_EQ(b.sent(), Lines{"10 7B 02 7D 16 "});
    // The row is found by its Addr. cell and rewritten with what the meter says.
    EXPECT_EQ(b.table.ids(), (Lines{"11111111", "22222222"}));
    EXPECT_EQ(b.table.cell(ops::kColManufacturer, 2), "SIM");
    EXPECT_EQ(b.table.cell(ops::kColValue, 2), "123.456");
    // Row 1 has a meter on the bus too, so an empty cell shows that the unmarked row was left out,
    // not that its meter was silent.
    EXPECT_EQ(b.table.cell(ops::kColManufacturer, 1), "");
    EXPECT_EQ(b.table.rowCount(), 4);
    EXPECT_TRUE(has(b.log.lines, "Respond: " + common::hexLine(optest::waterReply(2, "22222222"))));
    EXPECT_EQ(b.window.timer(Timer::Respond).ticks, 1);

    EXPECT_TRUE(b.linkClosed());
    EXPECT_FALSE(b.window.anyTimerEnabled());
    EXPECT_EQ(b.window.usable(), before);
}

// The search narrows a mask digit by digit from the left. Both IDs begin with 1, so the selection
// 1FFFFFFF brings two replies at once; the next digit, 2 or 9, tells the meters apart.
TEST(BusOperations, TheFullSecondarySearchOnItsWorkerFindsTwoCollidingMeters) {
    OperationsBench b;
    b.meter(1, "12345678");
    b.meter(2, "19999999");
    const auto before = b.window.usable();
    b.world.dialogs().answer(platform::Answer::Yes);

    b.search.findAll();
    EXPECT_EQ(b.window.searchId, "FFFFFFFF");
    // findAll returns while the search is still running, so these checks see the window in
    // mid-search.
    EXPECT_TRUE(b.search.searchRunning());
    EXPECT_EQ(b.gate.activity(), ops::Activity::Search);
    EXPECT_TRUE(b.window.control(Control::StopSearch).visible);
    EXPECT_FALSE(b.window.control(Control::FindPrimary).on);
    EXPECT_FALSE(b.window.control(Control::Broadcast).on);
    EXPECT_TRUE(b.window.progressShown);

    ASSERT_TRUE(b.runToEnd());
    EXPECT_FALSE(b.search.searchRunning());
    Lines ids = b.table.ids();
    // Sorted, because this test does not fix the order in which the meters enter the table.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Lines{"12345678", "19999999"}));
    // Both answer the selection 1FFFFFFF; one level down each is read alone.
    EXPECT_EQ(b.log.count("Collision"), 1);
    for (const char* mask : {"Checking 1FFFFFFF...", "Checking 12FFFFFF...", "Checking 19FFFFFF..."})
        EXPECT_EQ(b.log.count(mask), 1) << mask;
    // The closing line has to be the last one logged, so a new message written after the search
    // ends would break this check.
    EXPECT_EQ(b.log.last(), "Secondary search thread terminated normally.");

    EXPECT_TRUE(b.linkClosed());
    EXPECT_FALSE(b.window.control(Control::StopSearch).visible);
    EXPECT_FALSE(b.window.progressShown);
    EXPECT_FALSE(b.window.anyTimerEnabled());
    EXPECT_EQ(b.window.usable(), before);
}

// Rows 1 and 3 are marked and row 2 is left between them, so the batch has to step over a row, and
// meter 2 shows whether an unmarked meter is touched.
TEST(BusOperations, SetBaudOnTwoMarkedRowsRunsATimerSetBatch) {
    OperationsBench b;
    for (int a : {1, 2, 3}) b.meter(a, "1000000" + std::to_string(a));
    b.table.typeRows({{"10000001", "1"}, {"10000002", "2"}, {"10000003", "3"}});
    b.table.mark(1, true);
    b.table.mark(3);
    const auto before = b.window.usable();

    b.config.setBaud({.baud = "300"});
    EXPECT_EQ(b.gate.activity(), ops::Activity::Batch);
    EXPECT_EQ(b.state.batchMode, ops::BatchMode::Baud);
    EXPECT_TRUE(b.window.timer(Timer::Set).enabled());
    EXPECT_FALSE(b.window.control(Control::GroupSearch).on);
    EXPECT_FALSE(b.window.control(Control::GroupAdvanced).on);
    // Three although two rows are marked: the bar does not count marks.
    EXPECT_EQ(b.window.progressMax, 3);

    ASSERT_TRUE(b.runToEnd());
    const auto code = mbus::config::baudCode("300");
    // Stops the test if the baud text has no code, since the next lines dereference it.
    ASSERT_TRUE(code);
    const std::string to1 = common::hexLine(mbus::config::baudTelegram(1, *code));
    const std::string to3 = common::hexLine(mbus::config::baudTelegram(3, *code));
    // An acknowledgement is no answer: each row is sent Retry + 1 times.
    EXPECT_EQ(b.sent(), (Lines{to1, to1, to3, to3}));
    const auto meters = b.simBus().meters();
    EXPECT_EQ(meters[0]->baud(), 300);
    EXPECT_EQ(meters[1]->baud(), 2400);  // not marked
    EXPECT_EQ(meters[2]->baud(), 300);
    // The telegram went out twice, yet the meter's list holds one change.
    EXPECT_EQ(meters[0]->configChanges(), Lines{"baud 300"});
    EXPECT_TRUE(meters[1]->configChanges().empty());

    EXPECT_EQ(b.state.batchMode, ops::BatchMode::None);
    EXPECT_EQ(b.window.control(Control::ReadAll).caption, "Read all meters");
    EXPECT_FALSE(b.window.progressShown);
    EXPECT_TRUE(b.linkClosed());
    EXPECT_FALSE(b.window.anyTimerEnabled());
    EXPECT_EQ(b.window.usable(), before);
}

// Both meters sit at address 0, where a primary request would reach the two together. Each is
// therefore reached by its ID, and its typed row says which address it gets: 11111111 gets 5 and
// 22222222 gets 6.
TEST(BusOperations, AutoAddressingGivesTwoRowsTheirAddresses) {
    OperationsBench b;
    b.meter(0, "11111111");
    b.meter(0, "22222222");
    // The planned list: IDs with the addresses they should get.
    b.table.typeRows({{"11111111", "5"}, {"22222222", "6"}});
    const auto before = b.window.usable();

    b.autoAddress.startOrStop();
    EXPECT_EQ(b.gate.activity(), ops::Activity::AutoAddress);
    EXPECT_EQ(b.window.control(Control::AutoAddress).caption, "Stop addr");
    EXPECT_TRUE(b.window.control(Control::AutoAddress).on);  // it stops the walk
    EXPECT_FALSE(b.window.control(Control::FindPrimary).on);
    EXPECT_TRUE(b.window.holding);
    EXPECT_TRUE(b.window.broadcastCleared);
    EXPECT_TRUE(b.window.timer(Timer::Secondary).enabled());

    ASSERT_TRUE(b.runToEnd());
    const auto meters = b.simBus().meters();
    EXPECT_EQ(meters[0]->primary(), 5);
    EXPECT_EQ(meters[1]->primary(), 6);
    // Read back into their own rows: nothing appended.
    EXPECT_EQ(b.table.rowCount(), 4);
    EXPECT_EQ(b.table.cell(ops::kColAddress, 1), "5");
    EXPECT_EQ(b.table.cell(ops::kColAddress, 2), "6");
    EXPECT_EQ(b.table.cell(ops::kColManufacturer, 2), "SIM");
    EXPECT_EQ(b.window.newAddresses, (std::vector<int>{5, 6}));
    // Each row: its meter selected by ID, given its address, read back at FD, deselected.
    Lines expected;
    // The order counts: FD reaches whichever meter is selected, so the new address and the
    // read-back have to follow the selection, and 10 40 FD ends it before the next ID is selected.
    // Eight telegrams for two rows also means that no step was repeated.
    for (auto [id, address] : {std::pair{"11111111", 5}, std::pair{"22222222", 6}}) {
        expected.push_back(common::hexLine(mbus::selectionById(id)));
        expected.push_back(common::hexLine(mbus::config::primaryAddressTelegram(0xFD, address)));
        expected.push_back("10 7B FD 78 16 ");
        expected.push_back("10 40 FD 3D 16 ");
    }
    EXPECT_EQ(b.sent(), expected);
    EXPECT_EQ(b.log.count("Setting primary address 5 to meter 11111111"), 1);
    EXPECT_EQ(b.log.count("Auto addressing has finished!"), 1);
    // rfind with position 0 looks only at the start of a line, so this is a prefix check: no row
    // may have reported a failed read-back.
    EXPECT_TRUE(std::none_of(b.log.lines.begin(), b.log.lines.end(),
                             [](const std::string& l) { return l.rfind("Not read back", 0) == 0; }));
    // A lower bound, so further ticks are allowed; two meter rows and the empty row make the
    // three.
    EXPECT_GE(b.window.timer(Timer::AutoAddress).ticks, 3);  // one per row, the empty one included

    EXPECT_FALSE(b.state.autoAddressing);
    EXPECT_EQ(b.window.control(Control::AutoAddress).caption, "Auto address");
    EXPECT_FALSE(b.window.holding);
    EXPECT_TRUE(b.linkClosed());
    EXPECT_FALSE(b.window.anyTimerEnabled());
    EXPECT_EQ(b.window.usable(), before);
}

// 10 40 01 41 16 is a link reset for address 1, with 40 + 01 = 41 as its check byte; the meter
// acknowledges it with the single character E5.
TEST(BusOperations, ACustomHexCommandLogsTheAnswer) {
    OperationsBench b;
    b.meter(1, "11111111");
    const auto before = b.window.usable();

    b.command.send("10 40 01 41 16");
    EXPECT_EQ(b.gate.activity(), ops::Activity::Command);
    EXPECT_FALSE(b.window.control(Control::CommandSend).on);
    EXPECT_TRUE(b.window.timer(Timer::FreeCommand).enabled());

    ASSERT_TRUE(b.runToEnd());
    EXPECT_EQ(b.sent(), Lines{"10 40 01 41 16 "});
    EXPECT_EQ(b.log.last(), "E5 ");
    // One tick is enough: a free command that gets its answer is not sent again.
    EXPECT_EQ(b.window.timer(Timer::FreeCommand).ticks, 1);
    EXPECT_TRUE(b.linkClosed());
    EXPECT_FALSE(b.window.anyTimerEnabled());
    EXPECT_EQ(b.window.usable(), before);
}

}  // namespace
