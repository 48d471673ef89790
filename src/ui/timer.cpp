/*
 * Keeps at most one scheduler timer running, with id_ at 0 when there is none. Changes go through
 * restart(), which stops the old timer first.
 */
#include "ui/timer.h"

namespace ui {

Timer::Timer(Control* parent, std::string name, platform::Scheduler& scheduler, int intervalMs)
    : Control(parent, std::move(name)), scheduler_(scheduler), interval_(intervalMs) {}

// The scheduled callback captures this, so it must not outlive the object.
Timer::~Timer() { stop(); }

void Timer::stop() {
    if (id_) scheduler_.stopTimer(id_);
    id_ = 0;
}

void Timer::restart() {
    stop();
    if (running_ && interval_ > 0) id_ = scheduler_.startTimer(interval_, [this] { guard(onTimer); });
}

void Timer::setEnabled(bool enabled) {
    if (enabled == running_) return;
    running_ = enabled;
    restart();
    notify();
}

void Timer::setInterval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    restart();
    notify();
}

}  // namespace ui
