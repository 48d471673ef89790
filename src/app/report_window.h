#pragma once
// The detailed report window: the text and the hidden rows of full reads (and the record rows
// of every decoded reply), with Clear, Save, Export CSV and Close.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/report_form.h"
#include "mbus/records.h"
#include "operations/reply_placement.h"
#include "platform/dialogs.h"

namespace app {

// The detailed report window, TFormFullMbus.
class ReportWindow : public ops::ReportSink {
public:
    // The export separator and the data folder in force are asked at the moment of each export.
    ReportWindow(platform::Dialogs& dialogs, std::function<std::string()> exportSeparator,
                  std::function<std::string()> dataFolder);
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;

    forms::ReportForm& form() { return form_; }
    const forms::ReportForm& form() const { return form_; }

    // Each row goes into the grid's last row, then one row is added.
    void addRows(const std::vector<mbus::ReportRow>& rows) override;
    void addLines(const std::vector<std::string_view>& lines) override;
    void showReport() override { form_.show(); }

    void BitBtn1Click();  // Clear
    void BitBtn2Click();  // Save
    void BitBtn4Click();  // Export CSV
    void BitBtn3Click();  // Close

    static constexpr const char* kExportFileName = "meters_data.csv";

private:
    void errorBox(const char* text);

    platform::Dialogs& dialogs_;
    std::function<std::string()> exportSeparator_;
    std::function<std::string()> dataFolder_;
    forms::ReportForm form_;
};

// Writes the lines as 8-bit text, each followed by CR LF, replacing the file. Raises
// std::runtime_error with the reason when the file cannot be created or written.
void saveLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace app
