#pragma once
// The main window's own run-time state: the language, folders and columns it was started with,
// the row clicked last and the marks of the two tables. The bus operations keep theirs apart
// (ops::OperationState).
#include <array>
#include <string>

#include "forms/main_form.h"

namespace app {

inline constexpr int kMaxMeterRows = forms::MainForm::kMaxMeterRows;

struct MainWindowState {
    int languageCode = 1;  // 1 English, 2 Italian
    std::string dataFolder;
    int extraColumns = 0;
    int selectedRow = 0;
    std::array<bool, kMaxMeterRows + 1> rowSelected{};          // by meter-table row
    std::array<bool, kMaxMeterRows + 1> wirelessRowSelected{};  // by wireless-table row
    bool gridDoubleClicked = false;

    bool marked(int row) const { return row >= 1 && row <= kMaxMeterRows && rowSelected[row]; }
    void setMarked(int row, bool on) {
        if (row >= 1 && row <= kMaxMeterRows) rowSelected[row] = on;
    }
    void clearMarks() { rowSelected.fill(false); }
};

}  // namespace app
