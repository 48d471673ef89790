#pragma once
// The link module's settings and hooks, taken from and given to the windows.
#include <functional>
#include <thread>

#include "forms/main_form.h"
#include "operations/operation_state.h"
#include "forms/settings_form.h"
#include "link/link_settings.h"
#include "platform/scheduler.h"

namespace app {

// Runs window work on the user-interface thread: at once when called there, else through the
// scheduler's posts, in the order of the calls (as the event log does).
class UiThread {
public:
    explicit UiThread(platform::Scheduler& scheduler)
        : scheduler_(scheduler), id_(std::this_thread::get_id()) {}
    void run(std::function<void()> fn) const;

private:
    platform::Scheduler& scheduler_;
    std::thread::id id_;
};

links::LinkSettings linkSettingsFrom(const forms::SettingsForm& settings, bool italian);

// The status bar's first panel, the serial settings' enablement and the end of a full read.
// `busy` tells whether a bus operation runs (the gateway's pings and automatic actions wait for it).
links::LinkHooks linkHooksFor(forms::MainForm& main, forms::SettingsForm& settings, ops::OperationState& state,
                              const UiThread& ui, std::function<bool()> busy = {});

}  // namespace app
