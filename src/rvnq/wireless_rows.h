#pragma once
// The wireless table Grid_rvn as the RVN-Q operations see it: ten text columns, a mark per data
// row and the row the user selected last. The window's grid implements it.
#include <array>
#include <string>

namespace rvnq {

enum WirelessColumn : int {
    kWId = 0,
    kWAddress,
    kWManufacturer,
    kWVersion,
    kWDevice,
    kWMedium,
    kWNote,
    kWAuxId,
    kWTelegram,
    kWTime,
};
inline constexpr int kWirelessColumns = 10;
// Data rows the table holds at most (row 0 is the headings).
inline constexpr int kMaxWirelessRows = 128;

using WirelessRow = std::array<std::string, kWirelessColumns>;

class WirelessRows {
public:
    virtual ~WirelessRows() = default;
    // Rows of the grid, the headings included.
    virtual int rowCount() const = 0;
    // The text of a cell; empty outside the data rows.
    virtual std::string cell(int col, int row) const = 0;
    virtual void setCell(int col, int row, const std::string& text) = 0;
    virtual bool marked(int row) const = 0;
    // The row the user selected last; 0 until the user selects one.
    virtual int selectedRow() const = 0;
    // Makes a data row the selected one, as the user's selection does (the key group's labels follow).
    virtual void selectRow(int row) = 0;
    // Adds an empty, unmarked row at the end; false when the table is full.
    virtual bool addRow() = 0;
    // "Clear Table": no marks, no texts, one empty data row.
    virtual void clear() = 0;

    int dataRows() const { return rowCount() - 1; }
};

}  // namespace rvnq
