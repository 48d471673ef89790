#include "operations/reply_wait.h"

#include <algorithm>
#include <exception>

#include "common/text.h"

namespace ops {

namespace {

constexpr std::int64_t kSilenceBits = 11;       // the gap that ends a slave's answer
constexpr std::int64_t kLatestStartBits = 330;  // a slave begins its answer within this
constexpr std::int64_t kLatestStartExtraUs = 50'000;
constexpr std::int64_t kPollSlackUs = 2'000;  // the wait looks at the line once a millisecond
constexpr int kBitsPerByte = 11;
constexpr std::size_t kLongestFrame = 255 + 6;

}  // namespace

std::int64_t bitTimeUs(std::int64_t bits, int baud) {
    if (baud <= 0) baud = 2400;
    return (bits * 1'000'000 + baud - 1) / baud;
}

int lineBaud(const forms::SettingsForm& settings) {
    const auto speed = common::parseInt(settings.Combo_com_speed.text());
    for (int s : {300, 2400, 4800, 9600, 19200})
        if (speed && *speed == s) return s;
    return 2400;
}

FrameState frameState(const common::Bytes& b, std::size_t* expected) {
    if (expected) *expected = 0;
    if (b.empty()) return FrameState::Nothing;
    auto want = [&](std::size_t n) {
        if (expected) *expected = n;
        return b.size() >= n ? FrameState::Complete : FrameState::Partial;
    };
    switch (b[0]) {
        case 0xE5:
            return want(1);
        case 0x10:
            return want(5);
        case 0x68:
            if (b.size() < 3) return FrameState::Partial;
            if (b[1] != b[2] || (b.size() >= 4 && b[3] != 0x68)) return FrameState::Garbage;
            return want(b[1] + 6u);
        default:
            return FrameState::Garbage;
    }
}

void FrameWatch::start(std::int64_t startUs, std::int64_t requestEndUs, int baud, bool serialTiming) {
    baud_ = baud;
    serialTiming_ = serialTiming;
    silentLimit_ = std::max(startUs, requestEndUs) + bitTimeUs(kLatestStartBits, baud) + kLatestStartExtraUs +
                   kPollSlackUs;
    lastByte_ = -1;
    extendedUntil_ = -1;
    seen_ = 0;
}

bool FrameWatch::ready(std::int64_t nowUs, std::size_t totalBytes, FrameState state, std::size_t) {
    if (totalBytes != seen_) {
        seen_ = totalBytes;
        lastByte_ = nowUs;
    }
    if (totalBytes == 0) return serialTiming_ && nowUs >= silentLimit_;
    if (!serialTiming_) return state == FrameState::Complete;
    if (extendedUntil_ >= 0 && nowUs >= extendedUntil_) return true;
    const std::int64_t silence = nowUs - lastByte_;
    if (state == FrameState::Partial) return silence >= bitTimeUs(kLatestStartBits, baud_);  // given up
    return silence >= bitTimeUs(kSilenceBits, baud_);
}

bool FrameWatch::extendAtTimeout(std::int64_t nowUs, FrameState state, std::size_t expected, std::size_t) {
    if (!serialTiming_ || extendedUntil_ >= 0 || lastByte_ < 0) return false;
    const bool arriving =
        state == FrameState::Partial ||
        (state == FrameState::Complete && nowUs - lastByte_ < bitTimeUs(kSilenceBits, baud_));
    if (!arriving || nowUs - lastByte_ >= bitTimeUs(kLatestStartBits, baud_)) return false;
    const std::size_t frame = expected ? expected : kLongestFrame;
    extendedUntil_ = nowUs + bitTimeUs(static_cast<std::int64_t>(frame) * kBitsPerByte, baud_);
    return true;
}

ReplyWait::ReplyWait(platform::Scheduler& scheduler, links::LinkManager& link,
                     const forms::SettingsForm& settings, common::EventLog& log, std::function<bool()> fastOn)
    : scheduler_(scheduler), link_(link), settings_(settings), log_(log), fastOn_(std::move(fastOn)) {}

ReplyWait::~ReplyWait() {
    for (auto& e : entries_)
        if (e->poll) scheduler_.stopTimer(e->poll);
}

void ReplyWait::attach(ui::Timer& timer, std::function<void()> tick) {
    auto entry = std::make_unique<Entry>();
    Entry& e = *entry;
    e.timer = &timer;
    e.tick = std::move(tick);
    entries_.push_back(std::move(entry));
    timer.onTimer = [this, &e] { timerTick(e); };
    timer.changed.connect([this, &e] {
        if (e.inTick) return;  // the tick's own restarts are handled when it returns
        if (e.timer->enabled() && !e.waiting)
            armed(e);
        else if (!e.timer->enabled() && e.waiting)
            disarmed(e);
    });
}

bool ReplyWait::serialTiming() const {
    return link_.chosenLink() == links::LinkKind::Serial;
}

void ReplyWait::armed(Entry& e) {
    if (!fastOn_ || !fastOn_()) return;
    e.waiting = true;
    e.extended = false;
    const std::int64_t nowUs = scheduler_.elapsedMs() * 1000;
    const auto& ls = link_.state();
    const std::int64_t writeMs = ls.lastWriteMs.load();
    const int baud = lineBaud(settings_);
    const std::int64_t requestEndUs =
        writeMs < 0 ? nowUs
                    : writeMs * 1000 +
                          bitTimeUs(static_cast<std::int64_t>(ls.lastWriteSize.load()) * kBitsPerByte, baud);
    e.watch.start(nowUs, requestEndUs, baud, serialTiming());
    if (e.poll) scheduler_.stopTimer(e.poll);
    e.poll = scheduler_.startTimer(kPollMs, [this, &e] { poll(e); });
}

void ReplyWait::disarmed(Entry& e) {
    e.waiting = false;
    e.extended = false;
    if (e.poll) scheduler_.stopTimer(e.poll);
    e.poll = 0;
}

void ReplyWait::poll(Entry& e) {
    if (!e.timer->enabled()) {
        disarmed(e);
        return;
    }
    const common::Bytes bytes = link_.peekReceived(link_.chosenLink());
    std::size_t expected = 0;
    const FrameState state = frameState(bytes, &expected);
    if (e.watch.ready(scheduler_.elapsedMs() * 1000, bytes.size(), state, expected)) runTick(e, false);
}

void ReplyWait::timerTick(Entry& e) {
    if (e.waiting && e.extended) return;  // the frame still arriving has its own deadline
    if (e.waiting) {
        const common::Bytes bytes = link_.peekReceived(link_.chosenLink());
        std::size_t expected = 0;
        const FrameState state = frameState(bytes, &expected);
        // A long reply at a low speed that is still coming in is worth its own transfer time.
        if (e.watch.extendAtTimeout(scheduler_.elapsedMs() * 1000, state, expected, bytes.size())) {
            e.extended = true;
            return;
        }
    }
    runTick(e, true);
}

void ReplyWait::runTick(Entry& e, bool fromTimer) {
    const bool wasWaiting = e.waiting;
    disarmed(e);
    e.inTick = true;
    struct Done {
        Entry& e;
        ~Done() { e.inTick = false; }
    } done{e};
    if (fromTimer) {
        e.tick();  // the timer's own guard reports a failure
    } else {
        try {
            e.tick();
        } catch (const std::exception& ex) {
            log_.append(ex.what());
        } catch (...) {
            log_.append("Unknown exception");
        }
    }
    e.inTick = false;
    if (!e.timer->enabled()) return;
    if (wasWaiting || (fastOn_ && fastOn_())) {
        // The next wait counts from the request this tick has just sent.
        e.timer->setEnabled(false);
        e.timer->setEnabled(true);
    }
}

}  // namespace ops
