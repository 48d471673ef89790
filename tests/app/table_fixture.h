#pragma once
// The meter table on the virtual platform, with helpers to fill and read its rows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/meter_table.h"
#include "sim/world/world.h"

namespace app {

class TableTest : public ::testing::Test {
protected:
    sim::World world;
    forms::MainForm form{world.platform().scheduler()};
    MainWindowState state;
    ops::OperationState opState;
    common::LineLog log;
    MeterTable table{form, state, opState, log};
    ui::StringGrid& grid = form.Grid_bmeters;

    // Data rows 1..n from (ID, Addr.) pairs; no trailing empty row.
    void setRows(const std::vector<std::pair<std::string, std::string>>& rows) {
        grid.setRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            grid.setCell(kColId, static_cast<int>(i) + 1, rows[i].first);
            grid.setCell(kColAddress, static_cast<int>(i) + 1, rows[i].second);
        }
    }
    std::vector<std::string> column(int col) const {
        std::vector<std::string> out;
        for (int r = 1; r < grid.rowCount(); ++r) out.push_back(grid.cell(col, r));
        return out;
    }
};

}  // namespace app
