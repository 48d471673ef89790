#pragma once
// Time and the user-interface event queue, as the core sees them.
#include <cstdint>
#include <functional>

namespace platform {

class Scheduler {
public:
    using TimerId = std::uint64_t;
    virtual ~Scheduler() = default;

    // Runs tick on the user-interface thread every intervalMs until stopped.
    virtual TimerId startTimer(int intervalMs, std::function<void()> tick) = 0;
    virtual void stopTimer(TimerId id) = 0;

    // Hands fn to the user-interface thread; callable from any thread; runs in posting order.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once on the user-interface thread after delayMs.
    virtual void postDelayed(int delayMs, std::function<void()> fn) = 0;

    // Blocks the calling thread (the few blocking waits of the program).
    virtual void sleep(int ms) = 0;
    // Waits on the user-interface thread while letting its events run.
    virtual void processEventsFor(int ms) = 0;

    // Milliseconds since an arbitrary start; only differences mean anything.
    virtual std::int64_t elapsedMs() const = 0;

    // A worker thread announces itself so that virtual time can wait for it.
    virtual void workerStarted() {}
    virtual void workerFinished() {}
};

}  // namespace platform
