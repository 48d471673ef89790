/*
 * Exercises the meter table's behaviour on the form: rows, marks, the current row, the meter in
 * hand, and the menu, button and key bindings. Tests act through simulated user input on the grid
 * and controls, or call the table directly, and then read back the grid, the labels and the shared
 * states. Two notions of selection run through them: state.selectedRow is the current row, which
 * delete and insert use, while marks are the highlighted positions that countSelectedRows and
 * nextSelectedRow walk. Selecting a data row also copies its ID and address into opState, so
 * moving the current row changes the meter in hand.
 */
#include "app/meter_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/table_fixture.h"
#include "sim/world/world.h"

namespace app {
namespace {

using ::testing::ElementsAre;
using Colour = ui::CellStyle::Colour;

// Builds a reading with fixed values apart from ID, address and value. It fills eleven fields and
// carries no AES key, which is why the writing tests can check that the key column is left alone.
mbus::MeterRow meter(std::string id, std::string address, std::string value = "1.000") {
    return {.id = std::move(id),
            .address = std::move(address),
            .manufacturer = "ABC",
            .value = std::move(value),
            .unit = "m3",
            .medium = "Water",
            .time = "10:30:15",
            .date = "20.12.2026",
            .status = "00",
            .pulse = "",
            .model = "Unknown"};
}

class MeterTableTest : public TableTest {
protected:
    // Rows 1..n with IDs "r1".."rn" in column 0 and the row number in column 1.
    void numberedRows(int n) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int r = 1; r <= n; ++r) rows.emplace_back("r" + std::to_string(r), std::to_string(r));
        setRows(rows);
    }
    // Finds the marks through the background drawn in column 0, so the tests check what the user
    // sees and not the stored marks. The header is skipped.
    std::vector<int> markedRows() const {
        std::vector<int> out;
        for (int r = 1; r < grid.rowCount(); ++r)
            if (table.Grid_bmetersDrawCell(0, r).background == Colour::Highlight) out.push_back(r);
        return out;
    }

    // Builds a mouse event from a row alone. The position follows from it, so row 2 gives x = 40
    // and y = 20 * 3 = 60, and row -1 stands for a point outside the cells with column -1.
    static ui::GridMouse at(int row, bool ctrl = false, ui::MouseButton button = ui::MouseButton::Left) {
        ui::GridMouse m;
        m.button = button;
        m.modifiers.ctrl = ctrl;
        m.col = row >= 0 ? 0 : -1;
        m.row = row;
        m.x = 40;
        m.y = 20 * (row + 1);
        return m;
    }
    // Both halves are needed: marks are set on release, as the tests that send a release alone
    // show.
    void click(int row, bool ctrl = false) {
        grid.userMouseDown(at(row, ctrl));
        grid.userMouseUp(at(row, ctrl));
    }
    // Sends the full sequence of a double click: a complete click, a second press, the double
    // click event, and the release that follows it. That last release must not reduce the marks to
    // one row, as a plain release does.
    void doubleClick(int row) {
        click(row);
        grid.userMouseDown(at(row));
        grid.userDoubleClick();
        grid.userMouseUp(at(row));
    }
};

// A new table has the header and one empty data row. The extra columns are added behind the twelve
// fixed ones, whose widths stay in place: 12 + 3 = 15.
TEST_F(MeterTableTest, LayoutHasTwelveColumnsPlusTheExtraOnes) {
    EXPECT_EQ(grid.colCount(), 12);
    EXPECT_EQ(grid.rowCount(), 2);
    state.extraColumns = 3;
    table.setupColumns();
    EXPECT_EQ(grid.colCount(), 15);
    EXPECT_THAT(std::vector<int>(grid.colWidths.begin(), grid.colWidths.begin() + 12),
                ElementsAre(101, 58, 330, 59, 120, 68, 100, 113, 103, 99, 111, 142));
}

