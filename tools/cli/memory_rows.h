#pragma once
// The meter table of the command line: rows in memory, written as the window's grid writes them
// (a scan appends, a search matches by ID, a read by address), with its marks and the meter in
// hand. Nothing is shown; what a command finds is printed as it is decoded.
#include <string>
#include <vector>

#include "operations/meter_rows.h"
#include "operations/operation_state.h"

namespace cli {

class MemoryRows : public ops::MeterRows {
public:
    MemoryRows(ops::OperationState& state, int columns);

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    std::string cell(int col, int row) const override;
    int countSelectedRows() const override;
    std::optional<int> nextSelectedRow(int row) const override;
    int selectedRow() const override { return selected_; }

    int appendMeterRow(const mbus::MeterRow& values, const RowWritten& written = {}) override;
    int updateRowsByAddress(int address, const mbus::MeterRow& values,
                            const RowWritten& written = {}) override;
    int updateRowsById(const std::string& id, const mbus::MeterRow& values,
                       const RowWritten& written = {}) override;
    void selectMeterRow() override;
    void takeInHand(int row) override;
    void clear() override;
    void setCell(int col, int row, const std::string& text) override;

    // The meter at a primary address as the one marked row, as a user would type it into an
    // empty table and click it.
    void holdAddress(int address);

private:
    struct Row {
        std::vector<std::string> cells;
        bool marked = false;
    };
    bool isDataRow(int row) const { return row >= 1 && row < rowCount(); }
    void writeRow(int row, const mbus::MeterRow& values);
    Row emptyRow() const { return {std::vector<std::string>(static_cast<std::size_t>(columns_)), false}; }

    ops::OperationState& state_;
    int columns_;
    std::vector<Row> rows_;  // row 0 holds the headings, the last row is the empty one
    int selected_ = 0;
    int current_ = 0;
};

}  // namespace cli
