// The "Get Readings" page as a technician uses it: the readings of every scan kept in
// readings.sqlite, each meter's readings as a table and a plot, their export, the delete of one
// meter's history and how long readings are kept.
#include "app/history_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/history_model.h"
#include "bus_fixture.h"
#include "history/history.h"
#include "platform/clock.h"
#include "sim/devices/demo_network.h"

namespace scenario {
namespace {

using app::HistoryPage;

// Runs the whole program on a virtual clock and checks the history page from outside: its grids,
// chart, dialogs and exported file. Readings get into the database either through simulated scans
// or through store, which writes to the program's own database file over a second connection and
// is called before showPage in each test that uses it. The readings grid, the series box and the
// chart follow the meter selected in the list, which is the first row when the page opens. Times
// count back from startMs, which keeps the expected dates and ages fixed.
constexpr std::int64_t kMinute = 60'000, kDay = 86'400'000;

// The virtual clock's start, 2026-12-20 10:30:15, as the history stores it.
std::int64_t startMs() {
    return platform::epochMsOf({2026, 12, 20, 10, 30, 15, 0});
}

// Whole litres get a half added, in the text and the number alike: 3 becomes "3.5" and 3.5. The
// cast cuts fractions, so the two agree only for whole values from 0 up. The second record differs
// in storage, number and text, so a value taken from the wrong record shows up.
history::Reading reading(const std::string& id, std::int64_t timeMs, double litres) {
    const std::string text = std::to_string(static_cast<long long>(litres)) + ".5";
    return {.id = id,
            .manufacturer = "SIM",
            .medium = "Water",
            .timeMs = timeMs,
            .value = text,
            .unit = "l",
            .status = "00",
            .number = litres + 0.5,
            .link = "COM1",
            .address = 7,
            .records = {{.unit = "l", .quantity = "Volume", .number = litres + 0.5, .text = text},
                        {.storage = 1, .unit = "l", .quantity = "Volume", .number = litres, .text = "x"}}};
}

// Readings stored before (or beside) the program, through a connection of the test's own.
void store(Program& p, std::vector<history::Reading> readings) {
    auto db =
        history::Database::open(p.world.programFolder() + history::kFileName, [](const std::string&) {});
    // ASSERT leaves only this helper, not the calling test, which runs on with an unfilled history
    // after a failure here.
    ASSERT_NE(db, nullptr);
    std::string error;
    ASSERT_TRUE(db->store(readings, &error)) << error;
}

void showPage(Program& p) {
    p.form().TabSheet4.userSelect();
    ASSERT_EQ(p.form().PageControl1.activePage(), &p.form().TabSheet4);
}

// The rows of the meters list, as the page shows them.
std::vector<std::string> listedIds(Program& p) {
    std::vector<std::string> ids;
    auto& grid = p.form().Grid_history_meters;
    for (std::int64_t r = 0; r < grid.rowCount(); ++r) ids.push_back(grid.cell(r, app::kMeterColId));
    return ids;
}

// The demo meter whose two telegrams ("more records follow", then the rest) answer in turn.
constexpr const char* kAlternating = "45678901";

TEST(HistoryPage, AfterTwoScansOfTheDemoNetworkEveryMeterHasTwoReadingsAndTwoPoints) {
    BusProgram p;
    sim::addDemoMeters(p.bus(), 2400);
    p.world.clock().setAdvancing(true);  // the second scan's readings come later than the first's
    p.startLoggedIn();
    showPage(p);  // in view while the scans run: each scan's end shows its readings
    for (int scan = 1; scan <= 2; ++scan) {
        p.scan(0, 12);
        ASSERT_TRUE(p.runToEnd());
    }
    const std::vector<std::string> found = p.tableIds();
    ASSERT_GE(found.size(), 10u);

    auto& f = p.form();
    std::vector<std::string> listed = listedIds(p);
    // Only this copy is sorted, so the comparison counts on tableIds returning its ids in
    // ascending order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, found);
    for (std::int64_t row = 0; row < f.Grid_history_meters.rowCount(); ++row) {
        const std::string id = f.Grid_history_meters.cell(row, app::kMeterColId);
        SCOPED_TRACE(id);
        f.Grid_history_meters.userSelect(row);
        EXPECT_EQ(f.Grid_history_meters.cell(row, app::kMeterColReadings), "2");
        EXPECT_EQ(f.Grid_history_readings.rowCount(), 2);
        EXPECT_EQ(f.Grid_history_readings.cell(0, app::kReadingColLink), "COM1");
        EXPECT_NE(f.Grid_history_readings.cell(0, app::kReadingColTime),
                  f.Grid_history_readings.cell(1, app::kReadingColTime));
        EXPECT_FALSE(f.Chart_history.axisTitle().empty());
        // Rows run newest first, so row 0 is the second scan's reading, and with no Value there
        // only the first scan gives a point.
        if (id == kAlternating) {
            // Its replies take turns: the first scan read the energy telegram, the second the one
            // with the power only, whose table row has no Value.
            EXPECT_EQ(f.Grid_history_readings.cell(0, app::kReadingColValue), "");
            EXPECT_EQ(f.Chart_history.points().size(), 1u);
            continue;
        }
        EXPECT_THAT(f.Combo_history_series.text(), ::testing::StartsWith("Value ["))
            << "the table's Value first";
        EXPECT_EQ(f.Chart_history.points().size(), 2u);
    }
    // The heat meter's records are series of their own, each a line of two points.
    const auto heat = std::find(listed.begin(), listed.end(), "23456789");
    ASSERT_NE(heat, listed.end());
    // heat points into the sorted copy, whose order need not be the page's, so the row is looked
    // up in the model.
    const auto at = p.main().historyPage().model()->meterIndex("23456789");
    ASSERT_TRUE(at);
    f.Grid_history_meters.userSelect(static_cast<std::int64_t>(*at));
    ASSERT_GT(f.Combo_history_series.items.size(), 1u);
    EXPECT_TRUE(f.Combo_history_series.enabled());
    f.Combo_history_series.userSelect(1);
    EXPECT_EQ(f.Chart_history.points().size(), 2u);
    EXPECT_THAT(f.Combo_history_series.text(), ::testing::EndsWith("[" + f.Chart_history.axisTitle() + "]"));
}

TEST(HistoryPage, OnManyReadingsThePageReadsOnlyTheRowsShownAndAZoomAsksForItsSpan) {
    Program p;
    constexpr int kReadings = 50'000;
    std::vector<history::Reading> many;
    for (int i = 0; i < kReadings; ++i)
        many.push_back(reading("11111111", startMs() - (kReadings - i) * kMinute, i));
    many.push_back(reading("22222222", startMs(), 1));
    store(p, std::move(many));
    p.startLoggedIn();
    showPage(p);

    auto& f = p.form();
    ASSERT_EQ(listedIds(p), (std::vector<std::string>{"11111111", "22222222"}));
    EXPECT_EQ(f.Grid_history_meters.row(), 0);
    EXPECT_EQ(f.Grid_history_meters.cell(0, app::kMeterColReadings), std::to_string(kReadings));
    auto& readings = f.Grid_history_readings;
    ASSERT_EQ(readings.rowCount(), kReadings);
    // Has to come before the first cell call, because reading a cell loads the block of rows
    // around it.
    EXPECT_TRUE(readings.keptBlocks().empty()) << "no row is read before it is shown";
    EXPECT_EQ(readings.cell(0, app::kReadingColValue), std::to_string(kReadings - 1) + ".5")
        << "newest first";
    EXPECT_EQ(readings.cell(kReadings - 1, app::kReadingColValue), "0.5");
    // 50,000 minutes are 34 days, 17 hours and 20 minutes, counted back from 20 December 10:30:15.
    EXPECT_EQ(readings.cell(kReadings - 1, app::kReadingColTime), "15.11.2026 17:10:15");
    // Integer division rounds down to the block's first row, by which keptBlocks names it. With
    // blocks of 100 rows, for example, row 49,999 would lie in block 49,900. Just two kept blocks
    // show that the rows between were not read.
    const std::int64_t lastBlock = (kReadings - 1) / ui::DataGrid::kBlockRows * ui::DataGrid::kBlockRows;
    EXPECT_EQ(readings.keptBlocks(), (std::vector<std::int64_t>{0, lastBlock}));

    auto& chart = f.Chart_history;
    EXPECT_EQ(chart.axisTitle(), "l");
    EXPECT_EQ(chart.span(), (ui::TimeSpan{startMs() - kReadings * kMinute, startMs() - kMinute}));
    EXPECT_LE(chart.points().size(), static_cast<std::size_t>(app::HistoryModel::kPlotPoints) + 2);
    EXPECT_GE(chart.points().size(), 100u);
    // A zoom to a hundred minutes shows those readings, every one of them.
    const std::int64_t from = startMs() - 20'000 * kMinute;
    chart.userZoomTo({from, from + 99 * kMinute}, {0, 1e6});
    EXPECT_EQ(chart.points().size(), 100u);
    EXPECT_EQ(chart.points().front().timeMs, from);
    chart.userReset();
    EXPECT_GE(chart.points().size(), 100u);
    EXPECT_EQ(chart.span().fromMs, startMs() - kReadings * kMinute);
}

TEST(HistoryPage, ExportWritesEveryReadingOfTheMeterWithTheTableFilesSeparators) {
    Program p;
    p.writeSettings("[Misc]\r\nExportSeparator=;\r\nDecSeparator=,\r\n");
    auto odd = reading("33333333", startMs() - kDay, 4);
    odd.status = "=SUM(A1);x";  // a formula and the separator: guarded and quoted as in the table's file
    store(p, {reading("33333333", startMs() - 2 * kDay, 3), odd, reading("33333333", startMs(), 5),
              reading("44444444", startMs(), 9)});
    p.startLoggedIn();
    showPage(p);
    auto& f = p.form();
    ASSERT_EQ(f.Grid_history_meters.cell(0, app::kMeterColId), "33333333");

    const std::string file = p.world.programFolder() + "history.csv";
    p.world.dialogs().answerFile(file);
    f.Butt_history_export.userClick();
    const auto& dialog = p.world.dialogs().fileDialogs().back();
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.dialog.fileName, "readings_33333333.csv");
    EXPECT_EQ(dialog.dialog.folder, p.world.programFolder());
    // Rows go oldest first, the reverse of the grid, and each ends with a separator. The stored
    // "3.5" comes out as 3,5, the odd status gets an apostrophe and quotes, and meter 44444444
    // stays out because only the selected one is exported.
    EXPECT_EQ(p.world.readFile(file),
              "ID;Time;Value;Unit;Status;Link;Address;\r\n"
              "33333333;18.12.2026 10:30:15;3,5;l;00;COM1;7;\r\n"
              "33333333;19.12.2026 10:30:15;4,5;l;\"'=SUM(A1);x\";COM1;7;\r\n"
              "33333333;20.12.2026 10:30:15;5,5;l;00;COM1;7;\r\n");
    EXPECT_EQ(f.StatusBar1.panelText(1), "3 readings written to " + file);

