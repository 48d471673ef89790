/*
 * Runs timers, posts and delayed calls on the creating thread against a clock that jumps from one
 * due time to the next. The run and sleep calls on that thread loop over step(), which handles one
 * event or wakes the workers due, and moves now_ up to the target when nothing is left. Worker
 * threads block in workerSleep() until step() reaches their deadline, and step() in turn waits
 * until no worker is awake. One mutex guards this state and one condition variable signals its
 * changes; callbacks run with the mutex released, so they may call the scheduler again.
 */
#include "sim/world/virtual_scheduler.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace sim {

namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

VirtualScheduler::VirtualScheduler() : uiThread_(std::this_thread::get_id()) {}

// Woken sleepers still need mutex_ and changed_ on their way out of workerSleep(), so the members
// must outlive them.
VirtualScheduler::~VirtualScheduler() {
    std::unique_lock lock(mutex_);
    shutdown_ = true;
    for (auto& [id, w] : workers_) w.asleep = false;
    changed_.notify_all();
    // A worker still sleeping here returns at once; give it a moment to leave before the memory goes.
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return threadsInSleep_ == 0; });
}

platform::Scheduler::TimerId VirtualScheduler::startTimer(int intervalMs, std::function<void()> tick) {
    std::lock_guard lock(mutex_);
    TimerEntry entry;
    entry.interval = std::max(1, intervalMs);  // a 0 ms timer would spin forever at one instant
    entry.due = now_ + entry.interval;
    entry.seq = ++seq_;
    // Shared, so a tick that stops its own timer does not destroy the function while it runs.
    entry.tick = std::make_shared<std::function<void()>>(std::move(tick));
    const TimerId id = nextTimerId_++;
    timers_.emplace(id, std::move(entry));
    return id;
}

void VirtualScheduler::stopTimer(TimerId id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

void VirtualScheduler::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (shutdown_) return;
    if (!isUiThread()) currentWorker();
    posts_.push_back(std::move(fn));
    changed_.notify_all();
}

void VirtualScheduler::postDelayed(int delayMs, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (shutdown_) return;
    delayed_.emplace(Key{now_ + std::max(0, delayMs), ++seq_}, std::move(fn));
    changed_.notify_all();
}

std::int64_t VirtualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

int VirtualScheduler::activeTimerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(timers_.size());
}

void VirtualScheduler::setWatchdog(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    watchdog_ = limit;
}

void VirtualScheduler::workerStarted() {
    std::lock_guard lock(mutex_);
    if (isUiThread()) {
        // Announced by the creator before the thread runs, so time cannot slip past its start.
        ++pendingWorkers_;
        pendingSince_ = SteadyClock::now();
    } else {
        // Claims a waiting announcement first; otherwise the worker would be counted twice and the
        // leftover announcement would hold the clock.
        currentWorker();
        auto it = workers_.find(std::this_thread::get_id());
        if (it == workers_.end())
            workers_.emplace(std::this_thread::get_id(), Worker{false, 0, SteadyClock::now()});
    }
    changed_.notify_all();
}

void VirtualScheduler::workerFinished() {
    std::lock_guard lock(mutex_);
    if (isUiThread()) {
        if (pendingWorkers_ > 0) --pendingWorkers_;
    } else {
        // A worker may finish without an earlier call; claiming here uses up its announcement,
        // which would otherwise go on counting as an awake worker.
        currentWorker();
        workers_.erase(std::this_thread::get_id());
    }
    changed_.notify_all();
}

// Needs mutex_ held. Gives the caller's entry, turning an announcement into one if needed, or null
// for a thread nobody announced. The pointer survives changes to other map entries.
VirtualScheduler::Worker* VirtualScheduler::currentWorker() {
    auto it = workers_.find(std::this_thread::get_id());
    if (it != workers_.end()) return &it->second;
    if (pendingWorkers_ == 0) return nullptr;
    --pendingWorkers_;
    return &workers_.emplace(std::this_thread::get_id(), Worker{false, 0, pendingSince_}).first->second;
}

bool VirtualScheduler::anyWorkerAwake() const {
    if (pendingWorkers_ > 0) return true;
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w.second.asleep; });
}

void VirtualScheduler::sleep(int ms) {
    if (!isUiThread()) return workerSleep(ms);
    if (ms <= 0) return;
    const std::int64_t target = now() + ms;
    while (step(target, false)) {
    }
}

void VirtualScheduler::processEventsFor(int ms) {
    if (!isUiThread()) return workerSleep(ms);
    runUntilTime(now() + std::max(0, ms), nullptr, nullptr);
}

void VirtualScheduler::workerSleep(int ms) {
    std::unique_lock lock(mutex_);
    if (shutdown_) return;
    Worker* w = currentWorker();
    if (ms <= 0) return;
    const std::int64_t deadline = now_ + ms;
    ++threadsInSleep_;
    if (w) {
        w->asleep = true;
        w->deadline = deadline;
        changed_.notify_all();
        // step() clears asleep in the same locked section that moves the clock, so time cannot run
        // on before this thread wakes.
        changed_.wait(lock, [&] { return shutdown_ || !w->asleep; });
    } else {
        // An unannounced thread only waits for the time; it does not hold the clock back.
        changed_.wait(lock, [&] { return shutdown_ || now_ >= deadline; });
    }
    --threadsInSleep_;
    changed_.notify_all();
}

void VirtualScheduler::runFor(std::int64_t ms) {
    if (!isUiThread()) throw std::logic_error("VirtualScheduler::runFor must run on the thread that made it");
    runUntilTime(now() + std::max<std::int64_t>(0, ms), nullptr, nullptr);
}

