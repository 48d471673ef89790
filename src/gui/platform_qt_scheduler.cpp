#include "gui/platform_qt_scheduler.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace gui {

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {
    elapsed_.start();
}

// The timers are children of the context and go with it.
QtScheduler::~QtScheduler() = default;

platform::Scheduler::TimerId QtScheduler::startTimer(int intervalMs, std::function<void()> tick) {
    auto* timer = new QTimer(context_.get());
    timer->setInterval(std::max(intervalMs, 0));
    QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(tick)] { tick(); });
    timer->start();
    TimerId id = nextId_++;
    timers_[id] = timer;
    return id;
}

void QtScheduler::stopTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The tick that stops its own timer is still running inside the timer's signal.
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    timers_.erase(it);
}

void QtScheduler::post(std::function<void()> fn) {
    // The work itself waits in our own queue under a standard mutex, so a worker's writes before
    // the post are ordered before the work for race checkers too; Qt's event only says "run one".
    {
        std::lock_guard lock(postedLock_);
        posted_.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(context_.get(), [this] { runOnePosted(); }, Qt::QueuedConnection);
}

void QtScheduler::runOnePosted() {
    std::function<void()> fn;
    {
        std::lock_guard lock(postedLock_);
        if (posted_.empty()) return;
        fn = std::move(posted_.front());
        posted_.pop_front();
    }
    fn();
}

void QtScheduler::postDelayed(int delayMs, std::function<void()> fn) {
    if (QThread::currentThread() == context_->thread()) {
        QTimer::singleShot(std::max(delayMs, 0), context_.get(), std::move(fn));
        return;
    }
    // A single shot must be armed on the thread that owns the context.
    QObject* context = context_.get();
    post([context, delayMs, fn = std::move(fn)]() mutable {
        QTimer::singleShot(std::max(delayMs, 0), context, std::move(fn));
    });
}

void QtScheduler::sleep(int ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void QtScheduler::processEventsFor(int ms) {
    if (QThread::currentThread() != context_->thread()) {
        sleep(ms);
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // A repeating wake-up ends each blocking wait for events; a single shot could fire a little
    // early and leave the last wait with nothing to wake it.
    QTimer wakeUp;
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(std::clamp(ms, 1, 5));
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::int64_t QtScheduler::elapsedMs() const {
    return elapsed_.elapsed();
}

}  // namespace gui
