#pragma once
// The event log's three buttons: clear, save to a text file, print.
#include <string>
#include <vector>

#include "forms/main_form.h"
#include "app/main_window_state.h"
#include "platform/platform.h"

namespace app {

class EventLogPanel {
public:
    EventLogPanel(platform::Platform& platform, forms::MainForm& form, MainWindowState& state);

    void BitBtn5Click();  // Clear log
    void BitBtn6Click();  // Save log
    void BitBtn7Click();  // Print log

    // The save dialog keeps its folder and name between runs, as a dialog component does.
    platform::FileDialog SaveDlg_log{.owner = "Form11", .filter = "Text Files (*.txt)|*.txt"};

    static constexpr int kLinesPerPage = 35;

private:
    platform::Platform& platform_;
    forms::MainForm& form_;
    MainWindowState& state_;
};

// The log as the saved file holds it: every line in 8-bit text followed by CR LF.
std::string savedLogText(const std::vector<std::string>& lines);

}  // namespace app
