/*
 * Judges from the bytes so far and the clock whether a reply wait may end. frameState classifies
 * the bytes, and its result is handed to FrameWatch at each poll. start must run before the first
 * ready, because it fixes the silence limit and clears what the previous wait left behind;
 * extendAtTimeout in turn relies on the arrival time that ready recorded.
 */
#include "operations/reply_wait.h"

#include <algorithm>
#include <exception>

#include "common/text.h"

namespace ops {

using links::bitTimeUs;
using links::kBitsPerByte;

namespace {

constexpr std::int64_t kSilenceBits = 11;       // the gap that ends a slave's answer
constexpr std::int64_t kLatestStartBits = 330;  // a slave begins its answer within this
constexpr std::int64_t kLatestStartExtraUs = 50'000;
constexpr std::int64_t kPollSlackUs = 2'000;  // the wait looks at the line once a millisecond
// The L field counts at most 255 bytes; two start bytes, two length bytes, the checksum and the
// stop byte add six.
constexpr std::size_t kLongestFrame = 255 + 6;

}  // namespace

int lineBaud(const std::string& speedText) {
    const auto speed = common::parseInt(speedText);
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
            // The fourth byte is tested only once it is there. With L = 3 the frame wants 9 bytes,
            // and surplus bytes still count as Complete.
            if (b[1] != b[2] || (b.size() >= 4 && b[3] != 0x68)) return FrameState::Garbage;
            return want(b[1] + 6u);
        default:
            return FrameState::Garbage;
    }
}

void FrameWatch::start(std::int64_t startUs, std::int64_t requestEndUs, int baud, bool serialTiming) {
    baud_ = baud;
    serialTiming_ = serialTiming;
    // At 2400 baud this is about 137.5 + 50 + 2 = 189.5 ms after the later of the two moments.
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
    // Tested before Partial, or a frame that broke off would keep an extended wait going for ever.
    if (extendedUntil_ >= 0 && nowUs >= extendedUntil_) return true;
    const std::int64_t silence = nowUs - lastByte_;
    // A frame begun is waited for until the response timeout decides: a loaded machine or a
    // converter can hold its bytes back far longer than the line's own gaps.
    if (state == FrameState::Partial) return false;
    return silence >= bitTimeUs(kSilenceBits, baud_);
}

bool FrameWatch::extendAtTimeout(std::int64_t nowUs, FrameState state, std::size_t expected, std::size_t) {
    if (!serialTiming_ || extendedUntil_ >= 0 || lastByte_ < 0) return false;
    const bool arriving =
        state == FrameState::Partial ||
        (state == FrameState::Complete && nowUs - lastByte_ < bitTimeUs(kSilenceBits, baud_));
    if (!arriving || nowUs - lastByte_ >= bitTimeUs(kLatestStartBits, baud_)) return false;
    // Until both length bytes are in, expected is 0 and the longest frame, 261 bytes, sets the
    // extra time.
    const std::size_t frame = expected ? expected : kLongestFrame;
    extendedUntil_ = nowUs + bitTimeUs(static_cast<std::int64_t>(frame) * kBitsPerByte, baud_);
    return true;
}

}  // namespace ops