bool VirtualScheduler::runUntil(const std::function<bool()>& pred, std::int64_t limitMs) {
    if (!isUiThread())
        throw std::logic_error("VirtualScheduler::runUntil must run on the thread that made it");
    bool met = false;
    runUntilTime(now() + std::max<std::int64_t>(0, limitMs), &pred, &met);
    return met;
}

void VirtualScheduler::runUntilTime(std::int64_t target, const std::function<bool()>* pred, bool* met) {
    if (pred && (*pred)()) {
        *met = true;
        return;
    }
    while (step(target, true)) {
        if (pred && (*pred)()) {
            *met = true;
            return;
        }
    }
    // The last step may have moved the clock to target, so pred can hold now though it did not
    // before.
    if (pred) *met = (*pred)();
}

void VirtualScheduler::waitForWorkers(std::unique_lock<std::mutex>& lock, bool uiEvents) {
    const auto ready = [&] {
        // A pending post ends the wait as well, since the awake worker may itself be waiting for
        // the UI thread to run it.
        return shutdown_ || failed_ || !anyWorkerAwake() || (uiEvents && !posts_.empty());
    };
    while (!ready()) {
        auto oldest = SteadyClock::time_point::max();
        if (pendingWorkers_ > 0) oldest = pendingSince_;
        for (const auto& [id, w] : workers_)
            if (!w.asleep) oldest = std::min(oldest, w.awakeSince);
        if (SteadyClock::now() - oldest > watchdog_) failStuck();
        // The bounded wait lets the watchdog be checked even if nothing signals changed_.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void VirtualScheduler::failStuck() {
    failed_ = true;
    const std::string message =
        "VirtualScheduler: a worker thread has neither slept nor finished for " +
        std::to_string(watchdog_.count()) + " ms of real time at virtual time " + std::to_string(now_) +
        " ms; virtual time cannot move on. A worker must call Scheduler::sleep or workerFinished.";
    std::fprintf(stderr, "%s\n", message.c_str());
    throw std::runtime_error(message);
}

bool VirtualScheduler::step(std::int64_t target, bool uiEvents) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (uiEvents && !posts_.empty()) {
            // Taken off the queue and unlocked before the call, so fn may post or run nested
            // steps.
            auto fn = std::move(posts_.front());
            posts_.pop_front();
            lock.unlock();
            fn();
            return true;
        }
        if (shutdown_ || failed_ || !anyWorkerAwake()) break;
        waitForWorkers(lock, uiEvents);
    }

    std::optional<std::int64_t> workerDue;
    for (const auto& [id, w] : workers_)
        if (w.asleep && (!workerDue || w.deadline < *workerDue)) workerDue = w.deadline;

    auto timer = timers_.end();
    if (uiEvents) {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.firing) continue;  // a tick that waits inside itself is not run again nested
            if (timer == timers_.end() ||
                Key{it->second.due, it->second.seq} < Key{timer->second.due, timer->second.seq})
                timer = it;
        }
    }
    auto delayed = uiEvents ? delayed_.begin() : delayed_.end();
    std::optional<Key> uiDue;
    if (timer != timers_.end()) uiDue = Key{timer->second.due, timer->second.seq};
    // The earlier of the two candidates stays and the other iterator is set to its end, which
    // later tells the kinds apart.
    if (delayed != delayed_.end() && (!uiDue || delayed->first < *uiDue)) {
        uiDue = delayed->first;
        timer = timers_.end();
    } else {
        delayed = delayed_.end();
    }

    // Workers due at the same instant run before the UI events of that instant.
    if (workerDue && *workerDue <= target && (!uiDue || *workerDue <= uiDue->first)) {
        now_ = std::max(now_, *workerDue);
        const auto woke = SteadyClock::now();
        // Wakes the workers whose deadline has come together: with deadlines 30, 30 and 50 the
        // first two wake at 30.
        for (auto& [id, w] : workers_) {
            if (w.asleep && w.deadline <= now_) {
                w.asleep = false;
                w.awakeSince = woke;
            }
        }
        changed_.notify_all();
        return true;
    }
    // From 40 with target 100 and the next event at 130, the clock stops at 100 and the event
    // stays.
    if (!uiDue || uiDue->first > target) {
        if (target > now_) {
            now_ = target;
            changed_.notify_all();
        }
        return false;
    }

    if (uiDue->first > now_) {
        now_ = uiDue->first;
        changed_.notify_all();
    }
    if (delayed != delayed_.end()) {
        auto fn = std::move(delayed->second);
        // Erased before the call, or a nested step would find the same entry again.
        delayed_.erase(delayed);
        lock.unlock();
        fn();
        return true;
    }

    TimerEntry& t = timer->second;
    // With interval 10, due 20 and the clock at 55, next would be 30, so it becomes 65.
    std::int64_t next = t.due + t.interval;
    if (next <= now_) next = now_ + t.interval;  // overdue after a blocking wait: fire once, no burst
    t.due = next;
    // A fresh seq puts the next tick behind events already scheduled for that instant.
    t.seq = ++seq_;
    t.firing = true;
    const TimerId id = timer->first;
    auto tick = t.tick;
    lock.unlock();
    const auto done = [&] {
        std::lock_guard relock(mutex_);
        // Looked up again by id, as the tick may have stopped the timer and left t dangling.
        auto it = timers_.find(id);
        if (it != timers_.end()) it->second.firing = false;
    };
    try {
        (*tick)();
    } catch (...) {
        // Without this a tick that throws would leave firing set and its timer skipped from then
        // on.
        done();
        throw;
    }
    done();
    return true;
}

}  // namespace sim