TEST_F(MeterTableTest, ClearTableLeavesHeaderAndOneEmptyRowWithoutMarks) {
    // Both ways of clearing must give the same result. The second pass fills and marks the table
    // afresh, starting from what the first left behind.
    for (bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "menu item" : "button");
        grid.setCell(0, 0, "ID ");
        numberedRows(50);
        grid.setCell(kColAesKey, 7, "00112233445566778899AABBCCDDEEFF");
        doubleClick(3);
        // The double click has marked all 50 rows, so the checks after clearing have marks to
        // lose.
        ASSERT_EQ(table.countSelectedRows(), 50);

        if (byMenu)
            form.Celartable1.userClick();
        else
            form.Butt_clear_grid.userClick();

        EXPECT_EQ(grid.rowCount(), 2);
        EXPECT_EQ(grid.cell(0, 0), "ID ");
        EXPECT_EQ(grid.rowTexts(1), std::vector<std::string>(12));
        EXPECT_EQ(table.countSelectedRows(), 0);
        EXPECT_TRUE(markedRows().empty());
        // The marks of the rows that went away do not come back with new rows.
        numberedRows(50);
        EXPECT_TRUE(markedRows().empty());
    }
}

// The grid never drops below the header and one data row, so deleting the last meter empties its
// cells, the key included, and keeps the row.
TEST_F(MeterTableTest, DeleteWithOneDataRowEmptiesItAndKeepsIt) {
    setRows({{"12345678", "5"}});
    grid.setCell(kColAesKey, 1, "00112233445566778899AABBCCDDEEFF");
    click(1);
    form.Deleteselectedrow1.userClick();
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.rowTexts(1), std::vector<std::string>(12));
}

TEST_F(MeterTableTest, DeleteKeyMovesRowsUpAndMarksStayWithPositions) {
    numberedRows(5);
    click(3);
    click(4, /*ctrl=*/true);
    ASSERT_THAT(markedRows(), ElementsAre(3, 4));
    // Leaves the current row at 3 and the only mark at 4, so the test shows that Delete goes by
    // the current row and not by the marks.
    click(3, /*ctrl=*/true);  // unmark 3 again, row 3 stays the current row
    ASSERT_EQ(state.selectedRow, 3);

    grid.userKeyDown({.code = ui::GridKey::Code::Delete});

    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_THAT(column(kColId), ElementsAre("r1", "r2", "r4", "r5"));
    // The mark of row 4 now shows on the row that came from row 5.
    EXPECT_THAT(markedRows(), ElementsAre(4));
    // Marks belong to positions: r3 is gone, r4 moved up to row 3 unmarked, and r5 took over the
    // marked position 4.
    EXPECT_EQ(grid.cell(kColId, 4), "r5");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MeterTableTest, DeleteWithOnlyTheHeaderSelectedDeletesNothing) {
    numberedRows(3);
    // Called directly, since a click would first select a row. Row 0 is the header and must not be
    // deleted.
    table.Deleteselectedrow1Click();  // selectedRow is 0 until the first selection
    EXPECT_THAT(column(kColId), ElementsAre("r1", "r2", "r3"));
}

// With row 2 current the new row becomes row 3, and the old row 3 moves to 4 with all its cells,
// which the key column shows.
TEST_F(MeterTableTest, AddRowInsertsAnEmptyRowBelowTheCurrentRow) {
    numberedRows(4);
    grid.setCell(kColAesKey, 3, "KEY3");
    click(2);
    form.Addrowintable1.userClick();
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_THAT(column(kColId), ElementsAre("r1", "r2", "", "r3", "r4"));
    EXPECT_EQ(grid.rowTexts(3), std::vector<std::string>(12));
    EXPECT_EQ(grid.cell(kColAesKey, 4), "KEY3");
}

TEST_F(MeterTableTest, AddRowBeforeAnySelectionGoesBelowTheHeader) {
    numberedRows(2);
    // The selected row is still 0, so the insert position is 0 + 1, directly under the header.
    table.Addrowintable1Click();
    EXPECT_THAT(column(kColId), ElementsAre("", "r1", "r2"));
}

TEST_F(MeterTableTest, DoubleClickMarksAllRowsThenPlainClickLeavesOne) {
    setRows({{"11111111", "1"}, {"22222222", "2"}, {"33333333", "3"}, {"", ""}});
    doubleClick(2);
    EXPECT_THAT(markedRows(), ElementsAre(1, 2, 3, 4));  // the trailing empty row too
    // The flag must be used up by the release that ends the double click. Left set, it would
    // affect the plain click below, which has to leave a single mark.
    EXPECT_FALSE(state.gridDoubleClicked);
    click(3);
    EXPECT_THAT(markedRows(), ElementsAre(3));
}

