/*
 * Keeps the meter grid, its row marks and the meter in hand in step, and turns clicks, keys and
 * menu items into actions on them. Selecting a row copies its ID and address into the shared
 * operation state and its key into an edit box. Marks live in the window state by row position,
 * apart from the cells, and callers walk them with nextSelectedRow. Row 0 is the heading, and
 * appendMeterRow fills the last row before adding a fresh one, so clearing and deleting leave at
 * least one data row. Actions owned elsewhere run through hooks.
 */
#include "app/meter_table.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

namespace app {

namespace {

using ops::kNoAddress;
constexpr std::size_t kMaxKeyText = 8;  // currentId and currentAddress hold at most 8 characters

// The edit boxes of the page take digits (and, for IDs, the wildcard F) and the editing keys;
// any other key becomes Escape, which inserts nothing.
ui::KeyPressHandler digitFilter(bool wildcardF) {
    // The flag is captured by value because the handler outlives this call. The key comes by
    // reference so that a refused character can be replaced in place: with wildcardF false, '7'
    // passes and 'F' turns into Escape.
    return [wildcardF](char& key) {
        const bool accepted = (key >= '0' && key <= '9') || key == ui::kBackspace || key == ui::kLineFeed ||
                              key == ui::kReturn || (wildcardF && key == 'F');
        if (!accepted) key = ui::kEscape;
    };
}

// A key's hex digits (upper case, or either case where the text is upper-cased later) and the
// editing keys.
ui::KeyPressHandler keyFilter(bool lowerCase) {
    return [lowerCase](char& key) {
        const bool accepted = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') ||
                              (lowerCase && key >= 'a' && key <= 'f') || key == ui::kBackspace ||
                              key == ui::kLineFeed || key == ui::kReturn;
        if (!accepted) key = ui::kEscape;
    };
}

// Text of up to eight characters comes back whole and empty text stays empty; "123456789" becomes
// "12345678".
std::string cut(const std::string& text) {
    return text.substr(0, kMaxKeyText);
}

}  // namespace

MeterTable::MeterTable(forms::MainForm& form, MainWindowState& state, ops::OperationState& ops,
                       common::EventLog& log)
    : form_(form), state_(state), ops_(ops), log_(log) {
    auto& f = form_;
    setupColumns();

    auto& g = f.Grid_bmeters;
    // The handlers hold `this`, so the table must stay at its address for as long as the form can
    // raise these events.
    g.onSelectCell = [this](int col, int row, bool& canSelect) {
        Grid_bmetersSelectCell(col, row, canSelect);
    };
    g.onMouseDown = [this](const ui::GridMouse& m) { Grid_bmetersMouseDown(m); };
    g.onMouseUp = [this](const ui::GridMouse& m) { Grid_bmetersMouseUp(m); };
    g.onDblClick = [this] { Grid_bmetersDblClick(); };
    g.onKeyDown = [this](const ui::GridKey& k) { Grid_bmetersKeyDown(k); };
    g.onKeyMoved = [this](const ui::GridKey& k) { Grid_bmetersKeyMoved(k); };
    g.onKeyUp = [this](const ui::GridKey& k) { Grid_bmetersKeyUp(k); };
    g.cellStyle = [this](int col, int row) { return Grid_bmetersDrawCell(col, row); };

    // The hooks are looked up at click time, so their owners may fill them in later.
    auto hook = [this](std::function<void()> MeterTableHooks::*member) {
        return [this, member] { run(hooks.*member); };
    };
    // Menu items and buttons for the same action share one hook, so its owner sets it once for
    // both.
    f.Readselected1.onClick = hook(&MeterTableHooks::readSelected);
    f.Readallmeters1.onClick = hook(&MeterTableHooks::readAll);
    f.Fullread1.onClick = [this] { Fullread1Click(); };
    f.Celartable1.onClick = [this] { Butt_clear_gridClick(); };
    f.SaveExport1.onClick = hook(&MeterTableHooks::exportTable);
    f.Importfile1.onClick = hook(&MeterTableHooks::importTable);
    f.Deleteselectedrow1.onClick = [this] { Deleteselectedrow1Click(); };
    f.Addrowintable1.onClick = [this] { Addrowintable1Click(); };
    f.AddIDinTovik1.onClick = hook(&MeterTableHooks::addIdsInTovik);
    f.DeleteIDinTovik1.onClick = hook(&MeterTableHooks::deleteIdsInTovik);
    f.SetAESkey1.onClick = hook(&MeterTableHooks::setAesKey);
    f.EnterAES128key1.onClick = hook(&MeterTableHooks::enterAesKey);
    f.ReadAESkey1.onClick = hook(&MeterTableHooks::readAesKey);
    f.CompareTovik1.onClick = hook(&MeterTableHooks::compareWithTovik);

    f.Butt_clear_grid.onClick = [this] { Butt_clear_gridClick(); };
    f.Butt_readonce.onClick = hook(&MeterTableHooks::readSelected);
    f.Butt_readall.onClick = hook(&MeterTableHooks::readAll);
    f.Butt_save_data.onClick = hook(&MeterTableHooks::exportTable);
    f.Butt_load_data.onClick = hook(&MeterTableHooks::importTable);
    f.Open1.onClick = hook(&MeterTableHooks::importTable);
    f.Save1.onClick = hook(&MeterTableHooks::exportTable);

    for (ui::Edit* e : {&f.Edit_address_min, &f.Edit_address_max, &f.Edit_timeout, &f.Edit_new_id,
                        &f.Edit_new_address, &f.Edit_valuePulses})
        e->onKeyPress = digitFilter(false);
    f.Combo_set_baud.onKeyPress = digitFilter(false);
    f.Edit_id.onKeyPress = digitFilter(true);
    f.Edit_auto_primary.onKeyPress = digitFilter(true);
    for (ui::Edit* e : {&f.Edit_tovikID, &f.Edit_rvnAddress, &f.Edit_IDtovik}) e->onKeyPress = digitFilter(false);
    f.Edit_filterID.onKeyPress = digitFilter(true);
    // A lower-case hex letter is refused in this box, not converted to upper case.
    f.Edit_aesKey.onKeyPress = keyFilter(false);
}

void MeterTable::setupColumns() {
    auto& g = grid();
    // The count is set before the widths, which go by column index. The extra columns lie after
    // the fixed ones and are given no width here.
    g.setColCount(forms::MainForm::kMeterColumns + state_.extraColumns);
    for (int c = 0; c < forms::MainForm::kMeterColumns; ++c) g.setColWidth(c, forms::MainForm::kMeterColumnWidths[c]);
}

void MeterTable::run(const std::function<void()>& hook) {
    // Calling an empty std::function would throw std::bad_function_call, so an unset hook is
    // passed over.
    if (hook) hook();
}

// With a row count of 4 the data rows are 1 to 3. The heading, a negative row and a row past the
// end all fail, which lets callers pass a stored row number that may be out of date.
bool MeterTable::isDataRow(int row) const {
    return row >= 1 && row < grid().rowCount();
}

// ---- row operations

std::string MeterTable::cell(int col, int row) const {
    // A row outside the data reads as empty text, and setCell ignores a write to one, so callers
    // need not check the row first. The column is passed on unchecked.
    if (!isDataRow(row)) return {};
    return grid().cell(col, row);
}

void MeterTable::setCell(int col, int row, const std::string& text) {
    if (isDataRow(row)) grid().setCell(col, row, text);
}

void MeterTable::takeInHand(int row) {
    bool canSelect = true;
    grid().setRow(row);
    // The select handler loads the ID, address and key of this row into the shared state;
    // selectMeterRow then works from that state, so the order matters. If several rows share the
    // address, the grid's current row ends on the last of them.
    Grid_bmetersSelectCell(kColId, row, canSelect);
    selectMeterRow();
}

int MeterTable::countSelectedRows() const {
    int count = 0;
    // Only positions inside the grid are counted; a mark left beyond the last row does not add to
    // the result.
    for (int r = 1; r < grid().rowCount(); ++r)
        if (state_.marked(r)) ++count;
    return count;
}

std::optional<int> MeterTable::nextSelectedRow(int row) const {
    // The search starts after the given row, so passing 0 begins a walk and passing each result
    // continues it. With rows 2 and 5 marked, 0 gives 2, 2 gives 5 and 5 gives nothing.
    for (int r = std::max(row + 1, 1); r < grid().rowCount(); ++r)
        if (state_.marked(r)) return r;
    return std::nullopt;
}

void MeterTable::writeRow(int row, const mbus::MeterRow& v) {
    // The AES key column and the extra columns are not written, so a key already entered for a
    // meter survives each new reading.
    auto& g = grid();
    g.setCell(kColId, row, v.id);
    g.setCell(kColAddress, row, v.address);
    g.setCell(kColManufacturer, row, v.manufacturer);
    g.setCell(kColValue, row, v.value);
    g.setCell(kColUnit, row, v.unit);
    g.setCell(kColMedium, row, v.medium);
    g.setCell(kColTime, row, v.time);
    g.setCell(kColDate, row, v.date);
    g.setCell(kColStatus, row, v.status);
    g.setCell(kColPulse, row, v.pulse);
    g.setCell(kColModel, row, v.model);
}

int MeterTable::appendMeterRow(const mbus::MeterRow& values, const RowWritten& written) {
    auto& g = grid();
    const int row = g.rowCount() - 1;
    writeRow(row, values);
    // The callback runs before the grid grows, while the row just written is still the last one.
    // It can fill further columns of that row by its number.
    if (written) written(row);
    // Past kMaxMeterRows rows the trailing row is overwritten by every further meter.
    if (g.rowCount() < forms::MainForm::kMaxMeterRows) g.setRowCount(g.rowCount() + 1);
    return row;
}

int MeterTable::updateRowsByAddress(int address, const mbus::MeterRow& values, const RowWritten& written) {
    // Addresses are compared as decimal text: 5 matches a cell holding "5" but not "005". Each
    // matching row is updated, and with no match the result is 0 and no row is added.
    const std::string text = std::to_string(address);
    int count = 0;
    for (int r = 1; r < grid().rowCount(); ++r) {
        if (grid().cell(kColAddress, r) != text) continue;
        writeRow(r, values);
        ++count;
        if (written) written(r);
    }
    return count;
}

int MeterTable::updateRowsById(const std::string& id, const mbus::MeterRow& values,
                               const RowWritten& written) {
    int count = 0;
    for (int r = 1; r < grid().rowCount(); ++r) {
        if (grid().cell(kColId, r) != id) continue;
        writeRow(r, values);
        ++count;
        if (written) written(r);
    }
    // Unlike the update by address, an unknown ID gets a new row, so the result is at least 1. The
    // callback then runs from appendMeterRow.
    if (count == 0) {
        appendMeterRow(values, written);
        count = 1;
    }
    return count;
}

void MeterTable::showAddress() {
    form_.Label_addr.setCaption(ops_.currentAddress == kNoAddress ? "Addr.:"
                                                                    : "Addr.:" + ops_.currentAddress);
}

void MeterTable::selectMeterRow() {
    // An empty address is replaced by the marker first, so the label and the search below deal
    // with one form of "no address".
    if (ops_.currentAddress.empty()) ops_.currentAddress = kNoAddress;
    form_.Label_id.setCaption("ID:" + ops_.currentId);
    // The wildcard ID stands for no particular meter, so it has no address either.
    if (ops_.currentId == "FFFFFFFF") ops_.currentAddress = kNoAddress;
    showAddress();
    auto& g = grid();
    // The search runs from the bottom up and stops at the first match, which is the last row with
    // that address. Without a match the current row stays where it is.
    for (int r = g.rowCount() - 1; r >= 1; --r) {
        if (g.cell(kColAddress, r) == ops_.currentAddress) {
            g.setRow(r);
            return;
        }
    }
}

// ---- grid events

void MeterTable::Grid_bmetersSelectCell(int, int row, bool&) {
    // The row is recorded even when it is the heading, and Addrowintable1Click relies on that to
    // insert at the top. The meter in hand then stays as it was.
    state_.selectedRow = row;
    if (row < 1) return;
    const auto& g = grid();
    const std::string& id = g.cell(kColId, row);
    const std::string& key = g.cell(kColAesKey, row);
    // The shared state gets the shortened texts, while the edit boxes below get the full cell
    // texts.
    ops_.currentId = cut(id);
    ops_.currentAddress = cut(g.cell(kColAddress, row));
    form_.Label_selectedAES.setCaption(key.empty() ? std::string() : "AES: " + key);
    if (ops_.currentAddress.empty()) ops_.currentAddress = kNoAddress;
    form_.Label_id.setCaption("ID:" + ops_.currentId);
    form_.Edit_IDtovik.setText(id);
    form_.Edit_aesKey.setText(key);
    showAddress();
}

void MeterTable::Grid_bmetersMouseUp(const ui::GridMouse& mouse) {
    auto& g = grid();
    // The double click only sets a flag; the button release that follows it marks all data rows
    // here and resets the flag. Marking them in the double-click handler would be undone by this
    // release, which would leave one row marked.
    if (state_.gridDoubleClicked) {
        for (int r = 1; r < g.rowCount(); ++r) state_.setMarked(r, true);
        state_.gridDoubleClicked = false;
    } else if (mouse.modifiers.ctrl && isDataRow(mouse.row)) {
        // The anchor moves even when the click removes a mark, so a later Shift range starts from
        // this row. Ctrl with a click outside the data rows falls to the last branch and clears
        // the marks.
        state_.setMarked(mouse.row, !state_.marked(mouse.row));
        markAnchor_ = mouse.row;
    } else {
        // Any other release, whatever the button, makes the row under the mouse the only mark.
        state_.clearMarks();
        if (isDataRow(mouse.row)) {
            state_.setMarked(mouse.row, true);
            markAnchor_ = mouse.row;
        }
    }
    g.repaint();
}

void MeterTable::Grid_bmetersMouseDown(const ui::GridMouse& mouse) {
    if (mouse.button != ui::MouseButton::Right) return;
    grid().repaint();
    form_.bringToFront();
    form_.ContextMenuMbus.popup(mouse.x, mouse.y);
}

void MeterTable::Grid_bmetersDblClick() {
    state_.gridDoubleClicked = true;
}

ui::CellStyle MeterTable::Grid_bmetersDrawCell(int, int row) const {
    using Colour = ui::CellStyle::Colour;
    // Fixed rows are tested first, so a mark cannot change the look of the heading.
    if (row < grid().fixedRows()) return {Colour::WindowText, Colour::ButtonFace};
    if (state_.marked(row)) return {Colour::HighlightText, Colour::Highlight};
    return {Colour::WindowText, Colour::Window};
}

void MeterTable::Grid_bmetersKeyDown(const ui::GridKey& key) {
    using Code = ui::GridKey::Code;
    if (key.code == Code::Delete) {
        Deleteselectedrow1Click();
        return;
    }
    // Space is tested before the Ctrl letters, so Ctrl with Space toggles too. That allows moving
    // with Ctrl, which keeps the marks, and then adding a row to them.
    if (key.code == Code::Char && key.ch == ' ') {
        // Space marks or unmarks the current row, as Ctrl with a click does.
        const int row = grid().row();
        if (!isDataRow(row)) return;
        state_.setMarked(row, !state_.marked(row));
        markAnchor_ = row;
        grid().repaint();
        return;
    }
    if (key.code != Code::Char || !key.modifiers.ctrl) return;
    // The letters are matched in upper case only. Ctrl+A sets the AES key; it does not mark all
    // rows.
    switch (key.ch) {
        case 'A':
            run(hooks.setAesKey);
            break;
        case 'S':
            run(hooks.exportTable);
            break;
        case 'L':
            run(hooks.importTable);
            break;
        case 'F':
            run(hooks.sendTableToTovik);
            break;
        default:
            break;
    }
}

void MeterTable::Grid_bmetersKeyMoved(const ui::GridKey& key) {
    // Left, Right, Home and End only scroll the columns: the marks stay.
    if (!key.movesRow() || (key.modifiers.ctrl && !key.modifiers.shift)) return;
    const int row = grid().row();
    if (!isDataRow(row)) return;
    state_.clearMarks();
    if (key.modifiers.shift) {
        // The table may have shrunk since the anchor was set, so it is brought back into the data
        // rows. The check above ensures that at least row 1 exists, which std::clamp needs for
        // valid bounds. With the anchor at 3, moving to row 6 marks 3 to 6, and moving on to row 2
        // marks 2 and 3.
        const int anchor = std::clamp(markAnchor_, 1, grid().rowCount() - 1);
        for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r) state_.setMarked(r, true);
    } else {
        state_.setMarked(row, true);
        markAnchor_ = row;
    }
    grid().repaint();
}

