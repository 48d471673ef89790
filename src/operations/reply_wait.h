#pragma once
// "Fast replies": a reply wait ends as soon as the reply is complete instead of after the full
// response timeout. EN 13757-2 lets a master decide early: a complete frame followed by
// 11 bit times of silence is the whole answer, and a slave that has not begun after 330 bit
// times + 50 ms will not answer. The timer's own tick at "Timeout" stays the latest moment,
// except that a frame still arriving then is waited for, for at most its own transfer time.
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "link/line_timing.h"

namespace ops {

// How often a wait looks at the bytes received, in milliseconds.
inline constexpr int kReplyPollMs = 1;

// The line speed of a speed text as the serial link opens it (2400 for anything else).
int lineBaud(const std::string& speedText);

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

}  // namespace ops
