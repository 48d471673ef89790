#pragma once
// The main window: owns its controls, the shared state, the link manager and the operation
// handlers, and wires every control event to its handler.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/bus_window.h"
#include "app/event_log_panel.h"
#include "app/history_page.h"
#include "app/link_adapter.h"
#include "app/main_window_state.h"
#include "app/meter_csv_handlers.h"
#include "app/meter_table.h"
#include "app/reply_wait.h"
#include "app/rvnq_page.h"
#include "common/event_log.h"
#include "forms/main_form.h"
#include "link/link_manager.h"
#include "operations/auto_address.h"
#include "operations/bus_context.h"
#include "operations/bus_gate.h"
#include "operations/custom_command.h"
#include "operations/device_config.h"
#include "operations/meter_reader.h"
#include "operations/operation_state.h"
#include "operations/primary_scan.h"
#include "operations/reply_placement.h"
#include "operations/secondary_search.h"
#include "platform/platform.h"
#include "tovik/filters.h"
#include "tovik/keys.h"
#include "tovik/meter_list.h"
#include "tovik/programming.h"
#include "tovik/session.h"

namespace app {

class SettingsDialog;
struct SettingTargets;

// The event log: one line appended to the memo; lines from other threads are handed to the
// user-interface thread in order.
class MainLog : public common::EventLog {
public:
    MainLog(ui::Memo& memo, platform::Scheduler& scheduler);
    void append(std::string line) override;

private:
    ui::Memo& memo_;
    platform::Scheduler& scheduler_;
    std::thread::id uiThread_;
};

// The main window, TForm11: its controls, the operations and the wiring between them.
class MainWindow {
public:
    MainWindow(platform::Platform& platform, SettingsDialog& settings);
    ~MainWindow();

    forms::MainForm& form() { return form_; }
    MainWindowState& state() { return state_; }
    ops::OperationState& operationState() { return opState_; }
    links::LinkManager& link() { return *link_; }
    common::EventLog& log() { return log_; }
    platform::Platform& platform() { return platform_; }
    MeterTable& meterTable() { return meterTable_; }
    MeterCsv& meterCsv() { return meterCsv_; }
    ops::ReplyDecoder& replies() { return replies_; }
    EventLogPanel& logPanel() { return logPanel_; }
    bool decodeReply(const common::Bytes& reply) { return replies_.decodeReply(reply); }

    void FormCreate();
    void FormActivate();
    void FormClose();
    void Exit1Click();
    void About2Click();
    void UserManual2Click();
    void Settings1Click();
    void Users1Click();
    void English1Click();
    void Italian1Click();
    void Edit_timeoutChange();

    // Timer_set's tick: the batch's mode picks the operation (reading several marked meters, or
    // a configuration command).
    void Timer_setTimer();

    // One bus operation at a time: every control that starts one is registered here.
    ops::BusGate& busGate() { return gate_; }
    ops::BusHooks& busHooks() { return busHooks_; }
    ops::BusContext& bus() { return bus_; }
    ops::PrimaryScan& primaryScan() { return scan_; }
    ops::MeterReader& meterReader() { return reader_; }
    ops::SecondarySearch& secondarySearch() { return search_; }
    ops::CustomCommand& customCommand() { return command_; }
    ops::DeviceConfig& deviceConfig() { return config_; }
    ops::AutoAddress& autoAddress() { return autoAddress_; }
    tovik::Session& tovikSession() { return tovik_; }
    tovik::MeterList& tovikList() { return tovikList_; }
    tovik::Keys& tovikKeys() { return tovikKeys_; }
    tovik::Filters& tovikFilters() { return tovikFilters_; }
    tovik::Programming& tovikProgramming() { return tovikProgramming_; }
    // The RVN-Q page: the wireless table and the receiver's operations.
    RvnqPage& rvnqPage() { return rvnqPage_; }
    // The readings history and its page.
    HistoryPage& historyPage() { return history_; }

    int countSelectedRows() const;
    bool italian() const { return form_.Italian1.checked(); }
    // Applies the main window's text table of the language in `languageCode`.
    void applyLanguage();

    std::string settingsPath() const;

    // Filled in by the application: the other windows the menu opens and the end of the program.
    std::function<void()> showAbout, showSettings, showUsers, closeLogin;
    // Shows the key entry window (EnterAES128key1Click).
    std::function<void()> showKeyEntry;
    // Opens the gateway listener at a port (the listener's own code fills this in).
    std::function<void(const std::string& port)> openListener;

    // What the configuration boxes hold now.
    ops::ConfigInputs configInputs() const;
    // What the Tovik receiver's boxes hold now.
    tovik::Inputs tovikInputs() const;
    BusWindow& busWindow() { return window_; }

private:
    void wireBusOperations();
    void wireTovik();
    // Its controls and state, which hold the keys of kMainWindowRows.
    SettingTargets settingTargets();

    platform::Platform& platform_;
    SettingsDialog& settings_;
    forms::MainForm form_;
    MainWindowState state_;
    ops::OperationState opState_;
    MainLog log_;
    UiThread ui_;
    std::unique_ptr<links::LinkManager> link_;
    MeterTable meterTable_{form_, state_, opState_, log_};
    ops::ReplyDecoder replies_;
    MeterCsv meterCsv_;
    BusWindow window_{form_, platform_.locale()};
    ops::BusGate gate_;
    ops::BusHooks busHooks_;
    ops::BusContext bus_;
    ReplyWait wait_;
    ops::PrimaryScan scan_{bus_, busHooks_};
    ops::MeterReader reader_{bus_, scan_};
    ops::SecondarySearch search_{bus_, busHooks_, scan_};
    ops::CustomCommand command_{bus_};
    ops::DeviceConfig config_{bus_, busHooks_, scan_, search_};
    ops::AutoAddress autoAddress_{bus_, busHooks_, config_};
    tovik::Session tovik_{bus_};
    tovik::Keys tovikKeys_{tovik_};
    tovik::MeterList tovikList_{tovik_, tovikKeys_};
    tovik::Filters tovikFilters_{tovik_, busHooks_, scan_};
    tovik::Programming tovikProgramming_{tovik_, tovikList_, tovikKeys_, autoAddress_};
    EventLogPanel logPanel_{platform_, form_, state_};
    RvnqPage rvnqPage_;
    HistoryPage history_;
};

}  // namespace app
