// A data grid reads its rows from the source in blocks, only those that are shown, and keeps a
// few of them.
#include "ui/data_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/form.h"

namespace {

// Rows "r<row>c<col>", with every block asked for written down.
struct Rows : ui::RowSource {
    // The grid takes its count once, in setSource() or reload(), while rows() clamps to the value
    // held at that moment, so changing it in between makes rows vanish behind the grid's back.
    std::int64_t count = 0;
    bool failing = false;
    std::vector<std::int64_t> asked;

    std::int64_t rowCount() override { return count; }
    std::vector<std::vector<std::string>> rows(std::int64_t first, int n) override {
        // Noted before the throw, so a failed read counts as an ask as well.
        asked.push_back(first);
        if (failing) throw std::runtime_error("disk I/O error");
        std::vector<std::vector<std::string>> out;
        for (std::int64_t r = first; r < std::min(count, first + n); ++r)
            out.push_back({"r" + std::to_string(r) + "c0", "r" + std::to_string(r) + "c1"});
        return out;
    }
};

struct GridForm : ui::Form {
    GridForm() : ui::Form("GridForm") {
        onError = [this](const std::string& line) { errors.push_back(line); };
    }
    ui::DataGrid grid{this, "grid", {"A", "B"}};
    std::vector<std::string> errors;
};

constexpr std::int64_t kBlock = ui::DataGrid::kBlockRows;

TEST(DataGrid, ReadsOnlyTheBlocksOfTheRowsShownAndKeepsTheMostRecentOnes) {
    GridForm f;
    Rows source;
    source.count = 1'000'000;
    f.grid.setSource(&source);
    EXPECT_EQ(f.grid.rowCount(), 1'000'000);
    EXPECT_TRUE(source.asked.empty()) << "counting reads no row";

    // All 40 cells lie in the first block, so the single 0 in the expectation below needs a
    // kBlockRows of at least 40.
    for (std::int64_t r = 0; r < 40; ++r) EXPECT_EQ(f.grid.cell(r, 1), "r" + std::to_string(r) + "c1");
    EXPECT_EQ(f.grid.cell(999'999, 0), "r999999c0");
    // Dividing and multiplying back rounds a row down to the first row of its block; with blocks
    // of 100, say, 999'999 would give 999'900.
    EXPECT_EQ(source.asked, (std::vector<std::int64_t>{0, 999'999 / kBlock * kBlock}));

    // One block more than are kept: the one least recently shown goes, and comes back when shown.
    f.grid.cell(0, 0);
    // Block 0 was read before the far block but shown again just above, so the far one is now the
    // oldest. These kKeptBlocks - 1 new blocks push out exactly one, and dropping by order of
    // reading would lose block 0 instead.
    for (std::int64_t b = 1; b < static_cast<std::int64_t>(ui::DataGrid::kKeptBlocks); ++b)
        f.grid.cell(b * kBlock, 0);
    EXPECT_EQ(f.grid.keptBlocks().size(), ui::DataGrid::kKeptBlocks);
    const auto kept = f.grid.keptBlocks();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 999'999 / kBlock * kBlock), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 0), 1);
    source.asked.clear();
    // Row 5 comes from the kept block 0 without a read; only the far block has to be asked for
    // again.
    f.grid.cell(5, 0);
    f.grid.cell(999'998, 0);
    EXPECT_EQ(source.asked, (std::vector<std::int64_t>{999'999 / kBlock * kBlock}));
}

TEST(DataGrid, CellsOutsideTheRowsOrPastWhatTheSourceGaveReadEmpty) {
    GridForm f;
    Rows source;
    source.count = 3;
    f.grid.setSource(&source);
    source.count = 1;  // rows went away after they were counted
    // In turn: before the first row, past the counted 3, past the two columns, a negative column,
    // and a row that was counted but that the source no longer returned.
    for (auto [row, col] : {std::pair<std::int64_t, int>{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {2, 0}})
        EXPECT_EQ(f.grid.cell(row, col), "") << row << "," << col;
    EXPECT_EQ(f.grid.cell(0, 0), "r0c0");
}

TEST(DataGrid, AFailingSourceGivesEmptyCellsAndOneLineNotOnePerCell) {
    GridForm f;
    Rows source;
    source.count = 50;
    source.failing = true;
    f.grid.setSource(&source);
    // The failed block is remembered as failed, so 30 cells cost one ask and one error line until
    // reload() forgets it.
    for (std::int64_t r = 0; r < 30; ++r) EXPECT_EQ(f.grid.cell(r, 0), "");
    EXPECT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(source.asked.size(), 1u);
    source.failing = false;
    f.grid.reload();
    EXPECT_EQ(f.grid.cell(7, 0), "r7c0");
}

TEST(DataGrid, AReloadForgetsTheBlocksAndKeepsTheCurrentRowWhereItStillExists) {
    GridForm f;
    Rows source;
    source.count = 500;
    f.grid.setSource(&source);
    int selects = 0, resets = 0;
    f.grid.onSelect = [&] { ++selects; };
    f.grid.rowsReset.connect([&] { ++resets; });
    EXPECT_EQ(f.grid.row(), -1);
    f.grid.userSelect(450);
    EXPECT_EQ(f.grid.row(), 450);
    EXPECT_EQ(selects, 1);
    f.grid.cell(450, 0);

    source.count = 460;
    source.asked.clear();
    // Row 450 still exists among 460, so it stays current and onSelect keeps quiet, though
    // rowsReset fires.
    f.grid.reload();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(f.grid.row(), 450);
    EXPECT_EQ(selects, 1) << "the same row is no new choice";
    f.grid.cell(450, 0);
    EXPECT_EQ(source.asked.size(), 1u) << "a reload reads the rows again";

    source.count = 10;
    // Row 450 is gone, so the choice moves to the last row, 10 - 1 = 9, and that counts as a new
    // selection.
    f.grid.reload();
    EXPECT_EQ(f.grid.row(), 9);
    EXPECT_EQ(selects, 2);
    f.grid.setSource(nullptr);
    EXPECT_EQ(f.grid.rowCount(), 0);
    EXPECT_EQ(f.grid.row(), -1);

    f.grid.setSource(&source);
    f.grid.setEnabled(false);
    f.grid.userSelect(3);
    EXPECT_EQ(f.grid.row(), -1);
    f.grid.setRow(3);  // a program's choice is not gated
    EXPECT_EQ(f.grid.row(), 3);
}

}  // namespace