// A Ctrl release on a data row adds or removes that row's mark. Other releases first drop the
// marks and then mark the row under the mouse, if it is a data row: row 4 is marked, while the
// header and row -1 leave nothing.
TEST_F(MeterTableTest, CtrlClickTogglesOneRowAndOtherReleasesLeaveOneMark) {
    numberedRows(4);
    click(1);
    click(3, true);
    click(4, true);
    EXPECT_THAT(markedRows(), ElementsAre(1, 3, 4));
    click(3, true);
    EXPECT_THAT(markedRows(), ElementsAre(1, 4));

    // Ctrl on the header is no toggle: like any other release it clears the marks.
    grid.userMouseUp(at(0, true));
    EXPECT_TRUE(markedRows().empty());
    click(2);
    grid.userMouseUp(at(-1));  // outside the cells
    EXPECT_TRUE(markedRows().empty());
    // The release of the right button marks like the left one.
    grid.userMouseUp(at(4, false, ui::MouseButton::Right));
    EXPECT_THAT(markedRows(), ElementsAre(4));
}

// The row the keys move to is the row acted on: its mark moves with it, Space toggles it, Ctrl
// moves alone for Space to add rows, Shift marks the rows from the last one marked alone.
TEST_F(MeterTableTest, TheKeyboardMovesTheCurrentRowAndItsMarkTogether) {
    using Code = ui::GridKey::Code;
    numberedRows(6);
    // Sends press and release, so actions bound to either half would run. pageRows is the number
    // of rows PageUp and PageDown move by.
    auto press = [&](Code code, bool ctrl = false, bool shift = false, int pageRows = 1) {
        ui::GridKey key{.code = code, .pageRows = pageRows};
        key.modifiers.ctrl = ctrl;
        key.modifiers.shift = shift;
        grid.userKeyDown(key);
        grid.userKeyUp(key);
    };
    auto space = [&] { grid.userKeyDown({.code = Code::Char, .ch = ' '}); };
    click(1);
    press(Code::Down);
    press(Code::Down);
    // Two steps from row 1 lead to row 3. The mark, the meter in hand and the label must all have
    // followed.
    EXPECT_EQ(grid.row(), 3);
    EXPECT_THAT(markedRows(), ElementsAre(3));
    EXPECT_EQ(opState.currentId, "r3");
    EXPECT_EQ(form.Label_id.caption(), "ID:r3");
    EXPECT_EQ(opState.currentAddress, "3");
    EXPECT_THAT(table.nextSelectedRow(0), testing::Optional(3));

    struct Step {
        const char* what;
        std::function<void()> keys;
        int row;
        std::vector<int> marks;
    };
    // The steps run in sequence, each from the state the last one left. After the Space on row 4
    // that row is the anchor, so Shift+Up from 6 to 5 marks 4 and 5 and drops 3, and
    // Shift+Ctrl+Home then marks from 4 up to 1.
    const Step steps[] = {
        {"Space unmarks", space, 3, {}},
        {"Space marks", space, 3, {3}},
        {"Ctrl+Down moves alone", [&] { press(Code::Down, true); }, 4, {3}},
        {"Space adds", space, 4, {3, 4}},
        {"Ctrl+Down twice",
         [&] {
             press(Code::Down, true);
             press(Code::Down, true);
         },
         6,
         {3, 4}},
        {"Shift+Up marks from the anchor", [&] { press(Code::Up, false, true); }, 5, {4, 5}},
        {"Shift+Ctrl+Home", [&] { press(Code::Home, true, true); }, 1, {1, 2, 3, 4}},
        {"Right and End keep the marks",
         [&] {
             // Without Ctrl, Right and End leave the current row alone, so the marked range must
             // survive them; Ctrl+End, at the end of the list, does change the row.
             press(Code::Right);
             press(Code::End);
         },
         1,
         {1, 2, 3, 4}},
        {"PageDown", [&] { press(Code::PageDown, false, false, 3); }, 4, {4}},
        {"Up at the top stays on the first row",
         [&] {
             // Three presses lead from row 4 to row 1; the fourth must stop there and not enter
             // the header.
             for (int i = 0; i < 4; ++i) press(Code::Up);
         },
         1,
         {1}},
        {"Ctrl+End", [&] { press(Code::End, true); }, 6, {1}},
    };
    for (const auto& s : steps) {
        s.keys();
        EXPECT_EQ(grid.row(), s.row) << s.what;
        EXPECT_EQ(markedRows(), s.marks) << s.what;
    }
}