void MeterTable::Grid_bmetersKeyUp(const ui::GridKey& key) {
    switch (key.code) {
        case ui::GridKey::Code::F1:
            Fullread1Click();
            break;
        case ui::GridKey::Code::F2:
            run(hooks.addIdsInTovik);
            break;
        case ui::GridKey::Code::F3:
            run(hooks.deleteIdsInTovik);
            break;
        default:
            break;
    }
}

// ---- menu and button actions

void MeterTable::Fullread1Click() {
    // A running read must not start writing into the report.
    if (hooks.busy && hooks.busy()) return;
    // The mode is set before the hook runs, because the read started there has to find it already
    // on.
    ops_.fullReadMode = true;
    if (hooks.readSelected) {
        hooks.readSelected();
    } else {
        // Nothing was started, so the next ordinary read must not land in the report.
        ops_.fullReadMode = false;
    }
}

void MeterTable::Butt_clear_gridClick() {
    auto& g = grid();
    for (int r = 1; r < g.rowCount(); ++r) {
        state_.setMarked(r, false);
        g.clearRow(r);
    }
    // Marks left on positions beyond the old last row would come back with new rows.
    state_.clearMarks();
    // The heading and one blank row remain, the row that the next appended meter is written to.
    g.setRowCount(2);
    g.repaint();
}

