#include "app/meter_csv_handlers.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/replace_file.h"
#include "operations/meter_csv.h"

namespace app {

namespace {

constexpr const char* kSaveErrorCaption = "Error saving file";
constexpr const char* kCannotOpen = "File cannot be written or open!\nContact administrator.";
constexpr const char* kNoRights = "File cannot be written, no rights!\nContact administrator.";
constexpr const char* kWrongFile = "You chose wrong file for import!\nContact administrator!";
constexpr const char* kTooMany = "You are trying to import too many data!!!\nCorrect csv file and try again!";

// The table file read into `reader`; false when it cannot be read to its end.
bool readTableFile(const std::string& path, ops::csv::ImportReader& reader);

}  // namespace

std::optional<std::string> readTextFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool writePrivateTextFile(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    try {
        // The file holds AES keys in clear: its owner alone may read it, also when it existed.
        common::replaceFile(path, text, 0600, true);
        return true;
    } catch (const common::ReplaceFileError&) {
        return false;
    }
}

MeterCsv::MeterCsv(MeterTable& table, MainWindowState& state, const forms::SettingsForm& settings,
                   platform::Dialogs& dialogs, const platform::Locale& locale, common::EventLog& log)
    : table_(table), state_(state), settings_(settings), dialogs_(dialogs), locale_(locale), log_(log) {
    // Butt_save_data, Save/Export, File → Save and Ctrl+S; Butt_load_data, Import file, File → Open, Ctrl+L.
    table_.hooks.exportTable = [this] { Butt_save_dataClick(); };
    table_.hooks.importTable = [this] { Butt_load_dataClick(); };
}

void MeterCsv::messageBox(const std::string& text, const std::string& caption, platform::Icon icon) {
    dialogs_.messageBox({.owner = "Form11", .text = text, .caption = caption, .icon = icon});
}

std::vector<std::string> MeterCsv::exportLines() const {
    const auto sep = ops::csv::separators(settings_.Edit_export_separator.text(), settings_.Edit_decimal.text());
    const auto& grid = table_.grid();
    std::vector<std::string> lines;
    // The file gets converted copies; the table keeps its own texts.
    for (int r = 1; r < grid.rowCount(); ++r) {
        std::vector<std::string> cells = grid.rowTexts(r);
        cells.resize(static_cast<std::size_t>(grid.colCount()));
        cells[kColValue] = ops::csv::exportValue(cells[kColValue], locale_.decimalSeparator(), sep.decimal);
        lines.push_back(ops::csv::exportLine(cells, sep.field));
    }
    return lines;
}

void MeterCsv::Butt_save_dataClick() {
    std::optional<std::string> path;
    try {
        path = dialogs_.saveFile({.owner = "Form11",
                                  .folder = state_.dataFolder,
                                  .fileName = "meters_data.csv",
                                  .filter = "CSV files|*.csv|TXT files|*.txt",
                                  .defaultExt = "csv"});
    } catch (const std::exception&) {
        messageBox(kCannotOpen, kSaveErrorCaption, platform::Icon::Error);
        return;
    }
    if (!path || path->empty()) return;
    if (!writePrivateTextFile(*path, exportLines())) {
        messageBox(kNoRights, kSaveErrorCaption, platform::Icon::Error);
        return;
    }
    if (!written) return;
    const auto& grid = table_.grid();
    int meterRows = 0;
    for (int r = 1; r < grid.rowCount(); ++r) {
        const auto cells = grid.rowTexts(r);
        if (std::any_of(cells.begin(), cells.end(), [](const std::string& c) { return !c.empty(); }))
            ++meterRows;
    }
    written(meterRows, *path);
}

namespace {

bool readTableFile(const std::string& path, ops::csv::ImportReader& reader) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::array<char, 64 * 1024> chunk{};
    while (!reader.stopped() && in) {
        in.read(chunk.data(), chunk.size());
        reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return false;
    reader.finish();
    return true;
}

}  // namespace

void MeterCsv::Butt_load_dataClick() {
    const auto path =
        dialogs_.openFile({.owner = "Form11", .folder = state_.dataFolder, .filter = "CSV|*.csv|TXT|*.txt"});
    if (!path || path->empty()) return;
    const auto sep = ops::csv::separators(settings_.Edit_export_separator.text(), settings_.Edit_decimal.text());
    // The whole file is read before the table changes: a file that cannot be read (or not to its
    // end) leaves the table, typed keys and all, as it was. Only the rows the table can take are
    // kept, so no file is too big.
    ops::csv::ImportReader reader(sep.field);
    bool read = false;
    try {
        read = readTableFile(*path, reader);
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        messageBox(kWrongFile, "File Error", platform::Icon::Warning);
        return;
    }
    table_.Butt_clear_gridClick();
    const auto& rows = reader.rows();
    if (rows.empty() && !reader.tooManyFields()) return;

    auto& grid = table_.grid();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& fields = rows[k];
        const int row = static_cast<int>(k) + 1;
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCell(c, row, c < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(c)] : "");
        if (grid.rowCount() < forms::MainForm::kMaxMeterRows) grid.setRowCount(grid.rowCount() + 1);
    }
    if (reader.tooManyFields()) {
        // The rows before the refused line stay, with the trailing empty row.
        messageBox(kTooMany, "", platform::Icon::None);
        grid.repaint();
        return;
    }
    // The row added after the last line is not a meter.
    grid.setRowCount(grid.rowCount() - 1);
    grid.repaint();
    if (reader.rowsLeftOut() > 0)
        log_.append("The table is full: only the first " + std::to_string(rows.size()) + " lines were imported, " +
                    std::to_string(reader.rowsLeftOut()) + " more lines were left out");
}

}  // namespace app
