#pragma once
// "Fast replies": a reply-waiting timer ticks as soon as the reply is complete instead of after
// the full response timeout. EN 13757-2 lets a master decide early: a complete frame followed by
// 11 bit times of silence is the whole answer, and a slave that has not begun after 330 bit
// times + 50 ms will not answer. The timer's own tick at "Timeout" stays the latest moment,
// except that a frame still arriving then is waited for, for at most its own transfer time.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include "forms/settings_form.h"
#include "link/link_manager.h"
#include "platform/scheduler.h"
#include "ui/timer.h"

namespace ops {

// Microseconds of `bits` at `baud`, rounded up.
std::int64_t bitTimeUs(std::int64_t bits, int baud);
// The line speed in force: the settings' speed text as the serial link opens it.
int lineBaud(const forms::SettingsForm& settings);

enum class FrameState { Nothing, Complete, Partial, Garbage };
// What a reply collected so far is: a lone byte E5, a short frame or a long frame whose L field is
// satisfied (Complete), the unfinished start of one (Partial), or bytes that start none (Garbage).
// `expected` gets the length of the frame begun (0 when unknown).
FrameState frameState(const common::Bytes& bytes, std::size_t* expected = nullptr);

// The decision of one wait, fed with the time and the bytes collected so far. Pure: the UI-thread
// timers and the search worker drive it the same way.
class FrameWatch {
public:
    // startUs: when the wait began; requestEndUs: when the request has left the line (may be
    // earlier). serialTiming: bit times apply (the serial link); on the network links only a
    // complete reply ends the wait early.
    void start(std::int64_t startUs, std::int64_t requestEndUs, int baud, bool serialTiming);
    // New bytes seen at nowUs (possibly none). Returns true when the reply is complete now.
    bool ready(std::int64_t nowUs, std::size_t totalBytes, FrameState state, std::size_t expected);
    // At the response timeout: true when a frame is still arriving and is worth its transfer time.
    bool extendAtTimeout(std::int64_t nowUs, FrameState state, std::size_t expected, std::size_t have);

private:
    std::int64_t silentLimit_ = 0, lastByte_ = -1, extendedUntil_ = -1;
    std::size_t seen_ = 0;
    int baud_ = 2400;
    bool serialTiming_ = true;
};

// Drives the reply timers of the main window in fast mode. Each attached timer keeps its handler
// and its interval; the wait only moves the moment of the tick earlier (or, for a frame still
// arriving at the timeout, a little later).
class ReplyWait {
public:
    static constexpr int kPollMs = 1;

    ReplyWait(platform::Scheduler& scheduler, links::LinkManager& link, const forms::SettingsForm& settings,
              common::EventLog& log, std::function<bool()> fastOn);
    ~ReplyWait();
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;

    // The timer's handler becomes `tick`, run through the wait.
    void attach(ui::Timer& timer, std::function<void()> tick);

private:
    struct Entry {
        ui::Timer* timer = nullptr;
        std::function<void()> tick;
        platform::Scheduler::TimerId poll = 0;
        FrameWatch watch;
        bool waiting = false;
        bool extended = false;
        bool inTick = false;
    };
    void armed(Entry& e);
    void disarmed(Entry& e);
    void poll(Entry& e);
    void timerTick(Entry& e);
    void runTick(Entry& e, bool fromTimer);
    bool serialTiming() const;

    platform::Scheduler& scheduler_;
    links::LinkManager& link_;
    const forms::SettingsForm& settings_;
    common::EventLog& log_;
    std::function<bool()> fastOn_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace ops
