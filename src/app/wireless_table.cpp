/*
 * Manages the wireless meter table shown in Grid_rvn, with row 0 as the header and one meter in
 * each row below it. Three things go together: the cells, the tick marks in
 * state_.wirelessRowSelected, which are indexed by grid row, and selectedRow_, the row whose
 * address and ID the labels show. Code that moves, adds or removes rows has to keep all three in
 * step, or a mark or label ends up on the wrong meter. Mouse, key, menu and button events enter
 * through the handlers wired in the constructor, and import rebuilds the table by clearing it
 * first.
 */
#include "app/wireless_table.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "app/meter_csv_handlers.h"
#include "common/text.h"
#include "operations/meter_csv.h"
#include "rvnq/wireless_file.h"

namespace app {

namespace {

using rvnq::kWAddress, rvnq::kWId;

constexpr const char* kSaveErrorCaption = "Error saving file";
constexpr const char* kCannotOpen = "File cannot be written or open!\nContact administrator.";
constexpr const char* kNoRights = "File cannot be written, no rights!\nContact administrator.";
constexpr const char* kWrongFile = "You chose wrong file for import!\nContact administrator!";
constexpr const char* kTooMany = "You are trying to import too many data!!!\nCorrect csv file and try again!";

constexpr int kRowHeight = 18;  // the designed row height, when the view gives none

bool digit(char key) {
    return key >= '0' && key <= '9';
}

}  // namespace

WirelessTable::WirelessTable(forms::MainForm& form, MainWindowState& state, const forms::SettingsForm& settings,
                             platform::Dialogs& dialogs, common::EventLog& log)
    : form_(form), state_(state), settings_(settings), dialogs_(dialogs), log_(log) {
    auto& f = form_;
    auto& g = f.Grid_rvn;
    // These handlers hold this, so the object must stay at its address for as long as the form can
    // raise events.
    g.onSelectCell = [this](int col, int row, bool& canSelect) { Grid_rvnSelectCell(col, row, canSelect); };
    g.onMouseDown = [this](const ui::GridMouse& m) { Grid_rvnMouseDown(m); };
    g.onMouseUp = [this](const ui::GridMouse& m) { Grid_rvnMouseUp(m); };
    g.onKeyPress = [this](char& key) { Grid_rvnKeyPress(key); };
    g.cellStyle = [this](int col, int row) { return Grid_rvnDrawCell(col, row); };

    f.SelectAll1.onClick = [this] { SelectAll1Click(); };
    f.DeselectAll1.onClick = [this] { DeselectAll1Click(); };
    f.Addrow1.onClick = [this] { Addrow1Click(); };
    f.DeleteRow1.onClick = [this] { DeleteRow1Click(); };
    f.ClearTable1.onClick = [this] { ClearTable1Click(); };
    f.Export1.onClick = [this] { exportRvnTable(); };
    f.Import1.onClick = [this] { importRvnTable(); };
    f.DecodeTelegram1.onClick = [this] {
        // Tested at each click, so the hook may be set after construction or left empty.
        if (hooks.decodeTelegram) hooks.decodeTelegram();
    };
    f.BitBtn23.onClick = [this] { SelectAll1Click(); };
    f.BitBtn24.onClick = [this] { DeselectAll1Click(); };
    f.BitBtn25.onClick = [this] { ClearTable1Click(); };
    f.BitBtn27.onClick = [this] { exportRvnTable(); };
    f.BitBtn28.onClick = [this] { importRvnTable(); };
}

// ---- rows

std::string WirelessTable::cell(int col, int row) const {
    // A row outside the data reads as empty text, which lets showSelected ask for selectedRow_
    // without checking it.
    return isDataRow(row) ? grid().cell(col, row) : std::string();
}

void WirelessTable::setCell(int col, int row, const std::string& text) {
    if (isDataRow(row)) form_.Grid_rvn.setCell(col, row, text);
}

bool WirelessTable::marked(int row) const {
    // The upper limit is checked separately because the row is used as an index into the marks,
    // whatever the grid's size.
    return isDataRow(row) && row <= kMaxMeterRows && state_.wirelessRowSelected[static_cast<std::size_t>(row)];
}

void WirelessTable::markRow(int row) {
    if (!isDataRow(row) || row > kMaxMeterRows) return;
    state_.wirelessRowSelected[static_cast<std::size_t>(row)] = true;
    form_.Grid_rvn.repaint();
}

void WirelessTable::unmarkRow(int row) {
    // Unlike markRow, this does not ask whether the row is in the grid, so a stale mark beyond the
    // last row can be cleared as well.
    if (row < 1 || row > kMaxMeterRows) return;
    state_.wirelessRowSelected[static_cast<std::size_t>(row)] = false;
    form_.Grid_rvn.repaint();
}

void WirelessTable::selectRow(int row) {
    if (!isDataRow(row)) return;
    bool canSelect = true;
    // The handler is called directly to update selectedRow_ and the labels; setRow then moves the
    // grid's own cursor. The canSelect value is only there to fit the signature.
    Grid_rvnSelectCell(grid().col(), row, canSelect);
    form_.Grid_rvn.setRow(row);
}

bool WirelessTable::addRow() {
    auto& g = form_.Grid_rvn;
    // The row count includes the header, so a count of kMaxMeterRows still has room for one more
    // meter and kMaxMeterRows + 1 is full.
    if (g.rowCount() > kMaxMeterRows) return false;
    g.setRowCount(g.rowCount() + 1);
    // The new row's index may still carry a mark, which would otherwise tick an empty row.
    unmarkRow(g.rowCount() - 1);
    return true;
}

// ---- grid events

void WirelessTable::Grid_rvnSelectCell(int, int row, bool&) {
    // A click on the header keeps the earlier selection.
    if (row < 1) return;
    selectedRow_ = row;
    showSelected();
}

void WirelessTable::showSelected() {
    const std::string address = cell(kWAddress, selectedRow_);
    // The number only decides whether the address is readable; the label shows the cell's text
    // unchanged. RvnqPage passes the caption of Label45 to the operations as addressLabel(), so
    // its wording is more than display.
    const auto number = common::parseInt(address);
    if (!number) {
        form_.Label45.setCaption("Address unknown");
        return;
    }
    form_.Label45.setCaption("Address " + address);
    form_.Label46.setCaption("ID: " + cell(kWId, selectedRow_));
}

void WirelessTable::Grid_rvnMouseDown(const ui::GridMouse& mouse) {
    // Kept for every button, so that Grid_rvnMouseUp can tell whether press and release were in
    // the same cell.
    down_ = mouse;
    if (mouse.button != ui::MouseButton::Right) return;
    form_.Grid_rvn.repaint();
    form_.bringToFront();
    form_.ContextMenuRVN.popup(mouse.x, mouse.y);
}

void WirelessTable::Grid_rvnMouseUp(const ui::GridMouse& mouse) {
    if (mouse.button != ui::MouseButton::Left) return;
    if (mouse.col != down_.col || mouse.row != down_.row || mouse.col != 0 || !isDataRow(mouse.row)) return;
    // With the fallback height of 18, a release counts from cellX 1 to 14 and cellY 0 to 17.
    const int h = mouse.cellHeight > 0 ? mouse.cellHeight : kRowHeight;
    // The box spans the cell's height and h - 3 pixels from its left edge.
    if (mouse.cellX <= 0 || mouse.cellX >= h - 3 || mouse.cellY < 0 || mouse.cellY >= h) return;
    if (marked(mouse.row))
        unmarkRow(mouse.row);
    else
        markRow(mouse.row);
}

ui::CellStyle WirelessTable::Grid_rvnDrawCell(int col, int row) const {
    using Colour = ui::CellStyle::Colour;
    if (row < grid().fixedRows()) return {Colour::WindowText, Colour::ButtonFace};
    // Column 0 is settled before the cursor test, so its box and mark stay visible when the cursor
    // is on it. The highlight follows the grid's cursor, not selectedRow_.
    if (col == 0) {
        return {Colour::WindowText, Colour::Window,
                marked(row) ? ui::CellStyle::Mark::CrossedBox : ui::CellStyle::Mark::Box};
    }
    if (row == grid().row() && col == grid().col()) return {Colour::HighlightText, Colour::Highlight};
    return {Colour::WindowText, Colour::Window};
}

// The current column decides which keys pass: ID and address take digits, backspace, line feed and
// return, while version, device and note take digits and backspace. Other columns accept
// everything. A refused key is turned into escape, not into 0.
void WirelessTable::Grid_rvnKeyPress(char& key) {
    const int col = grid().col();
    const bool editKey = key == ui::kBackspace || key == ui::kLineFeed || key == ui::kReturn;
    bool accepted = true;
    if (col == rvnq::kWId || col == rvnq::kWAddress) {
        accepted = digit(key) || editKey;
    } else if (col == rvnq::kWVersion || col == rvnq::kWDevice || col == rvnq::kWNote) {
        // Backspace too, so a wrong digit can be taken back.
        accepted = digit(key) || key == ui::kBackspace;
    }
    if (!accepted) key = ui::kEscape;
}

// ---- menu

void WirelessTable::SelectAll1Click() {
    for (int r = 1; r < grid().rowCount(); ++r) markRow(r);
}

void WirelessTable::DeselectAll1Click() {
    // Clears the whole array, including marks of rows the grid no longer has.
    state_.wirelessRowSelected.fill(false);
    form_.Grid_rvn.repaint();
}

void WirelessTable::Addrow1Click() {
    addRow();
}

void WirelessTable::DeleteRow1Click() {
    try {
        auto& g = form_.Grid_rvn;
        // The row deleted is the selected one; the tick marks play no part in the choice.
        const int selected = selectedRow_;
        if (!isDataRow(selected)) return;
        // A count of 2 means the header and a single meter. That row is emptied instead of
        // removed, so the table keeps one data row, as it does after clearing or importing.
        if (g.rowCount() == 2) {
            g.clearRow(1);
            unmarkRow(1);
            return;
        }
        // Rows below move up, and their marks with them: a mark left in place would fall on the
        // next meter.
        auto& marks = state_.wirelessRowSelected;
        // Going upwards copies each row before it is overwritten. With meters in rows 1 to 4,
        // deleting row 2 moves row 3 to 2 and row 4 to 3; row 4 is then cleared and the count
        // drops from 5 to 4.
        for (int r = selected; r < g.rowCount() - 1; ++r) {
            for (int c = 0; c < g.colCount(); ++c) g.setCell(c, r, g.cell(c, r + 1));
            if (r + 1 <= kMaxMeterRows) marks[static_cast<std::size_t>(r)] = marks[static_cast<std::size_t>(r + 1)];
        }
        const int last = g.rowCount() - 1;
        g.clearRow(last);
        unmarkRow(last);
        g.setRowCount(last);
        // The selection keeps its index and so falls on the meter that moved up. When the last row
        // was deleted it goes to the new last one: from 4 to 3 in a grid left with 4 rows. The
        // labels are refreshed because that index now holds another meter.
        if (selectedRow_ >= g.rowCount()) selectedRow_ = g.rowCount() - 1;
        showSelected();
        g.repaint();
    } catch (const std::exception& e) {
        log_.append(std::string("Exception deleting row - ") + e.what());
    }
}

void WirelessTable::ClearTable1Click() {
    auto& g = form_.Grid_rvn;
    state_.wirelessRowSelected.fill(false);
    for (int r = 1; r < g.rowCount(); ++r) g.clearRow(r);
    g.setRowCount(2);
    // 0 is the header's index and stands for no selected meter.
    selectedRow_ = 0;
    g.repaint();
}

// ---- file

void WirelessTable::messageBox(const std::string& text, const std::string& caption, platform::Icon icon) {
    dialogs_.messageBox({.owner = form_.name(), .text = text, .caption = caption, .icon = icon});
}

std::vector<std::string> WirelessTable::exportLines() const {
    // The separator is taken from the settings form as it stands at this moment, and import does
    // the same, so a file reads back properly only with the separator it was written with. Every
    // data row is exported, marked or not.
    const auto sep = ops::csv::separators(settings_.Edit_export_separator.text(), "");
    std::vector<std::string> lines;
    for (int r = 1; r < grid().rowCount(); ++r) {
        rvnq::WirelessRow row;
        for (int c = 0; c < rvnq::kWirelessColumns; ++c) row[static_cast<std::size_t>(c)] = grid().cell(c, r);
        lines.push_back(rvnq::file::exportLine(row, sep.field));
    }
    return lines;
}

void WirelessTable::exportRvnTable() {
    std::optional<std::string> path;
    try {
        path = dialogs_.saveFile({.owner = form_.name(),
                                  .folder = state_.dataFolder,
                                  .fileName = "rvn_data.csv",
                                  .filter = "CSV files|*.csv|TXT files|*.txt",
                                  .defaultExt = "csv"});
    } catch (const std::exception&) {
        messageBox(kCannotOpen, kSaveErrorCaption, platform::Icon::Error);
        return;
    }
    // Cancelling the dialog ends the export without a message; only a failing dialog or a failed
    // write is reported.
    if (!path || path->empty()) return;
    if (!writePrivateTextFile(*path, exportLines())) messageBox(kNoRights, kSaveErrorCaption, platform::Icon::Error);
}

void WirelessTable::importRvnTable() {
    const auto path =
        dialogs_.openFile({.owner = form_.name(), .folder = state_.dataFolder, .filter = "CSV|*.csv|TXT|*.txt"});
    if (!path || path->empty()) return;
    // Read first: a file that cannot be read leaves the table as it was.
    const auto text = readTextFile(*path);
    if (!text) {
        messageBox(kWrongFile, "File Error", platform::Icon::Warning);
        return;
    }
    const auto sep = ops::csv::separators(settings_.Edit_export_separator.text(), "");
    const auto read = rvnq::file::parse(*text, sep.field);
    // Clearing also drops the old marks and selection, which would otherwise fall on imported
    // meters that have nothing to do with them.
    ClearTable1Click();
    auto& g = form_.Grid_rvn;
    // One row is added for the header: 3 meters give a count of 4, and a file with none gives 2,
    // leaving a blank row.
    g.setRowCount(std::max<int>(2, static_cast<int>(read.rows.size()) + 1));
    for (std::size_t k = 0; k < read.rows.size(); ++k)
        for (int c = 0; c < rvnq::kWirelessColumns; ++c)
            g.setCell(c, static_cast<int>(k) + 1, read.rows[k][static_cast<std::size_t>(c)]);
    g.repaint();
    // By now the parsed rows are already in the table, so this message does not bring the former
    // contents back.
    if (read.tooManyFields) {
        messageBox(kTooMany, "", platform::Icon::None);
        return;
    }
    if (read.linesLeftOut > 0)
        log_.append("The wireless table is full: only the first " + std::to_string(read.rows.size()) +
                    " lines were imported, " + std::to_string(read.linesLeftOut) + " more lines were left out");
}

}  // namespace app
