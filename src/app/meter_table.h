#pragma once
// The meter table Grid_bmeters: its layout, row operations, marks and selection, drawing,
// context menu and shortcuts, and the key filters of the edit boxes on its page.
#include <functional>
#include <optional>
#include <string>

#include "app/main_window_state.h"
#include "common/event_log.h"
#include "forms/main_form.h"
#include "mbus/reply.h"
#include "operations/meter_rows.h"
#include "operations/operation_state.h"

namespace app {

using ops::kColAddress, ops::kColAesKey, ops::kColDate, ops::kColId, ops::kColManufacturer, ops::kColMedium,
    ops::kColModel, ops::kColPulse, ops::kColStatus, ops::kColTime, ops::kColUnit, ops::kColValue;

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
    std::function<void()> compareWithTovik;  // "Compare with Tovik"
    std::function<bool()> busy;              // a bus operation runs: no new one starts
};

class MeterTable : public ops::MeterRows {
public:
    MeterTable(forms::MainForm& form, MainWindowState& state, ops::OperationState& ops, common::EventLog& log);
    MeterTable(const MeterTable&) = delete;
    MeterTable& operator=(const MeterTable&) = delete;

    MeterTableHooks hooks;

    ui::StringGrid& grid() { return form_.Grid_bmeters; }
    const ui::StringGrid& grid() const { return form_.Grid_bmeters; }

    // 12 fixed columns plus `extraColumns`, with the fixed columns' widths.
    void setupColumns();

    // ---- the rows, for the operations
    int rowCount() const override { return grid().rowCount(); }
    std::string cell(int col, int row) const override;
    int countSelectedRows() const override;
    std::optional<int> nextSelectedRow(int row) const override;
    int selectedRow() const override { return state_.selectedRow; }
    int appendMeterRow(const mbus::MeterRow& values, const RowWritten& written = {}) override;
    int updateRowsByAddress(int address, const mbus::MeterRow& values, const RowWritten& written = {}) override;
    int updateRowsById(const std::string& id, const mbus::MeterRow& values,
                       const RowWritten& written = {}) override;
    // Shows `currentId`/`currentAddress` in the labels and moves the current row to the last
    // row of that address.
    void selectMeterRow() override;
    void takeInHand(int row) override;
    void clear() override { Butt_clear_gridClick(); }
    void setCell(int col, int row, const std::string& text) override;

    // ---- handlers
    void Grid_bmetersSelectCell(int col, int row, bool& canSelect);
    void Grid_bmetersMouseDown(const ui::GridMouse& mouse);
    void Grid_bmetersMouseUp(const ui::GridMouse& mouse);
    void Grid_bmetersDblClick();
    ui::CellStyle Grid_bmetersDrawCell(int col, int row) const;
    void Grid_bmetersKeyDown(const ui::GridKey& key);
    // The current row moved by a key: its mark goes with it (Shift: the rows from the anchor;
    // Ctrl: the marks stay, for Space to add to).
    void Grid_bmetersKeyMoved(const ui::GridKey& key);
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
    MainWindowState& state_;
    ops::OperationState& ops_;
    common::EventLog& log_;
    int markAnchor_ = 1;  // where a Shift+key range of marks starts: the row marked alone last
};

}  // namespace app
