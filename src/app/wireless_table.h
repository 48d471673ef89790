#pragma once
// The wireless table Grid_rvn on the RVN-Q page: its columns, marks (a box with a cross, drawn
// in column 0), mouse and keys, context menu, and its CSV file.
#include <functional>
#include <string>
#include <vector>

#include "app/main_window_state.h"
#include "common/event_log.h"
#include "forms/main_form.h"
#include "forms/settings_form.h"
#include "platform/dialogs.h"
#include "rvnq/wireless_rows.h"

namespace app {

// The menu item whose operation lives elsewhere; an empty hook does nothing.
struct WirelessTableHooks {
    std::function<void()> decodeTelegram;  // DecodeTelegram1Click
};

class WirelessTable : public rvnq::WirelessRows {
public:
    WirelessTable(forms::MainForm& form, MainWindowState& state, const forms::SettingsForm& settings,
                  platform::Dialogs& dialogs, common::EventLog& log);
    WirelessTable(const WirelessTable&) = delete;
    WirelessTable& operator=(const WirelessTable&) = delete;

    WirelessTableHooks hooks;

    ui::StringGrid& grid() { return form_.Grid_rvn; }
    const ui::StringGrid& grid() const { return form_.Grid_rvn; }

    // ---- the rows, for the operations
    int rowCount() const override { return grid().rowCount(); }
    std::string cell(int col, int row) const override;
    void setCell(int col, int row, const std::string& text) override;
    bool marked(int row) const override;
    int selectedRow() const override { return selectedRow_; }
    void selectRow(int row) override;
    bool addRow() override;
    void clear() override { ClearTable1Click(); }

    // ---- handlers
    void Grid_rvnSelectCell(int col, int row, bool& canSelect);
    void Grid_rvnMouseDown(const ui::GridMouse& mouse);
    void Grid_rvnMouseUp(const ui::GridMouse& mouse);
    ui::CellStyle Grid_rvnDrawCell(int col, int row) const;
    void Grid_rvnKeyPress(char& key);
    void markRow(int row);
    void unmarkRow(int row);

    void SelectAll1Click();
    void DeselectAll1Click();
    void Addrow1Click();
    void DeleteRow1Click();
    void ClearTable1Click();
    void exportRvnTable();  // Export1Click
    void importRvnTable();  // Import1Click

    // The lines the export writes.
    std::vector<std::string> exportLines() const;

private:
    bool isDataRow(int row) const { return row >= 1 && row < grid().rowCount(); }
    void showSelected();
    void messageBox(const std::string& text, const std::string& caption, platform::Icon icon);

    forms::MainForm& form_;
    MainWindowState& state_;
    const forms::SettingsForm& settings_;
    platform::Dialogs& dialogs_;
    common::EventLog& log_;
    int selectedRow_ = 0;  // none until the user selects one
    ui::GridMouse down_;
};

}  // namespace app
