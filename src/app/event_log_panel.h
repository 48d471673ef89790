#pragma once
// The event log's three buttons: clear, save to a text file, print.
#include <functional>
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

// A log line as printed rows no wider than `width`: broken after a blank where one is in reach,
// else inside the word; the rows joined give the line again.
std::vector<std::string> printedLines(const std::string& line, int width,
                                      const std::function<int(const std::string&)>& measure);

}  // namespace app
