#pragma once
// The meter table as the operations see it: its rows and cells, the marked rows, the meter in
// hand, and the four ways a decoded meter is written into it. The window's grid implements it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mbus/reply.h"

namespace ops {

// Column indexes of the fixed columns.
enum MeterColumn : int {
    kColId = 0,
    kColAddress,
    kColAesKey,
    kColManufacturer,
    kColValue,
    kColUnit,
    kColMedium,
    kColTime,
    kColDate,
    kColStatus,
    kColPulse,
    kColModel,
};

// The eleven cells a decoded meter writes, each into its column of `cells` (which holds at least
// kColModel + 1 of them); the key column is left as it is.
inline void putMeterCells(std::vector<std::string>& cells, const mbus::MeterRow& v) {
    cells[kColId] = v.id;
    cells[kColAddress] = v.address;
    cells[kColManufacturer] = v.manufacturer;
    cells[kColValue] = v.value;
    cells[kColUnit] = v.unit;
    cells[kColMedium] = v.medium;
    cells[kColTime] = v.time;
    cells[kColDate] = v.date;
    cells[kColStatus] = v.status;
    cells[kColPulse] = v.pulse;
    cells[kColModel] = v.model;
}

class MeterRows {
public:
    // Runs after a row was written (with its row number) and before anything else happens.
    using RowWritten = std::function<void(int row)>;

    virtual ~MeterRows() = default;

    // Rows of the grid, the headings included.
    virtual int rowCount() const = 0;
    // The text of a cell; empty outside the data rows.
    virtual std::string cell(int col, int row) const = 0;
    virtual int countSelectedRows() const = 0;
    // The first marked data row after `row`, or none.
    virtual std::optional<int> nextSelectedRow(int row) const = 0;
    // The row clicked last (0: none).
    virtual int selectedRow() const = 0;

    // Writes the meter into the last row; then adds an empty row while the table has fewer
    // than kMaxMeterRows rows. Returns the row written.
    virtual int appendMeterRow(const mbus::MeterRow& values, const RowWritten& written = {}) = 0;
    // Rewrites every data row whose Addr. cell is exactly the decimal text of `address`; adds
    // nothing when none matches. Returns how many rows were written.
    virtual int updateRowsByAddress(int address, const mbus::MeterRow& values, const RowWritten& written = {}) = 0;
    // Rewrites every data row whose ID cell is `id`; appends the meter when none matches.
    virtual int updateRowsById(const std::string& id, const mbus::MeterRow& values,
                               const RowWritten& written = {}) = 0;
    // Shows the meter in hand and moves the current row to the last row of its address.
    virtual void selectMeterRow() = 0;
    // Makes a row the current one and its meter the one in hand, as a click on it does.
    virtual void takeInHand(int row) = 0;
    // Empties the table ("Clear table").
    virtual void clear() = 0;
    // Writes one cell of a data row; other rows are left alone.
    virtual void setCell(int col, int row, const std::string& text) = 0;
};

}  // namespace ops
