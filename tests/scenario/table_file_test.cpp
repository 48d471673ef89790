// Export, Clear table and Import through the main window's menus, as a technician does it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/meter_table.h"
#include "scenario/program.h"

namespace scenario {
namespace {

TEST(TableFileScenario, SaveClearAndOpenBringTheRowsBack) {
    Program p;
    p.writeSettings("[Misc]\r\nExportSeparator=,\r\nDecSeparator=\r\n");
    p.startLoggedIn();
    auto& grid = p.form().Grid_bmeters;
    grid.setCell(ops::kColId, 1, "11111111");
    grid.setCell(ops::kColAddress, 1, "5");
    grid.setCell(ops::kColValue, 1, "-3.5");
    grid.setRowCount(3);
    const std::string file = p.world.programFolder() + "meters.csv";

    p.world.dialogs().answerFile(file);
    p.form().Save1.userClick();
    // An empty decimal separator setting falls back to the full stop.
    EXPECT_EQ(p.world.readFile(file).substr(0, 16), "11111111,5,,,-3.");

    p.form().Butt_clear_grid.userClick();
    ASSERT_EQ(grid.cell(ops::kColId, 1), "");

    p.world.dialogs().answerFile(file);
    p.form().Open1.userClick();
    EXPECT_EQ(grid.cell(ops::kColId, 1), "11111111");
    EXPECT_EQ(grid.cell(ops::kColAddress, 1), "5");
    EXPECT_EQ(grid.cell(ops::kColValue, 1), "-3.5");
    EXPECT_EQ(grid.rowCount(), 3);
    const auto& dialogs = p.world.dialogs().fileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].dialog.folder, p.world.programFolder());
}

}  // namespace
}  // namespace scenario
