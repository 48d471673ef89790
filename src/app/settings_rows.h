#pragma once
// The keys of the settings file, each written once as a row: its section and key, what holds it
// (a control named as in its window, or a value of the main window's state), its default and its
// range. The same rows load the keys, save them and tell the tests what to check.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "app/main_window_state.h"
#include "forms/settings_form.h"
#include "ui/ui.h"

namespace app {

class IniFile;

// What holds a key, and so how it is stored.
enum class SettingHolder {
    Edit,      // an edit's text
    Combo,     // a combo box's text
    UpDown,    // an integer shown by an up-down (and its edit)
    CheckBox,  // "1" or "0"
    Text,      // a text of the main window's state
    Number,    // an integer of the main window's state
};

// A stored integer outside the row's range is brought to the nearest limit, or reads as the default.
enum class OutOfRange { Clamp, Default };

struct SettingRow {
    int loadRank = 0;  // position in the loading order: interlocks run as the boxes are set
    std::string_view section;
    std::string_view key;
    SettingHolder holder = SettingHolder::Edit;
    std::string_view control;  // the control's name; empty for a value of the state
    std::string_view text;     // default of a text
    long long number = 0;      // default of an integer, or of a check box (0 or 1)
    long long min = 0;         // range of an integer, within that of int
    long long max = 0;
    OutOfRange outOfRange = OutOfRange::Clamp;
    std::string MainWindowState::*textValue = nullptr;  // a state text (holder Text)
    int MainWindowState::*numberValue = nullptr;        // a state integer (holder Number)
    bool folderDefault = false;                          // a text whose default is the program's folder
    bool saved = true;                                   // false: only read
};

namespace settings_rows {

using std::string_view;

constexpr SettingRow edit(int rank, string_view section, string_view key, string_view control,
                          string_view def) {
    return {.loadRank = rank, .section = section, .key = key, .control = control, .text = def};
}
constexpr SettingRow combo(int rank, string_view section, string_view key, string_view control,
                           string_view def) {
    return {.loadRank = rank,
            .section = section,
            .key = key,
            .holder = SettingHolder::Combo,
            .control = control,
            .text = def};
}
constexpr SettingRow flag(int rank, string_view section, string_view key, string_view control, bool def) {
    return {.loadRank = rank,
            .section = section,
            .key = key,
            .holder = SettingHolder::CheckBox,
            .control = control,
            .number = def ? 1 : 0,
            .max = 1};
}
// Loading brings a stored integer into the up-down's range, to the nearest limit.
constexpr SettingRow upDown(int rank, string_view section, string_view key, string_view control,
                            long long def, long long min, long long max) {
    return {.loadRank = rank,
            .section = section,
            .key = key,
            .holder = SettingHolder::UpDown,
            .control = control,
            .number = def,
            .min = min,
            .max = max};
}
constexpr SettingRow stateText(int rank, string_view section, string_view key,
                               std::string MainWindowState::*value, bool folderDefault) {
    return {.loadRank = rank,
            .section = section,
            .key = key,
            .holder = SettingHolder::Text,
            .textValue = value,
            .folderDefault = folderDefault};
}
constexpr SettingRow stateNumber(int rank, string_view section, string_view key, int MainWindowState::*value,
                                 long long def, long long min, long long max, OutOfRange outOfRange,
                                 bool saved) {
    return {.loadRank = rank,
            .section = section,
            .key = key,
            .holder = SettingHolder::Number,
            .number = def,
            .min = min,
            .max = max,
            .outOfRange = outOfRange,
            .numberValue = value,
            .saved = saved};
}

inline constexpr const char* kDefaultRemoteIp = "192.168.1.200";

}  // namespace settings_rows

// The settings dialog's keys, in the order Apply writes them. Loading differs in one place: the
// link boxes load as "UseNODRA" before "UseLumoServ", so that of several stored as ticked the
// server version wins (the last one set unticks the others).
inline constexpr auto kSettingsDialogRows = [] {
    using namespace settings_rows;
    return std::to_array<SettingRow>({
        combo(0, "Com port", "Name", "Combo_com_name", "COM1"),
        combo(1, "Com port", "Speed", "Combo_com_speed", "300"),
        combo(2, "Com port", "Parity", "Combo_com_parity", "Even"),
        flag(3, "Com port", "RTS", "Check_rts", false),
        flag(4, "Com port", "DTR", "Check_dtr", false),
        edit(5, "Misc", "ExportSeparator", "Edit_export_separator", ";"),
        edit(6, "Misc", "DecSeparator", "Edit_decimal", "."),
        upDown(7, "Misc", "Retry", "UD_retry_read", 1, 0, 9),
        flag(8, "Misc", "UseEthernet", "Check_ethernet", false),
        flag(10, "Misc", "UseLumoServ", "Check_lumo_server", false),
        flag(9, "Misc", "UseNODRA", "Check_xport", false),
        flag(11, "Misc", "Use5B", "Check_5B", false),
        flag(12, "Misc", "GlobalInit", "Global_init", false),
        flag(13, "Misc", "MSBSearch", "Check_MSB", true),
        flag(14, "Misc", "LSBSearch", "Check_LSB", false),
        flag(15, "Misc", "Multitelegram", "Check_multitelegram", false),
        flag(16, "Misc", "FastReply", "Check_fastReply", false),
        flag(17, "Misc", "wApator", "Check_decodeApator", false),
        flag(18, "Misc", "wTechem", "Check_decodeTechem", false),
        edit(19, "Ethernet", "Port", "Edit_tcp_port", "59615"),
        flag(20, "Ethernet", "AutoOpen", "Check_open_tcp", true),
        // Of several automatic actions stored as ticked, the last one loaded wins.
        flag(21, "Ethernet", "AutoDSV", "Check_autodsv", false),
        flag(22, "Ethernet", "AutoMbus", "Check_autombus", false),
        flag(23, "Ethernet", "AutoSec", "Check_autoSecondary", false),
        flag(24, "Ethernet", "KeepAlive", "Check_keepAlive", true),
        upDown(25, "Ethernet", "TReload", "UD_timerReload", 0, 0, 9),
        edit(26, "Ethernet", "ListenAddress", "Edit_listen_address", ""),
        edit(27, "Ethernet", "AcceptedNetworks", "Edit_accepted_networks", ""),
        edit(28, "NODRA", "IP", "Edit_nodra_ip", kDefaultRemoteIp),
        edit(29, "NODRA", "Port", "Edit_nodra_port", "10001"),
        edit(30, "NODRA", "NetNumber", "Edit_net_number", ""),
        upDown(31, "NODRA", "EthTimeout", "UD_eth_timeout", 50, 20, 999),
        flag(32, "NODRA", "CloseTCP", "Check_closeTCP", false),
        // 0 keeps the readings history for ever.
        upDown(33, "History", "KeepDays", "UD_keep_days", 0, 0, forms::SettingsForm::kMaxKeepDays),
    });
}();

// The main window's keys, loaded at its creation and written when it closes ("Titles" is only read).
inline constexpr auto kMainWindowRows = [] {
    using namespace settings_rows;

    return std::to_array<SettingRow>({
        upDown(0, "Mbus", "SearchFrom", "UD_address_min", 0, 0, 255),
        upDown(1, "Mbus", "SearchTo", "UD_address_max", 0, 0, 255),
        upDown(2, "Mbus", "Timeout", "UD_timeout", 500, 300, 30000),
        stateText(3, "Misc", "Dir", &MainWindowState::dataFolder, true),
        // The code is a byte: anything else is no code at all.
        stateNumber(4, "Misc", "Language", &MainWindowState::languageCode, 1, 0, 255, OutOfRange::Default, true),
        // A negative or absurd count would make the table unusable; the column count stays sane.
        stateNumber(5, "Titles", "Count", &MainWindowState::extraColumns, 0, 0, 1000, OutOfRange::Clamp, false),
        edit(6, "Tovik", "Secondary", "Edit_tovikID", "00000001"),
        edit(7, "Tovik", "Primary", "Edit_rvnAddress", "0"),
    });
}();

// True when the ranks are 0..size-1, each once.
template <std::size_t N>
constexpr bool ranksArePermutation(const std::array<SettingRow, N>& rows) {
    std::array<bool, N> seen{};
    for (const auto& row : rows) {
        if (row.loadRank < 0 || static_cast<std::size_t>(row.loadRank) >= N || seen[row.loadRank])
            return false;
        seen[row.loadRank] = true;
    }
    return true;
}
static_assert(ranksArePermutation(kSettingsDialogRows));
static_assert(ranksArePermutation(kMainWindowRows));

// Where the rows' holders live: a window's controls and, for the main window, its state.
struct SettingTargets {
    ui::Form& form;
    MainWindowState* state = nullptr;
    std::string programFolder;  // default of a folder row, ending with a path separator
};

// The rows in loading order.
std::vector<const SettingRow*> loadingOrder(std::span<const SettingRow> rows);

// Sets every holder from the file, in loading order; a missing key or a bad number gives the default.
void loadSettings(const IniFile& ini, std::span<const SettingRow> rows, const SettingTargets& targets);
// Writes every saved row from its holder, in the rows' order (save() is the caller's).
void saveSettings(IniFile& ini, std::span<const SettingRow> rows, const SettingTargets& targets);

// The stored integer of a number row, after its range check: within min..max, or the default.
long long readSettingNumber(const IniFile& ini, const SettingRow& row);

}  // namespace app
