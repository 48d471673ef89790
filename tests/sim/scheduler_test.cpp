/*
 * Checks the virtual clock on which the simulation runs. Time moves only when a test runs the
 * scheduler or something sleeps on it, so each test can state the exact millisecond of an event.
 * Most tests record their events in a Trace and compare the whole list, which covers order and
 * time together. The later tests add a worker thread, which must announce itself before it starts
 * and report its end, so that time waits for it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sim/world/virtual_scheduler.h"
#include "ui/form.h"
#include "ui/timer.h"

namespace {

using ::testing::ElementsAre;

// "name@ms" for every event, in the order it ran.
struct Trace {
    // Keeps a reference, so the scheduler has to outlive the trace.
    explicit Trace(sim::VirtualScheduler& scheduler) : s(scheduler) {}
    sim::VirtualScheduler& s;
    std::vector<std::string> events;
    // Reads the clock while the callback runs, so the entry shows when the event really ran and
    // not when it was due.
    void operator()(const std::string& name) { events.push_back(name + "@" + std::to_string(s.now())); }
};

// Posts run at 0, before time moves. x and y are both due at 100 and run in the order they were
// started. The end of the run counts as well: ticks due exactly at 200 still run, while z's next
// one at 300 does not.
TEST(VirtualScheduler, RunsEventsInTimeOrderPostsFirstAndTiesInSchedulingOrder) {
    sim::VirtualScheduler s;
    Trace t{s};
    s.startTimer(100, [&] { t("x"); });
    s.startTimer(100, [&] { t("y"); });
    s.startTimer(150, [&] { t("z"); });
    s.postDelayed(120, [&] { t("d"); });
    s.post([&] { t("p1"); });
    s.post([&] { t("p2"); });
    s.runFor(200);
    EXPECT_THAT(t.events, ElementsAre("p1@0", "p2@0", "x@100", "y@100", "d@120", "z@150", "x@200", "y@200"));
    EXPECT_EQ(s.now(), 200);
    // Running for no time must leave the clock where it is.
    s.runFor(0);
    EXPECT_EQ(s.now(), 200);
}

TEST(VirtualScheduler, TicksMayStopAndStartTimersIncludingTheirOwn) {
    sim::VirtualScheduler s;
    Trace t{s};
    // Declared ahead of the callbacks, which capture them by reference and read the IDs only when
    // they run, after the assignments.
    platform::Scheduler::TimerId self = 0, other = 0, later = 0;
    self = s.startTimer(100, [&] {
        t("self");
        s.stopTimer(self);                              // one shot
        s.stopTimer(other);                             // due at the same instant: must not run
        later = s.startTimer(50, [&] { t("later"); });  // counts from now
    });
    other = s.startTimer(100, [&] { t("other"); });
    // Started at 100 with an interval of 50, the new timer ticks at 150, 200 and 250; its next
    // tick at 300 lies beyond 260.
    s.runFor(260);
    EXPECT_THAT(t.events, ElementsAre("self@100", "later@150", "later@200", "later@250"));
    s.stopTimer(later);
    // The other two were stopped inside the tick, so nothing may be left.
    EXPECT_EQ(s.activeTimerCount(), 0);
}

// Switching off and on must not resume the old count, which would give a tick at 200. Changing the
// interval of a running timer starts the count again too.
TEST(VirtualScheduler, ReenablingAWindowTimerRestartsItsCount) {
    sim::VirtualScheduler s;
    ui::Form form("Form1");
    ui::Timer timer(&form, "Timer_respond", s, 100);
    std::vector<std::int64_t> ticks;
    timer.onTimer = [&] { ticks.push_back(s.now()); };
    timer.setEnabled(true);
    s.runFor(150);  // tick at 100
    timer.setEnabled(false);
    s.runFor(30);
    timer.setEnabled(true);  // at 180: next ticks at 280, 380
    s.runFor(220);
    timer.setInterval(50);  // at 400: restarts, 450
    s.runFor(60);
    EXPECT_THAT(ticks, ElementsAre(100, 280, 380, 450));
}

// Both timers are due at 100, but the slow one was scheduled for it at 0 and the fast one only at
// 80, so the slow one runs first. While it waits, posts and the other timer keep running.
TEST(VirtualScheduler, ProcessEventsForRunsTheNextMillisecondsNestedWithoutReenteringTheTick) {
    sim::VirtualScheduler s;
    Trace t{s};
    int depth = 0, calls = 0;
    s.startTimer(20, [&] { t("fast"); });
    s.startTimer(100, [&] {
        ++depth;
        EXPECT_EQ(depth, 1) << "a tick waiting inside itself must not run again nested";
        if (++calls == 1) {
            t("wait-begin");
            s.post([&] { t("posted"); });
            s.processEventsFor(150);  // longer than its own interval
            t("wait-end");
        } else {
            t("slow");
        }
        --depth;
    });
    // Returns at 250 although only 100 were asked for, because the tick that began at 100 waits
    // 150 inside itself.
    s.runFor(100);
    EXPECT_THAT(t.events, ElementsAre("fast@20", "fast@40", "fast@60", "fast@80", "wait-begin@100",
                                      "posted@100", "fast@100", "fast@120", "fast@140", "fast@160",
                                      "fast@180", "fast@200", "fast@220", "fast@240", "wait-end@250"));
    t.events.clear();
    s.runFor(10);  // the tick due at 200 is overdue: it runs once, now
    EXPECT_THAT(t.events, ElementsAre("slow@250", "fast@260"));
}

// Ticks due at 300, 600, 900 and 1200 fall into the sleep and shrink to one at 1400. The next is
// counted from that late tick, hence 1700 and 2000.
TEST(VirtualScheduler, SleepOnTheUiThreadBlocksEventsAndAnOverdueTimerFiresOnce) {
    sim::VirtualScheduler s;
    Trace t{s};
    s.startTimer(300, [&] { t("timer"); });
    s.post([&] {
        t("sleep");
        s.sleep(1400);
        t("awake");
    });
    s.runFor(2000);
    EXPECT_THAT(t.events, ElementsAre("sleep@0", "awake@1400", "timer@1400", "timer@1700", "timer@2000"));
}

// A worker in the style of the secondary search: it sleeps in virtual time and hands its updates
// to the UI thread. Whatever the real thread timing, the trace is the same.
std::vector<std::string> runWorkerScenario() {
    sim::VirtualScheduler s;
    Trace t{s};
    std::atomic<bool> done{false};
    s.startTimer(250, [&] { t("ui"); });
    s.workerStarted();  // announced before the thread starts, so time cannot slip past its start
    std::thread worker([&] {
        for (int i = 1; i <= 4; ++i) {
            s.sleep(100);
            // Taken on the worker before posting, so the trace shows the worker's time beside the
            // time the UI thread ran the update.
            const auto at = s.now();
            // Waits for the UI thread to run it, as the search worker does for its table writes.
            std::promise<void> ran;
            s.post([&t, &ran, i, at] {
                t("w" + std::to_string(i) + "/" + std::to_string(at));
                ran.set_value();
            });
            // The posted callback uses a promise local to this turn of the loop, so the worker may
            // not go on before it has run.
            ran.get_future().wait();
        }
        s.post([&] { done = true; });
        s.workerFinished();
    });
    // An EXPECT, so the join below is reached even on failure; destroying a thread that can still
    // be joined would end the program.
    EXPECT_TRUE(s.runUntil([&] { return done.load(); }, 10'000));
    worker.join();
    return t.events;
}

TEST(VirtualScheduler, WorkerSleepsAreDeterministic) {
    const auto first = runWorkerScenario();
    EXPECT_THAT(first, ElementsAre("w1/100@100", "w2/200@200", "ui@250", "w3/300@300", "w4/400@400"));
    // Repeated because a dependence on real thread timing might show only now and then.
    for (int run = 0; run < 20; ++run) ASSERT_EQ(runWorkerScenario(), first);
}

// The worker wakes at 300, 600 and 900, inside the UI thread's sleep of 1000. Its own times prove
// that it kept running, and its three posts run together at 1000.
TEST(VirtualScheduler, WorkerRunsWhileTheUiThreadSleepsButItsPostsWait) {
    sim::VirtualScheduler s;
    Trace t{s};
    std::vector<std::int64_t> workerTimes;
    s.workerStarted();
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            s.sleep(300);
            workerTimes.push_back(s.now());
            s.post([&] { t("post"); });
        }
        s.workerFinished();
    });
    s.post([&] { s.sleep(1000); });
    s.runFor(1000);
    // workerTimes is a plain vector written by the worker, so it may be read only after the join.
    worker.join();
    EXPECT_THAT(workerTimes, ElementsAre(300, 600, 900));
    EXPECT_THAT(t.events, ElementsAre("post@1000", "post@1000", "post@1000"));
}

TEST(VirtualScheduler, RunUntilStopsWhenThePredicateHoldsOrAtTheLimit) {
    sim::VirtualScheduler s;
    int ticks = 0;
    s.startTimer(100, [&] { ++ticks; });
    EXPECT_TRUE(s.runUntil([&] { return ticks == 3; }, 1000));
    EXPECT_EQ(s.now(), 300);
    // The limit counts from the present time: 300 + 250 = 550. Ticks at 400 and 500 bring the
    // count to 5.
    EXPECT_FALSE(s.runUntil([&] { return ticks == 100; }, 250));
    EXPECT_EQ(s.now(), 550);
    EXPECT_EQ(ticks, 5);
}

}  // namespace
