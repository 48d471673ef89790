#pragma once
// Timers, the event queue and waits on Qt's event loop.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/scheduler.h"

namespace gui {

class QtScheduler : public platform::Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;
    void post(std::function<void()> fn) override;
    void postDelayed(int delayMs, std::function<void()> fn) override;
    void sleep(int ms) override;
    void processEventsFor(int ms) override;
    std::int64_t elapsedMs() const override;

private:
    void runOnePosted();
    std::mutex postedLock_;
    std::deque<std::function<void()>> posted_;
    // Posted work is delivered to this object, so nothing runs once the scheduler is gone.
    std::unique_ptr<QObject> context_;
    std::map<TimerId, QPointer<QTimer>> timers_;
    TimerId nextId_ = 1;
    QElapsedTimer elapsed_;
};

}  // namespace gui