// The menu opens on the press of the right button, at the mouse position, and the form is asked to
// come to the front. A press of the left button does neither.
TEST_F(MeterTableTest, RightButtonOpensTheContextMenuAtTheMouse) {
    numberedRows(2);
    int raised = 0, repaints = 0;
    std::vector<std::pair<int, int>> popups;
    form.raiseRequested.connect([&] { ++raised; });
    form.ContextMenuMbus.popupRequested.connect([&](int x, int y) { popups.emplace_back(x, y); });
    grid.changed.connect([&] { ++repaints; });

    grid.userMouseDown(at(1));
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(popups.empty());

    // The left press may have repainted the grid already, so the count starts again for the right
    // one.
    repaints = 0;
    grid.userMouseDown(at(2, false, ui::MouseButton::Right));
    EXPECT_EQ(raised, 1);
    EXPECT_THAT(popups, ElementsAre(std::pair{40, 60}));
    EXPECT_GE(repaints, 1);
}

TEST_F(MeterTableTest, DrawingColoursHeaderMarkedAndPlainRows) {
    numberedRows(2);
    click(2);
    const ui::CellStyle header = table.Grid_bmetersDrawCell(3, 0);
    const ui::CellStyle marked = table.Grid_bmetersDrawCell(3, 2);
    const ui::CellStyle plain = table.Grid_bmetersDrawCell(3, 1);
    EXPECT_EQ(header.text, Colour::WindowText);
    EXPECT_EQ(header.background, Colour::ButtonFace);
    EXPECT_EQ(marked.text, Colour::HighlightText);
    EXPECT_EQ(marked.background, Colour::Highlight);
    EXPECT_EQ(plain.text, Colour::WindowText);
    EXPECT_EQ(plain.background, Colour::Window);
    // The grid must have the table's drawing rule installed as its style callback; the calls above
    // went to the table directly and would not notice if it were absent.
    ASSERT_TRUE(grid.cellStyle);
    EXPECT_EQ(grid.cellStyle(0, 2).background, Colour::Highlight);
}

TEST_F(MeterTableTest, AppendStopsGrowingAt128Rows) {
    // An append fills the last row and adds an empty one below. From 2 rows, 126 appends reach
    // 128; the 127th fills row 127 without adding another.
    for (int i = 1; i <= 127; ++i) table.appendMeterRow(meter("m" + std::to_string(i), std::to_string(i)));
    EXPECT_EQ(grid.rowCount(), 128);
    EXPECT_EQ(grid.cell(kColId, 126), "m126");
    EXPECT_EQ(grid.cell(kColId, 127), "m127");

    // At the limit there is no empty row left, so the last row is overwritten: m128 replaces m127
    // and row 126 is untouched.
    EXPECT_EQ(table.appendMeterRow(meter("m128", "128")), 127);
    EXPECT_EQ(grid.rowCount(), 128);
    EXPECT_EQ(grid.cell(kColId, 127), "m128");
    EXPECT_EQ(grid.cell(kColId, 126), "m126");
}

// The key and the extra column are set before the append and must come through it unchanged. The
// returned row number is the row written, not the new empty one.
TEST_F(MeterTableTest, AppendWritesElevenCellsAndLeavesKeyAndExtraColumns) {
    state.extraColumns = 1;
    table.setupColumns();
    grid.setCell(kColAesKey, 1, "KEY");
    grid.setCell(12, 1, "extra");
    int seen = -1;
    EXPECT_EQ(table.appendMeterRow(meter("12345678", "5"),
                                   [&](int row) {
                                       seen = row;
                                       EXPECT_EQ(grid.rowCount(),
                                                 2);  // the row is reported before the new empty row is added
                                   }),
              1);
    EXPECT_EQ(seen, 1);
    EXPECT_THAT(grid.rowTexts(1), ElementsAre("12345678", "5", "KEY", "ABC", "1.000", "m3", "Water",
                                              "10:30:15", "20.12.2026", "00", "", "Unknown", "extra"));
    EXPECT_EQ(grid.rowCount(), 3);
}

