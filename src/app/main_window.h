#pragma once
// The main window: owns its controls, the shared state, the link manager and the operation
// handlers, and wires every control event to its handler.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/link_adapter.h"
#include "app/event_log_panel.h"
#include "common/event_log.h"
#include "forms/main_form.h"
#include "forms/main_state.h"
#include "link/link_manager.h"
#include "network/meter_csv_handlers.h"
#include "network/bus_context.h"
#include "network/bus_gate.h"
#include "network/auto_address.h"
#include "network/custom_command.h"
#include "network/device_config.h"
#include "network/meter_reader.h"
#include "network/meter_table.h"
#include "network/primary_scan.h"
#include "network/reply_placement.h"
#include "network/reply_wait.h"
#include "network/secondary_search.h"
#include "platform/platform.h"

namespace app {

class TSettings;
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

class TForm11 {
public:
    TForm11(platform::Platform& platform, TSettings& settings);
    ~TForm11();

    forms::MainForm& form() { return form_; }
    forms::MainState& state() { return state_; }
    links::LinkManager& link() { return *link_; }
    common::EventLog& log() { return log_; }
    platform::Platform& platform() { return platform_; }
    network::MeterTable& meterTable() { return meterTable_; }
    network::MeterCsv& meterCsv() { return meterCsv_; }
    network::ReplyDecoder& replies() { return replies_; }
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

    // Timer_set's tick: the mode in state().timerSetMode picks the handler ("read" is the
    // reading of several marked meters; the configuration commands add their modes).
    void Timer_setTimer();
    std::map<std::string, std::function<void()>> timerSetModes;

    // One bus operation at a time: every control that starts one is registered here.
    network::BusGate& busGate() { return gate_; }
    network::BusHooks& busHooks() { return busHooks_; }
    network::BusContext& bus() { return bus_; }
    network::PrimaryScan& primaryScan() { return scan_; }
    network::MeterReader& meterReader() { return reader_; }
    network::SecondarySearch& secondarySearch() { return search_; }
    network::CustomCommand& customCommand() { return command_; }
    network::DeviceConfig& deviceConfig() { return config_; }
    network::AutoAddress& autoAddress() { return autoAddress_; }

    int countSelectedRows() const;
    bool italian() const { return form_.Italian1.checked(); }
    // Applies the main window's text table of the language in `languageCode`.
    void applyLanguage();

    std::string settingsPath() const;

    // Filled in by the application: the other windows the menu opens and the end of the program.
    std::function<void()> showAbout, showSettings, showUsers, closeLogin;
    // Opens the gateway listener at a port (the listener's own code fills this in).
    std::function<void(const std::string& port)> openListener;

private:
    void wireBusOperations();
    // Its controls and state, which hold the keys of kMainWindowRows.
    SettingTargets settingTargets();

    platform::Platform& platform_;
    TSettings& settings_;
    forms::MainForm form_;
    forms::MainState state_;
    MainLog log_;
    UiThread ui_;
    std::unique_ptr<links::LinkManager> link_;
    network::MeterTable meterTable_{form_, state_, log_};
    network::ReplyDecoder replies_;
    network::MeterCsv meterCsv_;
    network::BusGate gate_;
    network::BusHooks busHooks_;
    network::BusContext bus_;
    network::ReplyWait wait_;
    network::PrimaryScan scan_{bus_, busHooks_};
    network::MeterReader reader_{bus_, scan_};
    network::SecondarySearch search_{bus_, busHooks_, scan_};
    network::CustomCommand command_{bus_};
    network::DeviceConfig config_{bus_, busHooks_, scan_, search_};
    network::AutoAddress autoAddress_{bus_, busHooks_, config_};
    EventLogPanel logPanel_{platform_, form_, state_};
};

}  // namespace app
