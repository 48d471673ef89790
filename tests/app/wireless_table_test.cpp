// The wireless table: its marks and their box, the mouse, keys, menu and file.
#include "app/wireless_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/meter_csv_handlers.h"
#include "sim/world/world.h"

namespace app {
namespace {

using Mark = ui::CellStyle::Mark;
using ::testing::ElementsAre;

// Sets up the wireless table on a main form, with scripted dialogs and an export path in the
// program folder. The table acts on the form's grid and menu items, so the tests work through
// those and read the marks back from the table.
class WirelessTableTest : public ::testing::Test {
protected:
    sim::World world;
    forms::MainForm form{world.platform().scheduler()};
    MainWindowState state;
    forms::SettingsForm settings;
    common::LineLog log;
    WirelessTable table{form, state, settings, world.dialogs(), log};
    ui::StringGrid& grid = form.Grid_rvn;
    std::string path = world.programFolder() + "rvn_data.csv";

    // Export and import both use this separator, and the file contents below are written with it.
    WirelessTableTest() { settings.Edit_export_separator.setText(";"); }

    // Data rows with their ID and Addr. cells.
    void setRows(const std::vector<std::pair<std::string, std::string>>& rows) {
        grid.setRowCount(static_cast<int>(rows.size()) + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            grid.setCell(0, static_cast<int>(i) + 1, rows[i].first);
            grid.setCell(1, static_cast<int>(i) + 1, rows[i].second);
        }
    }
    // A left click at a point of a cell of height 18, as the view reports it.
    void click(int col, int row, int x, int y = 9) {
        // The same x and y serve as grid and cell position, so this fits tests of the box but not
        // of where a cell lies in the grid. Press and release share one point, which is what makes
        // it a click.
        const ui::GridMouse m{.col = col, .row = row, .x = x, .y = y, .cellX = x, .cellY = y, .cellWidth = 82,
                              .cellHeight = 18};
        grid.userMouseDown(m);
        grid.userMouseUp(m);
    }
    // Entry 0 belongs to grid row 1, since the headings are skipped.
    std::vector<bool> marks() {
        std::vector<bool> out;
        for (int r = 1; r < grid.rowCount(); ++r) out.push_back(table.marked(r));
        return out;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (int r = 1; r < grid.rowCount(); ++r) out.push_back(grid.cell(0, r));
        return out;
    }
};

TEST_F(WirelessTableTest, AClickInTheBoxTogglesTheMarkAndAClickOnTheTextOnlySelects) {
    setRows({{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}});
    EXPECT_EQ(table.Grid_rvnDrawCell(0, 3).mark, Mark::Box);
    // With a cell height of 18 the box reaches up to x = 15, so 5 is inside it.
    click(0, 3, 5);
    EXPECT_TRUE(table.marked(3));
    EXPECT_EQ(table.Grid_rvnDrawCell(0, 3).mark, Mark::CrossedBox);
    click(0, 3, 5);
    EXPECT_FALSE(table.marked(3));

    // The box ends 3 pixels short of the cell's height: 15 is text, and so is the very edge.
    for (int x : {0, 15, 40}) click(0, 3, x);
    click(1, 3, 5);  // column 1 has no box
    EXPECT_THAT(marks(), ElementsAre(false, false, false, false));
    // The clicks outside the box changed no mark but still selected row 3.
    EXPECT_EQ(table.selectedRow(), 3);

    // Down in one cell and up in another toggles nothing.
    grid.userMouseDown({.col = 0, .row = 2, .cellX = 5, .cellY = 9, .cellHeight = 18});
    grid.userMouseUp({.col = 0, .row = 3, .cellX = 5, .cellY = 9, .cellHeight = 18});
    EXPECT_THAT(marks(), ElementsAre(false, false, false, false));
    EXPECT_EQ(table.Grid_rvnDrawCell(0, 0).mark, Mark::None) << "the headings have no box";
    EXPECT_EQ(table.Grid_rvnDrawCell(4, 2).mark, Mark::None);
}

TEST_F(WirelessTableTest, TheSelectedRowShowsItsAddressAndIdInTheKeyGroup) {
    setRows({{"12345678", "5"}, {"87654321", ""}, {"11112222", "x"}});
    EXPECT_EQ(table.selectedRow(), 0) << "none until the user selects one";
    // Column 3 has no box, so this selects the row without marking it.
    click(3, 1, 5);
    EXPECT_EQ(form.Label45.caption(), "Address 5");
    EXPECT_EQ(form.Label46.caption(), "ID: 12345678");
    // The empty address of row 2 is no number. The address label says so, while the ID label still
    // shows the meter of row 1.
    click(3, 2, 5);
    EXPECT_EQ(form.Label45.caption(), "Address unknown");
    EXPECT_EQ(form.Label46.caption(), "ID: 12345678") << "kept while the address is no number";
    click(3, 3, 5);
    EXPECT_EQ(form.Label45.caption(), "Address unknown");
}

// Marks are kept apart from the cell texts, so a deletion has to move both. Row 3 is marked and
// row 2 deleted: meter 3 is now in row 2, and its mark must be there too.
TEST_F(WirelessTableTest, DeletingARowMovesTheRowsBelowUpWithTheirMarks) {
    setRows({{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}});
    table.markRow(3);
    click(2, 2, 30);
    form.DeleteRow1.click();
    EXPECT_THAT(ids(), ElementsAre("1", "3", "4"));
    EXPECT_THAT(marks(), ElementsAre(false, true, false)) << "the mark went up with its meter";
    // Row 3 now holds meter 4. It is marked and then deleted itself, so its mark goes with it and
    // the one of meter 3 stays.
    table.markRow(3);
    click(2, 3, 30);
    form.DeleteRow1.click();
    EXPECT_THAT(marks(), ElementsAre(false, true));
    form.SelectAll1.click();
    EXPECT_THAT(marks(), ElementsAre(true, true));
    form.DeselectAll1.click();
    EXPECT_THAT(marks(), ElementsAre(false, false));

    // The only data row is not removed but emptied: the grid keeps its headings and one row, and
    // the mark is cleared.
    setRows({{"1", "1"}});
    table.markRow(1);
    click(2, 1, 30);
    form.DeleteRow1.click();
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_THAT(ids(), ElementsAre(""));
    EXPECT_FALSE(table.marked(1));
}

TEST_F(WirelessTableTest, RowsAreAddedUpTo128AndClearLeavesOneEmptyRow) {
    // The count includes the headings, so 128 means 127 data rows and leaves room for exactly one
    // more.
    grid.setRowCount(128);
    form.Addrow1.click();
    EXPECT_EQ(grid.rowCount(), 129);
    form.Addrow1.click();
    EXPECT_EQ(grid.rowCount(), 129) << "128 data rows at most";
    table.markRow(128);
    grid.setCell(0, 128, "x");
    form.ClearTable1.click();
    // Headings and one empty row, whatever the size before.
    EXPECT_EQ(grid.rowCount(), 2);
    form.Addrow1.click();
    // A row added after clearing must come up blank and without a mark.
    EXPECT_FALSE(table.marked(2));
    EXPECT_EQ(grid.cell(0, 2), "");
}

TEST_F(WirelessTableTest, EditingInPlaceTakesTheKeysOfEachColumn) {
    setRows({{"", ""}});
    struct Case {
        int col;
        std::string keys;
        std::string text;
    };
    // Each column filters keys in its own way, and refused keys are dropped without ending the
    // edit. In column 0, "12a3\b4" loses the letter, the backspace removes the 3, and 124 remains.
    // In column 6, only the two zeros of "L=0x0B" get through. Column 8 accepts letters and
    // blanks, column 9 the colon.
    const Case cases[] = {
        {0, "12a3\b4", "124"},      {1, "0x5", "05"},        {2, "SIM!", "SIM!"},
        {3, "2z7", "27"},           {4, "1 6", "16"},        {6, "L=0x0B", "00"},
        {8, "7A 11", "7A 11"},      {9, "10:30", "10:30"},
    };
    for (const auto& c : cases) {
        // Selecting the cell anew starts a fresh edit, so the keys of one case do not run into the
        // next.
        grid.selectCell(c.col, 1);
        grid.type(c.keys);
        EXPECT_EQ(grid.cell(c.col, 1), c.text) << "column " << c.col;
    }
    grid.selectCell(0, 1);
    grid.type("9");
    EXPECT_EQ(grid.cell(0, 1), "9") << "the first key after a selection replaces the text";
}

TEST_F(WirelessTableTest, ExportWritesTenFieldsPerRowIntoAnOwnerOnlyFile) {
    setRows({{"12345678", "5"}, {"87654321", "6"}});
    grid.setCell(8, 2, "7A 11 ");
    world.dialogs().answerFile(path);
    form.Export1.click();
    // Ten cells, each followed by a separator, so empty cells still hold their place. The blank at
    // the end of "7A 11 " is written as it stands.
    EXPECT_EQ(*readTextFile(path), "12345678;5;;;;;;;;;\r\n87654321;6;;;;;;;7A 11 ;;\r\n");
    const auto& dialog = world.dialogs().fileDialogs().at(0);
    EXPECT_EQ(dialog.dialog.fileName, "rvn_data.csv");
    EXPECT_EQ(dialog.dialog.defaultExt, "csv");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves just the permission bits: read and write for the owner, nothing for group
    // and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // What the export wrote, the import reads back.
    form.ClearTable1.click();
    world.dialogs().answerFile(path);
    form.Import1.click();
    EXPECT_THAT(ids(), ElementsAre("12345678", "87654321"));
    EXPECT_EQ(grid.cell(8, 2), "7A 11 ");
}

// A file that cannot be read must cost the user nothing, so rows and marks are still there after
// the first import.
TEST_F(WirelessTableTest, ImportReadsTheFileBeforeItClearsTheTable) {
    setRows({{"12345678", "5"}});
    table.markRow(1);
    world.dialogs().answerFile(world.programFolder() + "missing.csv");
    form.Import1.click();
    ASSERT_EQ(world.dialogs().shown().size(), 1u);
    EXPECT_EQ(world.dialogs().shown()[0].text, "You chose wrong file for import!\nContact administrator!");
    EXPECT_THAT(ids(), ElementsAre("12345678"));
    EXPECT_TRUE(table.marked(1));

    // Short lines are accepted and leave their remaining cells empty. The third line has 11
    // fields, one more than the table takes, and ends the import there: the rows before it stay,
    // and the 9 after it is not read.
    std::ofstream(path, std::ios::binary) << "1;2;3;4;5;6;\r\n7;\r\n1;2;3;4;5;6;7;8;9;10;11;\r\n9;\r\n";
    world.dialogs().answerFile(path);
    form.Import1.click();
    // Two rows and no empty one below them.
    EXPECT_THAT(ids(), ElementsAre("1", "7"));
    EXPECT_EQ(grid.cell(5, 1), "6");
    EXPECT_EQ(grid.cell(6, 1), "");
    EXPECT_FALSE(table.marked(1)) << "the import cleared the marks";
    EXPECT_EQ(world.dialogs().shown().back().text,
              "You are trying to import too many data!!!\nCorrect csv file and try again!");
}

TEST_F(WirelessTableTest, RightButtonOpensTheContextMenu) {
    setRows({{"1", "1"}});
    std::vector<std::pair<int, int>> popups;
    form.ContextMenuRVN.popupRequested.connect([&](int x, int y) { popups.emplace_back(x, y); });
    // The press alone opens the menu, and it opens at the position of the mouse.
    grid.userMouseDown({.button = ui::MouseButton::Right, .col = 2, .row = 1, .x = 40, .y = 30});
    EXPECT_THAT(popups, ElementsAre(std::pair{40, 30}));
}

}  // namespace
}  // namespace app
