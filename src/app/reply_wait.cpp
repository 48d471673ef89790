/*
 * Lets a reply timer tick early by polling the bytes that have arrived while the timer runs.
 * Enabling an attached timer arms its entry, and each poll asks the watch whether the reply is
 * ready. The tick then comes from the poll or from the timer itself, and both paths meet in
 * runTick. That restarts a timer still enabled, so the next wait is measured afresh.
 */
#include "app/reply_wait.h"

#include <exception>
#include <utility>

namespace app {

ReplyWait::ReplyWait(platform::Scheduler& scheduler, links::LinkManager& link, std::function<int()> baud,
                     common::EventLog& log, std::function<bool()> fastOn)
    : scheduler_(scheduler), link_(link), baud_(std::move(baud)), log_(log), fastOn_(std::move(fastOn)) {}

ReplyWait::~ReplyWait() {
    for (auto& e : entries_)
        if (e->poll) scheduler_.stopTimer(e->poll);
}

void ReplyWait::attach(ui::Timer& timer, std::function<void()> tick) {
    // Each entry has its own heap allocation, so the references held by the callbacks stay valid
    // when the vector grows.
    auto entry = std::make_unique<Entry>();
    Entry& e = *entry;
    e.timer = &timer;
    e.tick = std::move(tick);
    entries_.push_back(std::move(entry));
    timer.onTimer = [this, &e] { timerTick(e); };
    timer.changed.connect([this, &e] {
        if (e.inTick) return;  // the tick's own restarts are handled when it returns
        if (e.timer->enabled() && !e.waiting)
            armed(e);
        else if (!e.timer->enabled() && e.waiting)
            disarmed(e);
    });
}

bool ReplyWait::serialTiming() const {
    return link_.bitTimed();
}

void ReplyWait::armed(Entry& e) {
    // With fast replies off nothing is polled, and the tick comes at the timer's full interval.
    if (!fastOn_ || !fastOn_()) return;
    e.waiting = true;
    e.extended = false;
    const std::int64_t nowUs = scheduler_.elapsedMs() * 1000;
    const int baud = baud_();
    e.watch.start(nowUs, link_.requestEndUs(nowUs, baud), baud, serialTiming());
    if (e.poll) scheduler_.stopTimer(e.poll);
    e.poll = scheduler_.startTimer(kPollMs, [this, &e] { poll(e); });
}

void ReplyWait::disarmed(Entry& e) {
    e.waiting = false;
    e.extended = false;
    if (e.poll) scheduler_.stopTimer(e.poll);
    e.poll = 0;
}

void ReplyWait::poll(Entry& e) {
    if (!e.timer->enabled()) {
        disarmed(e);
        return;
    }
    const common::Bytes bytes = link_.peekArrived();
    std::size_t expected = 0;
    const ops::FrameState state = ops::frameState(bytes, &expected);
    if (e.watch.ready(scheduler_.elapsedMs() * 1000, bytes.size(), state, expected)) runTick(e, false);
}

void ReplyWait::timerTick(Entry& e) {
    if (e.waiting && e.extended) return;  // the frame still arriving has its own deadline
    if (e.waiting) {
        const common::Bytes bytes = link_.peekArrived();
        std::size_t expected = 0;
        const ops::FrameState state = ops::frameState(bytes, &expected);
        // A long reply at a low speed that is still coming in is worth its own transfer time.
        if (e.watch.extendAtTimeout(scheduler_.elapsedMs() * 1000, state, expected, bytes.size())) {
            // The tick is skipped but the timer and the poll keep running, so the poll ends this
            // wait.
            e.extended = true;
            return;
        }
    }
    runTick(e, true);
}

void ReplyWait::runTick(Entry& e, bool fromTimer) {
    const bool wasWaiting = e.waiting;
    disarmed(e);
    e.inTick = true;
    // Clears the flag even when a tick started by the timer throws, since that exception passes
    // through; otherwise later changes of the timer would be ignored.
    struct Done {
        Entry& e;
        ~Done() { e.inTick = false; }
    } done{e};
    if (fromTimer) {
        e.tick();  // the timer's own guard reports a failure
    } else {
        try {
            e.tick();
        } catch (const std::exception& ex) {
            log_.append(ex.what());
        } catch (...) {
            log_.append("Unknown exception");
        }
    }
    // This must come before the restart below: with the flag still set, the change handler would
    // return early and the new wait would not be armed.
    e.inTick = false;
    if (!e.timer->enabled()) return;
    if (wasWaiting || (fastOn_ && fastOn_())) {
        // The next wait counts from the request this tick has just sent.
        e.timer->setEnabled(false);
        e.timer->setEnabled(true);
    }
}

}  // namespace app
