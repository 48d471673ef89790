#pragma once
// A window timer: while enabled, the scheduler runs its handler every interval.
#include "platform/scheduler.h"
#include "ui/control.h"

namespace ui {

class Timer : public Control {
public:
    Timer(Control* parent, std::string name, platform::Scheduler& scheduler, int intervalMs = 1000);
    ~Timer() override;
    std::string_view kind() const override { return "Timer"; }

    bool enabled() const { return running_; }
    // Enabling, or changing the interval while enabled, restarts the count.
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int ms);
    Handler onTimer;

private:
    void restart();
    void stop();
    platform::Scheduler& scheduler_;
    int interval_;
    bool running_ = false;
    platform::Scheduler::TimerId id_ = 0;
};

}  // namespace ui
