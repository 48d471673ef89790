#pragma once
// The detailed report window: the text and the hidden rows of full reads (and the record rows
// of every decoded reply), with Clear, Save, Export CSV and Close.
#include <string>
#include <vector>

#include "forms/report_form.h"
#include "mbus/records.h"
#include "platform/dialogs.h"

namespace mbus {

class TFormFullMbus {
public:
    // The export separator is read from its edit and the folder from the main window's data
    // folder at the moment of each export.
    TFormFullMbus(platform::Dialogs& dialogs, const ui::Edit& exportSeparator, const std::string& dataFolder);
    TFormFullMbus(const TFormFullMbus&) = delete;
    TFormFullMbus& operator=(const TFormFullMbus&) = delete;

    forms::ReportForm& form() { return form_; }
    const forms::ReportForm& form() const { return form_; }

    // Each row goes into the grid's last row, then one row is added.
    void addRows(const std::vector<ReportRow>& rows);
    void addLines(const std::vector<std::string>& lines);
    void showReport() { form_.show(); }

    void BitBtn1Click();  // Clear
    void BitBtn2Click();  // Save
    void BitBtn4Click();  // Export CSV
    void BitBtn3Click();  // Close

    static constexpr const char* kExportFileName = "meters_data.csv";

private:
    void errorBox(const char* text);

    platform::Dialogs& dialogs_;
    const ui::Edit& exportSeparator_;
    const std::string& dataFolder_;
    forms::ReportForm form_;
};

// Writes the lines as 8-bit text, each followed by CR LF, replacing the file. Raises
// std::runtime_error with the reason when the file cannot be created or written.
void saveLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace mbus