// The number 5 is compared as the text "5", so "05" and " 5" do not match. All matching rows are
// rewritten, the callback gets each row number, and the count is returned.
TEST_F(MeterTableTest, UpdateByAddressMatchesTheExactText) {
    setRows({{"a", "05"}, {"b", "5"}, {"c", "6"}, {"d", "5"}, {"e", " 5"}});
    std::vector<int> written;
    EXPECT_EQ(table.updateRowsByAddress(5, meter("12345678", "5"), [&](int r) { written.push_back(r); }), 2);
    EXPECT_THAT(written, ElementsAre(2, 4));
    EXPECT_THAT(column(kColId), ElementsAre("a", "12345678", "c", "12345678", "e"));
    EXPECT_THAT(column(kColAddress), ElementsAre("05", "5", "6", "5", " 5"));

    // An unknown address returns 0 and adds no row, unlike updateRowsById.
    EXPECT_EQ(table.updateRowsByAddress(9, meter("99999999", "9")), 0);
    EXPECT_EQ(grid.rowCount(), 6);
}

TEST_F(MeterTableTest, UpdateByIdRewritesMatchesOrAppends) {
    setRows({{"12345678", "1"}, {"87654321", "2"}, {"12345678", "3"}, {"", ""}});
    grid.setCell(kColAesKey, 1, "KEY");
    EXPECT_EQ(table.updateRowsById("12345678", meter("12345678", "7")), 2);
    EXPECT_THAT(column(kColAddress), ElementsAre("7", "2", "7", ""));
    EXPECT_EQ(grid.cell(kColAesKey, 1), "KEY");

    // With no match the meter goes into the trailing empty row and a new empty row follows. The
    // result 1 therefore does not tell an append from a single rewrite.
    EXPECT_EQ(table.updateRowsById("11110000", meter("11110000", "8")), 1);
    EXPECT_THAT(column(kColId), ElementsAre("12345678", "87654321", "12345678", "11110000", ""));
}

