#pragma once
// The operations' port to a window that is not there: the reply timers are real timers of the
// platform's scheduler, driven through the window's reply wait ("Fast replies"); controls only
// keep their state; the progress bar keeps its numbers for the progress line.
#include <functional>
#include <map>
#include <memory>

#include "app/reply_wait.h"
#include "operations/bus_context.h"
#include "ui/timer.h"

namespace cli {

class CliWindow : public ops::WindowPort {
public:
    CliWindow(platform::Scheduler& scheduler, common::EventLog& log);

    // The timer's tick, run through `wait` for the reply timers; a failure becomes a log line, as
    // the window's handlers report it.
    void setTick(ops::Timer timer, std::function<void()> tick, app::ReplyWait* wait);
    void setInterval(ops::Timer timer, int ms) { timers_.at(timer)->timer.setInterval(ms); }
    void stopAllTimers();

    ops::TimerPort& timer(ops::Timer timer) override { return *timers_.at(timer); }
    ops::Switch& control(ops::Control control) override;
    void setVisible(ops::Control, bool) override {}
    void setCaption(ops::Control, const std::string&) override {}

    void setProgressRange(int, int maximum) override { progressMax_ = maximum; }
    void setProgress(int position) override { progress_ = position; }
    int progress() const override { return progress_; }
    int progressMaximum() const override { return progressMax_; }
    void showProgress(bool) override {}

    void showScanRange(int, int) override {}
    void showSearchId(const std::string&) override {}
    void showNewAddress(int) override {}
    void clearBroadcast() override {}
    void showHexCommand() override {}
    void holdForAutoAddress(bool) override {}
    // The command line reports its meters as it finds them; no status bar to tell.
    void reportFound(int, std::int64_t) override {}
    // The receivers' controls are the window's; the command line drives none of them.
    void setText(ops::Control, const std::string&) override {}
    void setChecked(ops::Control, bool) override {}
    void showFilters(const std::vector<std::string>&) override {}

private:
    struct WindowTimer : ops::TimerPort {
        explicit WindowTimer(platform::Scheduler& scheduler) : timer(nullptr, "Timer", scheduler) {}
        void setEnabled(bool on) override { timer.setEnabled(on); }
        bool enabled() const override { return timer.enabled(); }
        ui::Timer timer;
    };
    struct Flag : ops::Switch {
        bool enabled() const override { return on; }
        void setEnabled(bool enabled) override { on = enabled; }
        bool on = true;
    };

    common::EventLog& log_;
    std::map<ops::Timer, std::unique_ptr<WindowTimer>> timers_;
    std::map<ops::Control, Flag> controls_;
    int progressMax_ = 0, progress_ = 0;
};

}  // namespace cli