void MeterTable::copyRow(int from, int to) {
    auto& g = grid();
    // The count includes the extra columns, so the key and any added values move with their meter.
    for (int c = 0; c < g.colCount(); ++c) g.setCell(c, to, g.cell(c, from));
}

void MeterTable::Deleteselectedrow1Click() {
    try {
        auto& g = grid();
        // The only data row is blanked instead of removed, whichever row is selected, so
        // appendMeterRow still has a row to write to.
        if (g.rowCount() == 2) {
            g.clearRow(1);
            return;
        }
        // This acts on the row last selected, not on the marked rows.
        const int selected = state_.selectedRow;
        if (!isDataRow(selected)) return;
        // Rows below move up; the marks stay with their positions.
        for (int r = selected; r < g.rowCount(); ++r) copyRow(r + 1, r);
        g.setRowCount(g.rowCount() - 1);
        g.repaint();
    } catch (const std::exception& e) {
        log_.append(std::string("Exception deleting row - ") + e.what());
    }
}

void MeterTable::Addrowintable1Click() {
    try {
        auto& g = grid();
        g.setRowCount(g.rowCount() + 1);
        // The new row goes under the selected one; with the heading or nothing selected it becomes
        // row 1.
        const int below = std::max(state_.selectedRow, 0) + 1;
        // Copying from the bottom up moves each row before it is overwritten. With data in rows 1
        // to 3 and row 1 selected, the grid grows to five rows, 3 goes to 4, 2 goes to 3, and row
        // 2 is cleared.
        for (int r = g.rowCount() - 1; r > below; --r) copyRow(r - 1, r);
        g.clearRow(below);
        g.repaint();
    } catch (const std::exception& e) {
        log_.append(std::string("Exception addin row - ") + e.what());
    }
}

}  // namespace app
