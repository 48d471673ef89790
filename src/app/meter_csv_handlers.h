#pragma once
// Export and import of the meter table (Butt_save_data, Butt_load_data and their menu items).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/event_log.h"
#include "forms/main_form.h"
#include "app/main_window_state.h"
#include "forms/settings_form.h"
#include "app/meter_table.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace app {

class MeterCsv {
public:
    // Fills the table's export and import hooks.
    MeterCsv(MeterTable& table, MainWindowState& state, const forms::SettingsForm& settings,
             platform::Dialogs& dialogs, const platform::Locale& locale, common::EventLog& log);

    void Butt_save_dataClick();
    void Butt_load_dataClick();

    // The lines the table is written as (rows 1 to the last, the Value column converted).
    std::vector<std::string> exportLines() const;

    // The table went into a file: the rows that hold a meter (the trailing empty row is no meter).
    std::function<void(int meterRows, const std::string& path)> written;

private:
    void messageBox(const std::string& text, const std::string& caption, platform::Icon icon);

    MeterTable& table_;
    MainWindowState& state_;
    const forms::SettingsForm& settings_;
    platform::Dialogs& dialogs_;
    const platform::Locale& locale_;
    common::EventLog& log_;
};

// The whole file as bytes, or nullopt when it cannot be read.
std::optional<std::string> readTextFile(const std::string& path);
// Writes the lines ended by CR LF into a file that only its owner may read and write (it holds
// AES keys in clear), through a temporary file beside it so a failure keeps the old file. False
// when the file cannot be written.
bool writePrivateTextFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace app
