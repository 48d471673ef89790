#pragma once
// Short real waits for the real-I/O tests: events keep running while a condition is awaited.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace testing_io {

// The default limit is far above what any wait takes on an idle machine: it only decides how long
// a failing run takes, and a loaded two-core machine must never reach it.
inline bool waitFor(const std::function<bool()>& done, int limitMs = 10'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace testing_io
