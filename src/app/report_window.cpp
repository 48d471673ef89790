/*
 * Collects report text in a memo and decoded records in a grid, and writes either to a file. Rows
 * enter at the grid's last row, which is then followed by a new one. Both Save and Export ask for
 * a name and end in saveLines, which throws on failure; Save reports that in the memo, Export in a
 * message box.
 */
#include "app/report_window.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>

namespace app {

namespace {
constexpr int kGridColumns = 5;
constexpr const char* kDefaultSeparator = ";";
}  // namespace

void saveLines(const std::string& path, const std::vector<std::string>& lines) {
    // A leftover error code from an earlier call would otherwise be reported as the reason. If the
    // stream fails without setting one, the text is "write error".
    errno = 0;
    // Binary mode keeps the explicit CR LF as written; text mode on Windows would add another CR.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto reason = [] { return std::string(errno ? std::strerror(errno) : "write error"); };
    if (!out) throw std::runtime_error("Cannot create file \"" + path + "\". " + reason());
    for (const std::string& line : lines) out << line << "\r\n";
    // Closing flushes the buffer, so a failure such as a full disk shows in the check that
    // follows.
    out.close();
    if (!out) throw std::runtime_error("Cannot write file \"" + path + "\". " + reason());
}

ReportWindow::ReportWindow(platform::Dialogs& dialogs, std::function<std::string()> exportSeparator,
                             std::function<std::string()> dataFolder)
    : dialogs_(dialogs), exportSeparator_(std::move(exportSeparator)), dataFolder_(std::move(dataFolder)) {
    form_.BitBtn1.onClick = [this] { BitBtn1Click(); };
    form_.BitBtn2.onClick = [this] { BitBtn2Click(); };
    form_.BitBtn4.onClick = [this] { BitBtn4Click(); };
    form_.BitBtn3.onClick = [this] { BitBtn3Click(); };
}

void ReportWindow::addRows(const std::vector<mbus::ReportRow>& rows) {
    auto& g = form_.gridData;
    for (const mbus::ReportRow& r : rows) {
        const int last = g.rowCount() - 1;
        g.setCell(0, last, std::string(r.description));
        g.setCell(1, last, std::string(r.value));
        g.setCell(2, last, std::string(r.unit));
        g.setCell(3, last, std::string(r.quantity));
        g.setRowCount(g.rowCount() + 1);
    }
}

void ReportWindow::addLines(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) form_.Memo_fullMbus.append(std::string(line));
}

void ReportWindow::BitBtn1Click() {
    form_.Memo_fullMbus.clear();
    auto& g = form_.gridData;
    // Rows are blanked before the cut because row 1 stays and must not keep old data.
    for (int r = 1; r < g.rowCount(); ++r) g.clearRow(r);
    g.setRowCount(2);
}

void ReportWindow::BitBtn2Click() {
    try {
        const auto name = dialogs_.saveFile(form_.SaveDialog1);
        // Cancelling and an empty name both leave everything unchanged.
        if (!name || name->empty()) return;
        form_.SaveDialog1.fileName = *name;
        saveLines(*name, form_.Memo_fullMbus.lines());
    } catch (const std::exception& e) {
        form_.Memo_fullMbus.append(std::string("Exception saving to file - ") + e.what());
    }
}

void ReportWindow::errorBox(const char* text) {
    dialogs_.messageBox({.owner = form_.name(),
                         .text = text,
                         .caption = "Error saving file",
                         .icon = platform::Icon::Error,
                         .buttons = platform::Buttons::Ok});
}

void ReportWindow::BitBtn4Click() {
    // Export lines are gathered in this memo, so lines from an earlier export must go first.
    form_.Memo_export.clear();
    auto& dialog = form_.SaveDialog1;
    // Folder and name are set again for each export, because Save uses the same dialog and changes
    // its file name.
    dialog.folder = dataFolder_();
    dialog.fileName = kExportFileName;
    std::optional<std::string> name;
    try {
        name = dialogs_.saveFile(dialog);
    } catch (const std::exception&) {
        errorBox("File cannot be written or open!\nContact administrator.");
        return;
    }
    if (!name || name->empty()) return;
    dialog.fileName = *name;

    // A cleared separator box would run the fields together; the default keeps the file readable.
    std::string separator = exportSeparator_();
    if (separator.empty()) separator = kDefaultSeparator;
    const auto& g = form_.gridData;
    for (int r = 1; r < g.rowCount(); ++r) {
        std::string line;
        // The separator follows each field, the last included: cells A, 12, kWh, B and an empty
        // fifth give "A;12;kWh;B;;".
        for (int c = 0; c < kGridColumns; ++c) line += g.cell(c, r) + separator;
        form_.Memo_export.append(std::move(line));
    }
    try {
        saveLines(*name, form_.Memo_export.lines());
    } catch (const std::exception&) {
        errorBox("File cannot be written, no rights!\nContact administrator.");
    }
}

void ReportWindow::BitBtn3Click() {
    form_.close();
}

}  // namespace app
