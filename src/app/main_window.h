#pragma once
// The main window: owns its controls, the shared state, the link manager and the operation
// handlers, and wires every control event to its handler.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/event_log_panel.h"
#include "common/event_log.h"
#include "forms/main_form.h"
#include "forms/main_state.h"
#include "link/link_manager.h"
#include "network/meter_table.h"
#include "network/reply_placement.h"
#include "platform/platform.h"

namespace app {

class TSettings;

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
    platform::Platform& platform_;
    TSettings& settings_;
    forms::MainForm form_;
    forms::MainState state_;
    MainLog log_;
    std::unique_ptr<links::LinkManager> link_;
    network::MeterTable meterTable_{form_, state_, log_};
    network::ReplyDecoder replies_;
    EventLogPanel logPanel_{platform_, form_, state_};
};

}  // namespace app
