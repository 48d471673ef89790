/*
 * Gives the operations scheduler-driven timers and in-memory controls in place of a window.
 */
#include "tools/cli/cli_window.h"

#include <exception>

namespace cli {

CliWindow::CliWindow(platform::Scheduler& scheduler, common::EventLog& log) : log_(log) {
    using T = ops::Timer;
    // A timer left out of this list makes timers_.at() throw.
    for (T t : {T::Respond, T::Secondary, T::Set, T::ReadAll, T::FreeCommand, T::AutoAddress, T::KeepAlive})
        timers_[t] = std::make_unique<WindowTimer>(scheduler);
}

void CliWindow::setTick(ops::Timer timer, std::function<void()> tick, app::ReplyWait* wait) {
    // Exceptions from a tick end here as log lines instead of reaching the timer's caller.
    auto guarded = [this, tick = std::move(tick)] {
        try {
            tick();
        } catch (const std::exception& e) {
            log_.append(e.what());
        } catch (...) {
            log_.append("Unknown exception");
        }
    };
    ui::Timer& t = timers_.at(timer)->timer;
    if (wait)
        wait->attach(t, std::move(guarded));
    else
        t.onTimer = std::move(guarded);
}

void CliWindow::stopAllTimers() {
    for (auto& [id, t] : timers_) t->setEnabled(false);
}

ops::Switch& CliWindow::control(ops::Control control) {
    // The first request creates the flag, enabled; references stay valid as other controls are
    // added.
    return controls_[control];
}

}  // namespace cli
