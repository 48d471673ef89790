#pragma once
// "Fast replies" for the main window's reply timers: each timer ticks as soon as the reply is
// complete, as the operations' FrameWatch decides from the bytes seen so far, instead of after
// the full response timeout.
#include <functional>
#include <memory>
#include <vector>

#include "common/event_log.h"
#include "link/link_manager.h"
#include "operations/reply_wait.h"
#include "platform/scheduler.h"
#include "ui/timer.h"

namespace app {

// Drives the reply timers of the main window in fast mode. Each attached timer keeps its handler
// and its interval; the wait only moves the moment of the tick earlier (or, for a frame still
// arriving at the timeout, a little later).
class ReplyWait {
public:
    static constexpr int kPollMs = ops::kReplyPollMs;

    // `baud`: the serial line's speed in force; `fastOn`: "Fast replies" is ticked.
    ReplyWait(platform::Scheduler& scheduler, links::LinkManager& link, std::function<int()> baud,
              common::EventLog& log, std::function<bool()> fastOn);
    ~ReplyWait();
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;

    // The timer's handler becomes `tick`, run through the wait.
    void attach(ui::Timer& timer, std::function<void()> tick);

private:
    struct Entry {
        ui::Timer* timer = nullptr;
        std::function<void()> tick;
        platform::Scheduler::TimerId poll = 0;
        ops::FrameWatch watch;
        bool waiting = false;
        bool extended = false;
        bool inTick = false;
    };
    void armed(Entry& e);
    void disarmed(Entry& e);
    void poll(Entry& e);
    void timerTick(Entry& e);
    void runTick(Entry& e, bool fromTimer);
    bool serialTiming() const;

    platform::Scheduler& scheduler_;
    links::LinkManager& link_;
    std::function<int()> baud_;
    common::EventLog& log_;
    std::function<bool()> fastOn_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace app