    p.world.dialogs().cancelFile();
    f.Butt_history_export.userClick();
    EXPECT_EQ(f.StatusBar1.panelText(1), "3 readings written to " + file)
        << "a cancelled export writes nothing";
}

TEST(HistoryPage, DeleteAsksFirstAndNoKeepsTheHistory) {
    Program p;
    store(p, {reading("55555555", startMs() - kDay, 1), reading("55555555", startMs(), 2),
              reading("66666666", startMs(), 3)});
    p.startLoggedIn();
    showPage(p);
    auto& f = p.form();
    ASSERT_EQ(f.Grid_history_meters.cell(0, app::kMeterColId), "55555555");

    p.world.dialogs().answer(platform::Answer::No);
    f.Butt_history_delete.userClick();
    const auto& question = p.world.dialogs().last();
    EXPECT_EQ(question.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(question.icon, platform::Icon::Warning);
    EXPECT_EQ(question.caption, "Delete confirmation");
    EXPECT_THAT(question.text, ::testing::HasSubstr("55555555"));
    EXPECT_EQ(listedIds(p), (std::vector<std::string>{"55555555", "66666666"}));
    EXPECT_EQ(f.Grid_history_readings.rowCount(), 2);

    p.world.dialogs().answer(platform::Answer::Yes);
    f.Butt_history_delete.userClick();
    EXPECT_EQ(listedIds(p), (std::vector<std::string>{"66666666"}));
    EXPECT_EQ(p.lastLog(), "2 readings deleted from the history of meter 55555555");
    EXPECT_EQ(f.Grid_history_meters.row(), 0);
    EXPECT_EQ(f.Grid_history_readings.rowCount(), 1) << "the next meter is shown";

    // In Italian the question and the log line are Italian too.
    f.Italian1.userClick();
    p.world.dialogs().answer(platform::Answer::Yes);
    // The last meter has one reading, so this also checks the singular wording. Nothing is left
    // afterwards, and the page must cope with an empty list: no delete to click and no chart.
    f.Butt_history_delete.userClick();
    EXPECT_EQ(p.world.dialogs().last().caption, "Conferma cancellazione");
    EXPECT_EQ(p.lastLog(), "1 lettura cancellata dallo storico del contatore 66666666");
    EXPECT_TRUE(listedIds(p).empty());
    EXPECT_FALSE(f.Butt_history_delete.enabled());
    EXPECT_TRUE(f.Chart_history.empty());
}

TEST(HistoryPage, KeepDaysIsStoredAppliedAtApplyAndAtTheNextStart) {
    Program p;
    p.startLoggedIn();
    auto& s = p.settings();
    EXPECT_EQ(s.UD_keep_days.position(), 0) << "kept for ever unless told";
    // Ages of 40, 20 and 0 days around a limit of 30: exactly one reading has to go.
    store(p, {reading("77777777", startMs() - 40 * kDay, 1), reading("77777777", startMs() - 20 * kDay, 2),
              reading("77777777", startMs(), 3)});

    p.form().Settings1.userClick();
    // Emptied first, so the typed digits are the whole number and do not join the 0 already there.
    s.Edit_keep_days.setText("");
    s.Edit_keep_days.type("30");
    s.BitBtn1.userClick();
    EXPECT_THAT(p.settingsText(), ::testing::HasSubstr("[History]\r\nKeepDays=30"));
    // Flushed before the page is read, so the count does not depend on whether the removal was
    // done when the click returned.
    p.main().historyPage().flush();
    showPage(p);
    EXPECT_EQ(p.form().Grid_history_meters.cell(0, app::kMeterColReadings), "2")
        << "the 40 days old one went";

    // The next start reads the setting and applies it before any reading is made.
    p.app.reset();
    // The ages are now 25, 20 and 0 days. Both older readings would pass the earlier limit of 30,
    // so the final count of 1 shows that the 10 from the file is in force.
    store(p, {reading("77777777", startMs() - 25 * kDay, 1)});
    p.writeSettings("[History]\r\nKeepDays=10\r\n");
    p.start();
    p.login("boss", "secret");
    EXPECT_EQ(p.settings().UD_keep_days.position(), 10);
    p.main().historyPage().flush();
    showPage(p);
    EXPECT_EQ(p.form().Grid_history_meters.cell(0, app::kMeterColReadings), "1");
}

}  // namespace
}  // namespace scenario
