/*
 * Keeps the meter table as a vector of rows: row 0 is the heading and the last row is an empty one
 * waiting for the next meter, so searches begin at row 1. Appending fills that last row and puts a
 * new empty one behind it, while the two update methods rewrite the rows whose address or ID text
 * matches. takeInHand copies a row's ID and address into the shared operation state;
 * selectMeterRow goes the other way, from the address in that state to a row.
 */
#include "tools/cli/memory_rows.h"

#include <algorithm>

namespace cli {

namespace {

constexpr std::size_t kMaxKeyText = 8;  // currentId and currentAddress hold at most 8 characters

}  // namespace

// The column count is raised to at least kColModel + 1 so that the fixed column indexes stay
// inside a row. clear() builds its rows from columns_, so it has to run after that.
MemoryRows::MemoryRows(ops::OperationState& state, int columns)
    : state_(state), columns_(std::max(columns, static_cast<int>(ops::kColModel) + 1)) {
    clear();
}

std::string MemoryRows::cell(int col, int row) const {
    if (!isDataRow(row) || col < 0 || col >= columns_) return {};
    return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
}

int MemoryRows::countSelectedRows() const {
    return static_cast<int>(
        std::count_if(rows_.begin() + 1, rows_.end(), [](const Row& r) { return r.marked; }));
}

// Starting from 0 and passing each result back in walks all marked rows in table order; the
// heading is skipped even for a negative start.
std::optional<int> MemoryRows::nextSelectedRow(int row) const {
    for (int r = std::max(row + 1, 1); r < rowCount(); ++r)
        if (rows_[static_cast<std::size_t>(r)].marked) return r;
    return std::nullopt;
}

void MemoryRows::writeRow(int row, const mbus::MeterRow& v) {
    ops::putMeterCells(rows_[static_cast<std::size_t>(row)].cells, v);
}

int MemoryRows::appendMeterRow(const mbus::MeterRow& values, const RowWritten& written) {
    const int row = rowCount() - 1;
    writeRow(row, values);
    if (written) written(row);
    // Past kMaxMeterRows rows the trailing row is overwritten by every further meter, as in the window.
    if (rowCount() < ops::kMaxMeterRows) rows_.push_back(emptyRow());
    return row;
}

int MemoryRows::updateRowsByAddress(int address, const mbus::MeterRow& values, const RowWritten& written) {
    const std::string text = std::to_string(address);
    int count = 0;
    for (int r = 1; r < rowCount(); ++r) {
        // The comparison is on text: address 5 matches a cell "5" but not "05".
        if (cell(ops::kColAddress, r) != text) continue;
        writeRow(r, values);
        ++count;
        if (written) written(r);
    }
    return count;
}

int MemoryRows::updateRowsById(const std::string& id, const mbus::MeterRow& values,
                               const RowWritten& written) {
    int count = 0;
    for (int r = 1; r < rowCount(); ++r) {
        if (cell(ops::kColId, r) != id) continue;
        writeRow(r, values);
        ++count;
        if (written) written(r);
    }
    if (count == 0) {
        appendMeterRow(values, written);
        count = 1;
    }
    return count;
}

void MemoryRows::selectMeterRow() {
    if (state_.currentAddress.empty()) state_.currentAddress = ops::kNoAddress;
    // The wildcard ID stands for no particular meter, so it has no address either.
    if (state_.currentId == "FFFFFFFF") state_.currentAddress = ops::kNoAddress;
    // Going upwards from the bottom means that of several rows with the same address the last one
    // wins. Without a match current_ stays as it was.
    for (int r = rowCount() - 1; r >= 1; --r)
        if (cell(ops::kColAddress, r) == state_.currentAddress) {
            current_ = r;
            return;
        }
}

void MemoryRows::takeInHand(int row) {
    current_ = row;
    selected_ = row;
    if (isDataRow(row)) {
        state_.currentId = cell(ops::kColId, row).substr(0, kMaxKeyText);
        state_.currentAddress = cell(ops::kColAddress, row).substr(0, kMaxKeyText);
        if (state_.currentAddress.empty()) state_.currentAddress = ops::kNoAddress;
    }
    selectMeterRow();
}

void MemoryRows::clear() {
    rows_.assign(2, emptyRow());
    selected_ = current_ = 0;
}

void MemoryRows::setCell(int col, int row, const std::string& text) {
    if (row < 1 || row >= rowCount() || col < 0) return;
    auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    if (static_cast<std::size_t>(col) >= cells.size()) cells.resize(static_cast<std::size_t>(col) + 1);
    cells[static_cast<std::size_t>(col)] = text;
}

void MemoryRows::holdAddress(int address) {
    clear();
    rows_[1].cells[ops::kColAddress] = std::to_string(address);
    rows_[1].marked = true;
    // Row 1 was the empty trailing row until now, so a new one is needed for a later append.
    rows_.push_back(emptyRow());
    takeInHand(1);
}

}  // namespace cli