TEST_F(MeterTableTest, SelectingARowTakesItsMeterInHand) {
    struct Case {
        std::string id, address, key;
        std::string currentId, currentAddress, labelAddr, labelAes;
    };
    // An empty address becomes 256 in hand, while the label shows nothing after the colon. Texts
    // of nine characters are cut to eight in hand and on the labels, while the ID edit field takes
    // the full cell.
    const std::vector<Case> cases{
        {"12345678", "5", "00112233445566778899AABBCCDDEEFF", "12345678", "5", "Addr.:5",
         "AES: 00112233445566778899AABBCCDDEEFF"},
        {"87654321", "", "", "87654321", "256", "Addr.:", ""},
        {"123456789", "123456789", "K", "12345678", "12345678", "Addr.:12345678", "AES: K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        setRows({{"other", "1"}, {c.id, c.address}});
        grid.setCell(kColAesKey, 2, c.key);
        // Row 2 is still current from the previous case, so going to row 1 first makes the next
        // click a real change of selection that reads the new cells.
        click(1);
        click(2);
        EXPECT_EQ(state.selectedRow, 2);
        EXPECT_EQ(opState.currentId, c.currentId);
        EXPECT_EQ(opState.currentAddress, c.currentAddress);
        EXPECT_EQ(form.Label_id.caption(), "ID:" + c.currentId);
        EXPECT_EQ(form.Label_addr.caption(), c.labelAddr);
        EXPECT_EQ(form.Label_selectedAES.caption(), c.labelAes);
        EXPECT_EQ(form.Edit_IDtovik.text(), c.id);
        EXPECT_EQ(form.Edit_aesKey.text(), c.key);
    }

    // The header row changes only the selected row.
    grid.selectCell(0, 0);
    EXPECT_EQ(state.selectedRow, 0);
    // This is still the ID cut from 123456789 in the last case; selecting the header took nothing
    // in hand.
    EXPECT_EQ(opState.currentId, "12345678");
}

TEST_F(MeterTableTest, SelectMeterRowShowsTheMeterAndMovesToItsLastRow) {
    setRows({{"a", "5"}, {"b", "7"}, {"c", "5"}, {"d", "8"}});
    click(4);
    opState.currentId = "12345678";
    opState.currentAddress = "5";
    // Rows 1 and 3 both have address 5, and the search ends on the last match.
    table.selectMeterRow();
    EXPECT_EQ(grid.row(), 3);
    // Moving the current row raised the selection, which took the row's own cells in hand.
    EXPECT_EQ(opState.currentId, "c");
    EXPECT_EQ(form.Label_addr.caption(), "Addr.:5");

    // This ID sets the address to 256, so the 7 given here must not lead to row 2, which has that
    // address.
    opState.currentId = "FFFFFFFF";
    opState.currentAddress = "7";
    table.selectMeterRow();
    EXPECT_EQ(opState.currentAddress, "256");
    EXPECT_EQ(form.Label_id.caption(), "ID:FFFFFFFF");
    EXPECT_EQ(form.Label_addr.caption(), "Addr.:");
    EXPECT_EQ(grid.row(), 3);  // no row has the address 256: the current row stays

    // An empty address also becomes 256, whatever the ID.
    opState.currentId = "x";
    opState.currentAddress = "";
    table.selectMeterRow();
    EXPECT_EQ(opState.currentAddress, "256");
}

// nextSelectedRow looks strictly below the row it is given, so starting at 0 and passing each
// result back visits rows 2, 4 and 5 and then gives nullopt.
TEST_F(MeterTableTest, MarkedRowsAreCountedAndWalkedInOrder) {
    numberedRows(5);
    click(2);
    click(4, true);
    click(5, true);
    EXPECT_EQ(table.countSelectedRows(), 3);
    EXPECT_EQ(table.nextSelectedRow(0), 2);
    EXPECT_EQ(table.nextSelectedRow(2), 4);
    EXPECT_EQ(table.nextSelectedRow(4), 5);
    EXPECT_EQ(table.nextSelectedRow(5), std::nullopt);
    // A mark on a position past the last row is not a selected meter.
    grid.setRowCount(5);
    // Five rows with the header leave data rows 1 to 4. The mark on position 5 is no longer
    // counted, which leaves 2 and 4.
    EXPECT_EQ(table.countSelectedRows(), 2);
    EXPECT_EQ(table.nextSelectedRow(4), std::nullopt);
}

TEST_F(MeterTableTest, MenuItemsButtonsAndShortcutsReachTheirOperations) {
    std::vector<std::string> calls;
    // The name is captured by value because the callback outlives this call, and the list by
    // reference so that all hooks write to the same one.
    auto record = [&](std::string name) { return [&calls, name] { calls.push_back(name); }; };
    table.hooks = {.readSelected = record("readSelected"),
                   .readAll = record("readAll"),
                   .exportTable = record("export"),
                   .importTable = record("import"),
                   .addIdsInTovik = record("addIds"),
                   .deleteIdsInTovik = record("deleteIds"),
                   .sendTableToTovik = record("sendTable"),
                   .setAesKey = record("setAes"),
                   .enterAesKey = record("enterAes"),
                   .readAesKey = record("readAes"),
                   .compareWithTovik = record("compare")};

    std::vector<std::string> captions;
    for (ui::Control* c : form.ContextMenuMbus.children()) captions.push_back(c->caption());
    EXPECT_THAT(captions,
                ElementsAre("Read selected", "Read all meters", "Full read", "Clear table", "Save/Export",
                            "Import file", "Delete selected row", "Add row in table", "Add IDs in Tovik",
                            "Delete IDs in Tovik", "Set AES key", "Enter AES-128 key", "Read AES key",
                            "Compare with Tovik"));

    // Holds the controls that end in a hook. Menu items and buttons for the same operation must
    // call the same hook, and call it once.
    const std::vector<std::pair<ui::Control*, std::string>> clicks{
        {&form.Readselected1, "readSelected"},
        {&form.Readallmeters1, "readAll"},
        {&form.SaveExport1, "export"},
        {&form.Importfile1, "import"},
        {&form.AddIDinTovik1, "addIds"},
        {&form.DeleteIDinTovik1, "deleteIds"},
        {&form.SetAESkey1, "setAes"},
        {&form.EnterAES128key1, "enterAes"},
        {&form.ReadAESkey1, "readAes"},
        {&form.CompareTovik1, "compare"},
        {&form.Butt_readonce, "readSelected"},
        {&form.Butt_readall, "readAll"},
        {&form.Butt_save_data, "export"},
        {&form.Butt_load_data, "import"},
        {&form.Open1, "import"},
        {&form.Save1, "export"},
    };
    for (const auto& [control, expected] : clicks) {
        SCOPED_TRACE(control->name());
        calls.clear();
        // The list holds base pointers, so the kind is found at run time. The pointer cast gives
        // null for a button; the reference cast would throw for a control that is neither.
        if (auto* item = dynamic_cast<ui::MenuItem*>(control))
            item->click();
        else
            dynamic_cast<ui::Button&>(*control).click();
        EXPECT_THAT(calls, ElementsAre(expected));
    }

    using Code = ui::GridKey::Code;
    struct Key {
        ui::GridKey key;
        bool release;
        std::vector<std::string> expected;
    };
    // Letters act on press and need Ctrl, so a plain A does nothing. F1 to F3 act on release, and
    // the last entry shows that the press of F1 alone starts nothing.
    const std::vector<Key> keys{
        {{.code = Code::Char, .ch = 'A', .modifiers = {.ctrl = true}}, false, {"setAes"}},
        {{.code = Code::Char, .ch = 'S', .modifiers = {.ctrl = true}}, false, {"export"}},
        {{.code = Code::Char, .ch = 'L', .modifiers = {.ctrl = true}}, false, {"import"}},
        {{.code = Code::Char, .ch = 'F', .modifiers = {.ctrl = true}}, false, {"sendTable"}},
        {{.code = Code::Char, .ch = 'A'}, false, {}},
        {{.code = Code::F1}, true, {"readSelected"}},
        {{.code = Code::F2}, true, {"addIds"}},
        {{.code = Code::F3}, true, {"deleteIds"}},
        {{.code = Code::F1}, false, {}},  // the F keys act on release
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string(1, k.key.ch) + (k.release ? " up" : " down"));
        calls.clear();
        if (k.release)
            grid.userKeyUp(k.key);
        else
            grid.userKeyDown(k.key);
        EXPECT_EQ(calls, k.expected);
    }
}

