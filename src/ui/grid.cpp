/*
 * Stores the cells' text and moves the current cell, with handlers able to refuse or change what
 * the user does. Storage grows only as far as non-empty text is written, and reads beyond it give
 * an empty string. The user methods and type() check usable() first; moves then go through
 * selectCell(), where onSelectCell can refuse them, and text goes through setCell(), which raises
 * cellChanged.
 */
#include "ui/grid.h"

#include <algorithm>

namespace ui {

namespace {
// cell() returns a reference, so cells without stored text need an object that outlives the call.
const std::string kEmpty;
}

// The current row starts at the first data row, or at the last row when all are fixed: with one
// fixed row, 5 rows start at row 1 and 1 row starts at row 0.
StringGrid::StringGrid(Control* parent, std::string name, int colCount, int rowCount, int fixedRows)
    : Control(parent, std::move(name)), colCount_(colCount), rowCount_(rowCount), fixedRows_(fixedRows),
      row_(std::min(fixedRows, rowCount - 1)) {
    colWidths.assign(colCount_, 64);
}

void StringGrid::setColCount(int count) {
    count = std::max(count, 1);
    if (count == colCount_) return;
    colCount_ = count;
    colWidths.resize(colCount_, 64);
    // Only longer rows are cut; shorter ones can stay short because cell() reads the missing part
    // as empty.
    for (auto& r : cells_)
        if (static_cast<int>(r.size()) > colCount_) r.resize(colCount_);
    // The column is clamped directly, so onSelectCell does not run for this move.
    col_ = std::min(col_, colCount_ - 1);
    notify();
}

void StringGrid::setRowCount(int count) {
    // Keeps at least one data row: with one fixed row, a count of 0 becomes 2.
    count = std::max(count, fixedRows_ + 1);
    if (count == rowCount_) return;
    rowCount_ = count;
    if (static_cast<int>(cells_.size()) > rowCount_) cells_.resize(rowCount_);
    if (row_ >= rowCount_) setRow(rowCount_ - 1);
    notify();
}

const std::string& StringGrid::cell(int col, int row) const {
    if (row < 0 || row >= static_cast<int>(cells_.size()) || col < 0 || col >= colCount_) return kEmpty;
    const auto& r = cells_[row];
    return col < static_cast<int>(r.size()) ? r[col] : kEmpty;
}

void StringGrid::setCell(int col, int row, std::string text) {
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_) return;
    if (row >= static_cast<int>(cells_.size())) {
        // The cell already reads as empty, so nothing is allocated and no change is raised.
        if (text.empty()) return;
        cells_.resize(row + 1);
    }
    auto& r = cells_[row];
    if (col >= static_cast<int>(r.size())) {
        if (text.empty()) return;
        r.resize(col + 1);
    }
    if (r[col] == text) return;
    r[col] = std::move(text);
    // Raised after the text is stored, so a slot that calls cell() reads the new text.
    cellChanged(col, row);
}

void StringGrid::clearRow(int row) {
    for (int c = 0; c < colCount_; ++c) setCell(c, row, {});
}

std::vector<std::string> StringGrid::rowTexts(int row) const {
    std::vector<std::string> out;
    for (int c = 0; c < colCount_; ++c) out.push_back(cell(c, row));
    return out;
}

void StringGrid::setColWidth(int col, int width) {
    if (col < 0 || col >= colCount_) return;
    colWidths[col] = width;
    notify();
}

void StringGrid::setRow(int row) { selectCell(col_, row); }

void StringGrid::selectCell(int col, int row) {
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_) return;
    if (row == row_ && col == col_) return;
    // Stays true without a handler, which allows the move. While the handler runs, row() and col()
    // still give the cell being left.
    bool canSelect = true;
    guard([&] {
        if (onSelectCell) onSelectCell(col, row, canSelect);
    });
    if (!canSelect) return;
    row_ = row;
    col_ = col;
    // Makes the next typed key replace the new cell's text instead of adding to it.
    editing_ = false;
    notify();
}

bool StringGrid::keyPress(char& key) {
    guard([&] {
        if (onKeyPress) onKeyPress(key);
    });
    return key != '\0' && key != '\x1b';
}

void StringGrid::type(char key) {
    if (!usable() || !editable || row_ < fixedRows_) return;
    if (!keyPress(key)) return;
    if (key == '\r' || key == '\n') {
        editing_ = false;
        return;
    }
    // In a newly selected cell holding "12", typing 7 gives "7" and then 8 gives "78".
    std::string text = editing_ ? cell(col_, row_) : std::string();
    if (key == '\b') {
        // Backspace works on the stored text even before editing has begun, so "12" becomes "1"
        // and later keys add to that.
        text = cell(col_, row_);
        if (!text.empty()) text.pop_back();
    } else if (static_cast<unsigned char>(key) >= 0x20) {
        // The unsigned comparison lets bytes from 0x80 up through, also where char is signed.
        text += key;
    } else {
        return;
    }
    editing_ = true;
    setCell(col_, row_, std::move(text));
}

void StringGrid::userSetCell(int col, int row, std::string text) {
    if (!usable() || !editable || row < fixedRows_) return;
    setCell(col, row, std::move(text));
}

void StringGrid::userMouseDown(const GridMouse& mouse) {
    if (!usable()) return;
    // The move comes first, so onMouseDown sees the new current cell. A press on a fixed row or
    // outside the cells moves nothing but still reaches the handler.
    if (mouse.row >= fixedRows_ && mouse.col >= 0) selectCell(mouse.col, mouse.row);
    guard([&] {
        if (onMouseDown) onMouseDown(mouse);
    });
}

void StringGrid::userMouseUp(const GridMouse& mouse) {
    if (!usable()) return;
    guard([&] {
        if (onMouseUp) onMouseUp(mouse);
    });
}

void StringGrid::userDoubleClick() {
    if (usable()) guard(onDblClick);
}

void StringGrid::userKeyDown(const GridKey& key) {
    if (!usable()) return;
    guard([&] {
        if (onKeyDown) onKeyDown(key);
    });
    // Checked again because onKeyDown may have made the grid unusable.
    if (!key.moves() || !usable()) return;
    using Code = GridKey::Code;
    int row = row_, col = col_;
    const int first = fixedRows_, last = rowCount_ - 1, page = std::max(1, key.pageRows);
    switch (key.code) {
        case Code::Up:
            row -= 1;
            break;
        case Code::Down:
            row += 1;
            break;
        case Code::PageUp:
            row -= page;
            break;
        case Code::PageDown:
            row += page;
            break;
        case Code::Left:
            col -= 1;
            break;
        case Code::Right:
            col += 1;
            break;
        case Code::Home:
            if (key.modifiers.ctrl) row = first;
            col = 0;
            break;
        case Code::End:
            if (key.modifiers.ctrl) row = last;
            col = colCount_ - 1;
            break;
        default:
            break;
    }
    // With 10 rows, one of them fixed, PageUp by 5 from row 3 gives -2, clamped to row 1. The
    // inner max keeps the bounds in order when there is no data row; selectCell() then refuses the
    // row as out of range.
    selectCell(std::clamp(col, 0, colCount_ - 1), std::clamp(row, first, std::max(first, last)));
    // Runs even when onSelectCell refused the move, so a handler should read row() rather than
    // assume a change.
    guard([&] {
        if (onKeyMoved) onKeyMoved(key);
    });
}

void StringGrid::userKeyUp(const GridKey& key) {
    if (!usable()) return;
    guard([&] {
        if (onKeyUp) onKeyUp(key);
    });
}

}  // namespace ui
