/*
 * Serves cells from blocks of rows fetched on demand and keeps the most recently used ones. cell
 * finds the block, and block either returns a kept one or asks the source. blocks_ and used_ must
 * hold the same keys, so they change together.
 */
#include "ui/data_grid.h"

#include <algorithm>

namespace ui {

namespace {
const std::string kEmpty;
}

DataGrid::DataGrid(Control* parent, std::string name, std::vector<std::string> headings)
    : Control(parent, std::move(name)), headings_(std::move(headings)) {
    colWidths.assign(headings_.size(), 64);
}

void DataGrid::setHeadings(std::vector<std::string> headings) {
    if (headings == headings_) return;
    headings_ = std::move(headings);
    // Existing columns keep their widths; added ones start at 64.
    colWidths.resize(headings_.size(), 64);
    notify();
}

void DataGrid::setSource(RowSource* source) {
    source_ = source;
    reload();
}

void DataGrid::reload() {
    blocks_.clear();
    used_.clear();
    rowCount_ = 0;
    guard([this] {
        if (source_) rowCount_ = std::max<std::int64_t>(0, source_->rowCount());
    });
    rowsReset();
    // When the rows became fewer, the last one is selected, or -1 if none are left, and onSelect
    // runs.
    if (row_ >= rowCount_) setRow(rowCount_ - 1);
}

const std::vector<std::vector<std::string>>& DataGrid::block(std::int64_t first) {
    if (auto kept = blocks_.find(first); kept != blocks_.end()) {
        used_.remove(first);
        used_.push_front(first);
        return kept->second;
    }
    std::vector<std::vector<std::string>> rows;
    // A source that fails gives an empty block, kept like any other so it is not asked again
    // for every cell; the failure is one line of the form's error sink.
    guard([&] {
        if (source_) rows = source_->rows(first, kBlockRows);
    });
    // Dropping a block ends the references into it, which is why a cell's text lasts only until
    // the next call.
    if (used_.size() >= kKeptBlocks) {
        blocks_.erase(used_.back());
        used_.pop_back();
    }
    used_.push_front(first);
    return blocks_.emplace(first, std::move(rows)).first->second;
}

const std::string& DataGrid::cell(std::int64_t row, int col) {
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount()) return kEmpty;
    // Row 450 lies in the block starting at 400, at index 50.
    const auto& rows = block(row - row % kBlockRows);
    const auto at = static_cast<std::size_t>(row % kBlockRows);
    if (at >= rows.size() || static_cast<std::size_t>(col) >= rows[at].size()) return kEmpty;
    return rows[at][static_cast<std::size_t>(col)];
}

std::vector<std::int64_t> DataGrid::keptBlocks() const {
    std::vector<std::int64_t> firsts;
    for (const auto& [first, rows] : blocks_) firsts.push_back(first);
    return firsts;
}

void DataGrid::setRow(std::int64_t row) {
    // With no rows both limits are -1, so any request ends as no selection.
    row = std::clamp<std::int64_t>(row, -1, rowCount_ - 1);
    if (row == row_) return;
    row_ = row;
    rowMoved();
    guard(onSelect);
}

void DataGrid::userSelect(std::int64_t row) {
    if (usable()) setRow(row);
}

}  // namespace ui
