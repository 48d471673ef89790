#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "history/history.h"
#include "history/lines.h"

namespace history {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Readings stored in one transaction at most: a backlog goes in large steps (each step writes its
// index pages once more), and another writer waits no more than a fraction of a second for one.
constexpr std::size_t kBatchLimit = 5000;
// A failed store is tried again after this long (or at once when flush asks).
constexpr auto kRetryAfter = std::chrono::seconds(2);
constexpr auto kRetentionEvery = std::chrono::hours(1);
constexpr std::int64_t kDayMs = 86'400'000;

std::int64_t systemUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Why readings are not being stored; each one is reported once until a store succeeds.
enum class Failure { None, Open, Busy, Full, Other };

}  // namespace

struct Writer::Impl {
    std::string path;
    std::string file;  // the path as the lines show it
    Report report;
    Database::Options options;

    std::mutex mutex;
    std::condition_variable wake;     // the writer's thread
    std::condition_variable room;     // add, waiting for room
    std::condition_variable settled;  // flush
    std::deque<Reading> queue;
    std::uint64_t added = 0;        // readings accepted so far; the queue holds the last ones
    std::uint64_t settledUpTo = 0;  // readings stored
    std::uint64_t attemptsStarted = 0, attemptsDone = 0;
    bool lastFailed = false;
    bool flushAsked = false;
    bool stopping = false;
    bool failing = false;
    std::uint64_t dropped = 0;
    bool droppedReported = false;
    bool dropNoticeDue = false;
    int retentionDays = 0;
    bool retentionAsked = false;
    std::uint64_t retentionAsks = 0;     // setRetentionDays calls so far
    std::uint64_t retentionSettled = 0;  // of them, run or failed
    std::function<std::int64_t()> clock = systemUtcMs;
    std::thread thread;

    void say(const std::string& line) {
        if (report) report(std::string(kLinePrefix) + line);
    }
    void run();
};

Writer::Writer(std::string path, Report report, Database::Options options) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->file = outsideText(impl_->path);
    impl_->report = std::move(report);
    impl_->options = std::move(options);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

Writer::~Writer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->room.notify_all();
    impl_->thread.join();
}

void Writer::add(Reading reading) {
    Impl& w = *impl_;
    std::unique_lock lock(w.mutex);
    // While readings are being stored the queue empties in moments: wait for room rather than
    // lose one. While they cannot be stored, nothing is waited for.
    w.room.wait(lock, [&w] { return w.queue.size() < kQueueLimit || w.failing || w.stopping; });
    if (w.queue.size() >= kQueueLimit) {
        ++w.dropped;
        if (!w.droppedReported) {
            // Said by the writer's thread, where every line of the writer comes from.
            w.droppedReported = w.dropNoticeDue = true;
            lock.unlock();
            w.wake.notify_all();
        }
        return;
    }
    w.queue.push_back(std::move(reading));
    ++w.added;
    lock.unlock();
    w.wake.notify_all();
}

void Writer::setRetentionDays(int days) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->retentionDays = std::max(0, days);
        impl_->retentionAsked = true;
        ++impl_->retentionAsks;
    }
    impl_->wake.notify_all();
}

void Writer::setClock(std::function<std::int64_t()> utcMs) {
    std::lock_guard lock(impl_->mutex);
    impl_->clock = utcMs ? std::move(utcMs) : systemUtcMs;
}

void Writer::flush() {
    Impl& w = *impl_;
    std::unique_lock lock(w.mutex);
    const std::uint64_t target = w.added, retention = w.retentionAsks, attempt = w.attemptsStarted;
    w.flushAsked = true;
    w.wake.notify_all();
    // Stored, or a try begun after this call has failed.
    w.settled.wait(lock, [&] {
        return (w.settledUpTo >= target && w.retentionSettled >= retention) ||
               (w.attemptsDone > attempt && w.lastFailed);
    });
}