TEST_F(MeterTableTest, FullReadSetsItsModeBeforeReadSelected) {
    bool modeSeen = false;
    // Records the mode at the moment the hook runs, since checking it afterwards would not show
    // that it was set first.
    table.hooks.readSelected = [&] { modeSeen = opState.fullReadMode; };
    form.Fullread1.userClick();
    EXPECT_TRUE(modeSeen);
    EXPECT_TRUE(opState.fullReadMode);

    // Without a reading operation nothing starts, so the mode must not stay behind.
    table.hooks.readSelected = nullptr;
    // The first half left the mode on, so it is cleared here; otherwise the last check would see
    // the old value.
    opState.fullReadMode = false;
    form.Fullread1.userClick();
    EXPECT_FALSE(opState.fullReadMode);
}

TEST_F(MeterTableTest, EditKeyFiltersTurnRejectedKeysIntoEscape) {
    struct Case {
        ui::Edit* edit;
        std::string expected;
    };
    const std::vector<Case> cases{
        {&form.Edit_address_min, "12"}, {&form.Edit_address_max, "12"},   {&form.Edit_timeout, "12"},
        {&form.Edit_id, "12F"},         {&form.Edit_new_id, "12"},        {&form.Edit_new_address, "12"},
        {&form.Edit_valuePulses, "12"}, {&form.Edit_auto_primary, "12F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit->name());
        c.edit->setText("");
        // In a digit field 1, 2 and 9 get through and the backspace removes the 9, leaving 12. The
        // two fields that expect 12F also take the capital F, but not the small a or f.
        c.edit->type("1a2F.f- 9\b");
        EXPECT_EQ(c.edit->text(), c.expected);
        // A refused key is reported twice: keyPress returns false, and the key passed by reference
        // is changed to Escape.
        char key = 'x';
        EXPECT_FALSE(c.edit->keyPress(key));
        EXPECT_EQ(key, ui::kEscape);
        // These control keys must pass unchanged; a filter that let through digits alone would
        // break deleting and confirming.
        for (char accepted : {ui::kBackspace, ui::kLineFeed, ui::kReturn}) {
            char k = accepted;
            EXPECT_TRUE(c.edit->keyPress(k));
            EXPECT_EQ(k, accepted);
        }
    }
    // The baud rate combo box filters typed text in the same way: the x is dropped and the digits
    // around it join up.
    form.Combo_set_baud.setText("");
    form.Combo_set_baud.type("96x00");
    EXPECT_EQ(form.Combo_set_baud.text(), "9600");
}

}  // namespace
}  // namespace app
