#pragma once
// A scheduler on a virtual clock: timers, posts and sleeps happen in virtual milliseconds, in a
// fixed order, and never wait on the wall clock. Worker threads take part: virtual time moves on
// only while every registered worker sleeps or has finished, so a run with a worker is repeatable.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/scheduler.h"

namespace sim {

class VirtualScheduler : public platform::Scheduler {
public:
    // The user-interface thread is the thread that creates the scheduler.
    VirtualScheduler();
    ~VirtualScheduler() override;
    VirtualScheduler(const VirtualScheduler&) = delete;
    VirtualScheduler& operator=(const VirtualScheduler&) = delete;

    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;
    void post(std::function<void()> fn) override;
    void postDelayed(int delayMs, std::function<void()> fn) override;
    // User-interface thread: time moves on by ms, only workers run meanwhile (the thread is blocked).
    // A worker: blocks until virtual time reaches now + ms.
    void sleep(int ms) override;
    // User-interface thread: runs the events of the next ms of virtual time, nested, then returns.
    void processEventsFor(int ms) override;
    std::int64_t elapsedMs() const override { return now(); }
    // Call workerStarted() on the UI thread just before starting the thread (it is then claimed by
    // the first other thread that calls in), or first thing on the worker; the former keeps time
    // from moving on before the worker has begun. A worker may wait for the UI thread to run its
    // posts, but the UI thread must not join a worker that still sleeps in virtual time.
    void workerStarted() override;
    void workerFinished() override;

    // Virtual milliseconds since the scheduler was made.
    std::int64_t now() const;
    // Runs every event due in the next ms of virtual time, in time order; posts first.
    void runFor(std::int64_t ms);
    // Runs events until pred() holds (checked before and after every event) or limitMs pass.
    bool runUntil(const std::function<bool()>& pred, std::int64_t limitMs);

    bool isUiThread() const { return std::this_thread::get_id() == uiThread_; }
    int activeTimerCount() const;
    // How long a worker may stay awake (neither sleeping nor finished) before the run fails.
    void setWatchdog(std::chrono::milliseconds limit);

private:
    struct TimerEntry {
        int interval = 1;
        std::int64_t due = 0;
        std::uint64_t seq = 0;
        bool firing = false;
        std::shared_ptr<std::function<void()>> tick;
    };
    struct Worker {
        bool asleep = false;
        std::int64_t deadline = 0;
        std::chrono::steady_clock::time_point awakeSince;
    };
    using Key = std::pair<std::int64_t, std::uint64_t>;  // due time, then order of scheduling

    // Runs at most one event due at or before target (advancing time to it); false when none is
    // left, after moving the clock to target. uiEvents false: only workers run (a blocked UI thread).
    bool step(std::int64_t target, bool uiEvents);
    void runUntilTime(std::int64_t target, const std::function<bool()>* pred, bool* met);
    bool anyWorkerAwake() const;
    void waitForWorkers(std::unique_lock<std::mutex>& lock, bool uiEvents);
    Worker* currentWorker();
    void workerSleep(int ms);
    [[noreturn]] void failStuck();

    std::thread::id uiThread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t now_ = 0;
    std::uint64_t seq_ = 0;
    TimerId nextTimerId_ = 1;
    std::map<TimerId, TimerEntry> timers_;
    std::map<Key, std::function<void()>> delayed_;
    std::deque<std::function<void()>> posts_;
    std::map<std::thread::id, Worker> workers_;
    int pendingWorkers_ = 0;  // announced on the UI thread before their thread started
    std::chrono::steady_clock::time_point pendingSince_;
    int threadsInSleep_ = 0;
    bool shutdown_ = false;
    bool failed_ = false;
    std::chrono::milliseconds watchdog_{20'000};
};

}  // namespace sim