void Writer::Impl::run() {
    std::unique_ptr<Database> db;
    bool openReported = false;
    // Opens the database (its lines are the open's own, reported once while it keeps failing).
    const auto open = [&] {
        db = Database::open(
            path,
            [this, &openReported](const std::string& line) {
                if (!openReported && report) report(line);
            },
            options);
        openReported = !db;
        return db != nullptr;
    };
    // At once, so that a damaged file is set aside when the program starts.
    Failure failure = open() ? Failure::None : Failure::Open;
    std::vector<Reading> batch;  // being stored: taken from the queue's front, kept until stored
    auto retryAt = SteadyClock::now() + kRetryAfter;
    auto retentionAt = SteadyClock::time_point::max();

    for (;;) {
        std::unique_lock lock(mutex);
        failing = failure != Failure::None;
        for (;;) {
            const auto now = SteadyClock::now();
            const bool work = !batch.empty() || !queue.empty();
            const bool retentionDue = retentionAsked || now >= retentionAt;
            if (dropNoticeDue) {
                dropNoticeDue = false;
                lock.unlock();
                say(std::to_string(kQueueLimit) +
                    " readings are waiting to be stored; newer ones are dropped " +
                    "until they can be stored (" + file + ")");
                lock.lock();
                continue;
            }
            if (!work && !retentionAsked) {
                settledUpTo = added;
                retentionSettled = retentionAsks;
                flushAsked = false;
                settled.notify_all();
            }
            if (!work && stopping) return;
            const bool mayTry = failure == Failure::None || stopping ||
                                (flushAsked && (work || retentionAsked)) || now >= retryAt;
            if ((work || retentionDue) && mayTry) break;
            const auto until = work || retentionDue ? retryAt : retentionAt;
            if (until == SteadyClock::time_point::max())
                wake.wait(lock);
            else
                wake.wait_until(lock, until);
        }
        while (batch.size() < kBatchLimit && !queue.empty()) {
            batch.push_back(std::move(queue.front()));
            queue.pop_front();
        }
        const std::uint64_t batchEnd = added - queue.size();  // the count up to the batch's last reading
        room.notify_all();
        const bool retention = retentionAsked || SteadyClock::now() >= retentionAt;
        const int days = retentionDays;
        const std::uint64_t asks = retentionAsks;
        const auto utcNow = clock;
        const bool finalTry = stopping;
        ++attemptsStarted;
        lock.unlock();

        Failure result = db || open() ? Failure::None : Failure::Open;
        std::string error;
        if (db && !batch.empty() && !db->store(batch, &error)) {
            const int code = db->lastErrorCode() & 0xFF;
            result = code == SQLITE_BUSY   ? Failure::Busy
                     : code == SQLITE_FULL ? Failure::Full
                                           : Failure::Other;
            // Anything but a lock or a full disk may be a damaged file: the next try opens it
            // again, which checks it.
            if (result == Failure::Other) db.reset();
        }
        std::optional<bool> retentionRan;
        if (db && result == Failure::None && retention)
            retentionRan = days <= 0 || db->deleteOlderThan(utcNow() - days * kDayMs) >= 0;

        if (result == Failure::None) {
            batch.clear();
            if (failure != Failure::None) {
                std::string line = "readings are stored again (" + file + ")";
                lock.lock();
                if (dropped > 0) line += "; " + std::to_string(dropped) + " readings were dropped meanwhile";
                dropped = 0;
                droppedReported = false;
                lock.unlock();
                say(line);
            }
        } else if (result != failure) {
            switch (result) {
                case Failure::Busy:
                    say(file +
                        " is locked by another program for too long; readings are kept and stored when " +
                        "it is free");
                    break;
                case Failure::Full:
                    say("disk full, readings are not being stored (" + file + ")");
                    break;
                case Failure::Other:
                    say("readings cannot be stored (" + file + "): " + error);
                    break;
                case Failure::Open:  // the open has said why
                case Failure::None:
                    break;
            }
        }

        lock.lock();
        failure = result;
        failing = failure != Failure::None;
        if (retentionRan) {
            retentionSettled = asks;
            retentionAsked = retentionAsks != asks;
            // A removal that failed (the file locked for long) is tried again soon.
            retentionAt = SteadyClock::now() + (*retentionRan ? kRetentionEvery : std::chrono::minutes(1));
        }
        attemptsDone = attemptsStarted;
        lastFailed = failing;
        if (failing) {
            // What was waiting stays queued.
            retryAt = SteadyClock::now() + kRetryAfter;
            flushAsked = false;
            room.notify_all();
        } else {
            settledUpTo = batchEnd;
        }
        settled.notify_all();
        if (failing && finalTry) {
            const std::uint64_t lost = batch.size() + queue.size();
            lock.unlock();
            if (lost > 0)
                say(std::to_string(lost) + " readings could not be stored before the end (" + file + ")");
            return;
        }
    }
}

}  // namespace history
