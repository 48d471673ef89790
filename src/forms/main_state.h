#pragma once
// The main window's run-time state that the operation handlers share.
#include <array>
#include <atomic>
#include <string>
#include <string_view>

namespace forms {

// Rows 1..kMaxMeterRows of the meter and wireless tables hold meters (row 0 is the headings).
inline constexpr int kMaxMeterRows = 128;
// The current address when no meter address is in hand (one past every primary address).
inline constexpr std::string_view kNoAddress = "256";

struct MainState {
    int languageCode = 1;  // 1 English, 2 Italian
    std::string dataFolder;
    int extraColumns = 0;
    int selectedRow = 0;
    std::string currentId;
    std::string currentAddress{kNoAddress};
    std::array<bool, kMaxMeterRows + 1> rowSelected{};          // by meter-table row
    std::array<bool, kMaxMeterRows + 1> wirelessRowSelected{};  // by wireless-table row
    int scanAddress = 0;
    int batchRow = 0;
    int retryCount = 0;
    bool scanRunning = false;
    bool fullReadMode = false;
    bool autoAddressing = false;
    bool matchById = false;
    bool moreRecords = false;
    bool gridDoubleClicked = false;

    // A configuration command asks the respond timer to read the meter once more.
    bool rereadPending = false;
    // A new primary address is to go to the meter selected by its ID (selection timer).
    bool addressPending = false;
    // What Timer_set does on its ticks: "read" (several marked meters) or a configuration mode.
    std::string timerSetMode;
    // Follow-up reads of the receiver's filter tables, run after the respond timer's operation.
    bool pendingManufacturerFilterRead = false;
    bool pendingIdFilterRead = false;
    bool pendingMediumFilterRead = false;

    // Shared with the secondary search worker: it reads these fresh at every use.
    std::atomic<bool> stopSearch{false};
    std::atomic<int> timeoutCopy{500};  // "Timeout", ms
    std::atomic<int> retryCopy{1};      // "Retry"

    bool marked(int row) const { return row >= 1 && row <= kMaxMeterRows && rowSelected[row]; }
    void setMarked(int row, bool on) {
        if (row >= 1 && row <= kMaxMeterRows) rowSelected[row] = on;
    }
    void clearMarks() { rowSelected.fill(false); }
};

}  // namespace forms
