#pragma once
// The meter table Grid_bmeters: its layout, row operations, marks and selection, drawing,
// context menu and shortcuts, and the key filters of the edit boxes on its page.
#include <functional>
#include <optional>
#include <string>

#include "common/event_log.h"
#include "forms/main_form.h"
#include "forms/main_state.h"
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

// The operations behind the table's menu items and shortcuts that live elsewhere; each owner
// fills its own hook. An empty hook does nothing.
struct MeterTableHooks {
    std::function<void()> readSelected;      // Butt_readonceClick
    std::function<void()> readAll;           // Butt_readallClick
    std::function<void()> exportTable;       // Butt_save_dataClick
    std::function<void()> importTable;       // Butt_load_dataClick
    std::function<void()> addIdsInTovik;     // AddIDinTovik1Click
    std::function<void()> deleteIdsInTovik;  // DeleteIDinTovik1Click
    std::function<void()> sendTableToTovik;  // BitBtn54Click, "Send table with meters in Tovik"
    std::function<void()> setAesKey;         // SetAESkey1Click
    std::function<void()> enterAesKey;       // EnterAES128key1Click
    std::function<void()> readAesKey;        // ReadAESkey1Click
    std::function<bool()> busy;              // a bus operation runs: no new one starts
};

class MeterTable {
public:
    // Runs after a row was written (with its row number) and before anything else happens.
    using RowWritten = std::function<void(int row)>;

    MeterTable(forms::MainForm& form, forms::MainState& state, common::EventLog& log);
    MeterTable(const MeterTable&) = delete;
    MeterTable& operator=(const MeterTable&) = delete;

    MeterTableHooks hooks;

    ui::StringGrid& grid() { return form_.Grid_bmeters; }
    const ui::StringGrid& grid() const { return form_.Grid_bmeters; }

    // 12 fixed columns plus `extraColumns`, with the fixed columns' widths.
    void setupColumns();

    // ---- row operations for the other operations
    int countSelectedRows() const;
    // The first marked data row after `row`, or none.
    std::optional<int> nextSelectedRow(int row) const;
    // Writes the meter into the last row; then adds an empty row while the table has fewer
    // than kMaxMeterRows rows. Returns the row written.
    int appendMeterRow(const mbus::MeterRow& values, const RowWritten& written = {});
    // Rewrites every data row whose Addr. cell is exactly the decimal text of `address`; adds
    // nothing when none matches. Returns how many rows were written.
    int updateRowsByAddress(int address, const mbus::MeterRow& values, const RowWritten& written = {});
    // Rewrites every data row whose ID cell is `id`; appends the meter when none matches.
    int updateRowsById(const std::string& id, const mbus::MeterRow& values, const RowWritten& written = {});
    // Shows `currentId`/`currentAddress` in the labels and moves the current row to the last
    // row of that address.
    void selectMeterRow();

    // ---- handlers
    void Grid_bmetersSelectCell(int col, int row, bool& canSelect);
    void Grid_bmetersMouseDown(const ui::GridMouse& mouse);
    void Grid_bmetersMouseUp(const ui::GridMouse& mouse);
    void Grid_bmetersDblClick();
    ui::CellStyle Grid_bmetersDrawCell(int col, int row) const;
    void Grid_bmetersKeyDown(const ui::GridKey& key);
    void Grid_bmetersKeyUp(const ui::GridKey& key);

    void Butt_clear_gridClick();
    void Deleteselectedrow1Click();
    void Addrowintable1Click();
    void Fullread1Click();

private:
    bool isDataRow(int row) const;
    void writeRow(int row, const mbus::MeterRow& values);
    void copyRow(int from, int to);
    void showAddress();
    static void run(const std::function<void()>& hook);

    forms::MainForm& form_;
    forms::MainState& state_;
    common::EventLog& log_;
};

}  // namespace ops
