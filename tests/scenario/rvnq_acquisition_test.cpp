// Acquisition of radio meters through the simulated RVN-Q, as a technician runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rvnq_fixture.h"
#include "sim/devices/radio_telegrams.h"

namespace {

using common::Bytes;
using scenario::RvnqProgram;
using ::testing::ElementsAre;

// The telegram carries `id` as the meter's radio ID. With a long header it also carries the second
// ID 41000004, which the table shows in a column of its own.
Bytes relayed(const std::string& id, std::uint8_t device = 0x07, bool longHeader = false) {
    sim::RadioMeter m{.id = id, .deviceType = device, .longHeader = longHeader, .headerId = "41000004"};
    return sim::relayedFrame(sim::radioTelegram(m, 0x30), std::nullopt, std::nullopt);
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Column 0 of the data rows, from top to bottom; row 0 is the header and is left out.
std::vector<std::string> ids(RvnqProgram& p) {
    std::vector<std::string> out;
    for (int r = 1; r < p.grid().rowCount(); ++r) out.push_back(p.grid().cell(0, r));
    return out;
}

// The script covers the ways bytes can arrive: `a` cut after 9 bytes, `b` and `c` in one piece,
// `d` behind stray bytes and a short run that starts with 0x68 but is no telegram, and last the
// first 5 bytes of a telegram that never ends. Just the four whole telegrams may become rows.
TEST(RvnqAcquisition, RelayedTelegramsFillTheTableHoweverTheyArriveAndStopSaysItTwice) {
    RvnqProgram p;
    const Bytes a = relayed("31000001"), b = relayed("31000002", 0x04), c = relayed("31000003", 0x16, true),
                d = relayed("31000004");
    // Pieces 700 ms apart, the ticks 500 ms: a split telegram lies across two ticks.
    p.rvnq->scriptRelay({Bytes(a.begin(), a.begin() + 9), Bytes(a.begin() + 9, a.end()), join({b, c}),
                         join({{0x00, 0xFF}, {0x68, 0x03, 0x44, 0x2D, 0x2C, 0x16}, d}), Bytes(d.begin(), d.begin() + 5)},
                        700);
    p.startOnPage();
    auto& f = p.form();
    f.BitBtn26.userClick();
    EXPECT_EQ(f.BitBtn26.caption(), "Stop acquire");
    EXPECT_TRUE(f.BitBtn26.usable());
    // These start or set up other operations, so they are locked while acquisition holds the
    // receiver. BitBtn26 stays usable because it is now the stop button.
    for (ui::Control* c : std::initializer_list<ui::Control*>{&f.BitBtn33, &f.BitBtn34, &f.Button2, &f.BitBtn36,
                                                              &f.Butt_command_send, &f.BitBtn29, &f.BitBtn32,
                                                              &f.Check_master_key, &f.CheckBox1})
        EXPECT_FALSE(c->usable()) << c->name();

    // Five pieces 700 ms apart need about 3.5 s at most, so the unfinished last one has arrived
    // too and must not have made a row.
    p.world.runFor(5'000);
    EXPECT_THAT(ids(p), ElementsAre("31000001", "31000002", "31000003", "31000004"));
    EXPECT_EQ(p.grid().cell(5, 2), "Heat (rt)");
    EXPECT_EQ(p.grid().cell(5, 3), "Cold water");
    // Row 3 is the long header telegram: column 0 keeps the radio ID 31000003 and this column the
    // ID from the header.
    EXPECT_EQ(p.grid().cell(7, 3), "41000004");
    EXPECT_EQ(p.grid().cell(1, 1), "") << "the address is the user's";
    EXPECT_EQ(p.grid().cell(9, 1), "10:30:15, 20.12.2026") << "time, then date";
    EXPECT_EQ(p.count(common::hexLine(a)), 1) << "each telegram is logged once";

    const auto before = p.world.now();
    f.BitBtn26.userClick();
    // Virtual time moves on inside the click itself: stopping returns only after the stop command
    // has gone out twice, with the waiting that takes.
    EXPECT_GE(p.world.now() - before, 1500);
    EXPECT_FALSE(p.busy());
    EXPECT_EQ(f.BitBtn26.caption(), "Acquire RF meters");
    p.world.runFor(100);  // the receiver ends the last command after its idle gap
    EXPECT_THAT(p.commands(), ElementsAre("set rtra=1", "set rtra=0", "set rtra=0"));
    EXPECT_FALSE(p.rvnq->relaying());
    EXPECT_TRUE(p.serialClosed());
    for (ui::Control* c : std::initializer_list<ui::Control*>{&f.BitBtn33, &f.BitBtn29, &f.BitBtn32, &f.CheckBox1})
        EXPECT_TRUE(c->usable()) << c->name();
}

TEST(RvnqAcquisition, ExcludeIdenticalKeepsOneRowPerMeterAndTheTableStopsAt128) {
    RvnqProgram p;
    const Bytes a = relayed("31000001");
    // Three copies of `a` around another meter: the second follows the first directly, the last
    // comes after a different ID, so comparing with the previous row alone would not be enough.
    p.rvnq->scriptRelay({a, a, relayed("31000002"), a}, 700);
    p.startOnPage();
    p.form().Check_wMbusExists.setChecked(true);
    p.form().BitBtn26.userClick();
    p.world.runFor(4'000);
    EXPECT_THAT(ids(p), ElementsAre("31000001", "31000002"));
    EXPECT_EQ(p.count(common::hexLine(a)), 1) << "an excluded telegram logs nothing";
    p.form().BitBtn26.userClick();

    // Without it, every telegram is a row, up to the table's 128.
    p.form().ClearTable1.click();
    p.form().Check_wMbusExists.setChecked(false);
    Bytes many;
    // IDs run from 40000000 to 40000129. Row 1 holds i = 0, so row 128 holds i = 127, and the last
    // two telegrams find the table full.
    for (int i = 0; i < 130; ++i) {
        const Bytes t = relayed(std::to_string(40000000 + i));
        many.insert(many.end(), t.begin(), t.end());
    }
    p.rvnq->scriptRelay({many}, 100);
    p.form().BitBtn26.userClick();
    p.world.runFor(20'000);  // 130 telegrams at 9600 baud
    p.form().BitBtn26.userClick();
    // 128 meters and the header.
    EXPECT_EQ(p.grid().rowCount(), 129);
    EXPECT_EQ(p.grid().cell(0, 128), "40000127");
    // Two telegrams were turned away, yet the line is logged once and not per telegram.
    EXPECT_EQ(p.count("The wireless table is full (128 meters): telegrams of further meters are not added"), 1);
}

TEST(RvnqAcquisition, TheTableCanBeFilledFromTheMeterTable) {
    RvnqProgram p;
    p.startOnPage();
    auto& m = p.form().Grid_bmeters;
    m.setRowCount(4);  // two meters and the trailing empty row
    for (auto [row, id, address, maker, medium] :
         {std::tuple{1, "12345678", "5", "SIM", "Water"}, std::tuple{2, "23456789", "6", "KAM", "Heat (ft)"}}) {
        m.setCell(0, row, id);
        m.setCell(1, row, address);
        m.setCell(3, row, maker);
        m.setCell(6, row, medium);
    }
    // Three old rows with a mark on the last, to show that filling replaces the rows and drops
    // their marks instead of appending.
    p.setRows({{"x"}, {"y"}, {"z"}});
    p.mark(3);
    p.form().BitBtn38.userClick();
    EXPECT_THAT(ids(p), ElementsAre("12345678", "23456789"));
    // The columns differ between the tables: maker moves from 3 to 2 and medium from 6 to 5. Cells
    // without a counterpart value stay empty.
    EXPECT_THAT(p.grid().rowTexts(2), ElementsAre("23456789", "6", "KAM", "", "", "Heat (ft)", "", "", "", ""));
    // Row 3 no longer exists; a mark left behind would select whichever meter landed there next.
    EXPECT_FALSE(p.main().rvnqPage().table().marked(3));
}

}  // namespace
