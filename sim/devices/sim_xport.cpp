/*
 * Carries bytes between one TCP connection and the simulated bus. Incoming pieces go to the bus at
 * once; what the bus sends back gathers in collected_ until the bus has no further event, then
 * moves to outputs_ and leaves from there when due. The host drives this by calling poll() at the
 * time nextWakeUs() gives.
 */
#include "sim/devices/sim_xport.h"

namespace sim {

SimXport::SimXport(SimBus& bus, XportOptions options) : bus_(bus), options_(options) {}

void SimXport::connected(TcpPipe pipe) {
    pipe_ = std::move(pipe);
    ++connections_;
    collected_.clear();
    outputs_.clear();
    // Bytes left from an earlier connection must not reach the new one.
    bus_.dropArrived();
}

void SimXport::disconnected() {
    pipe_ = {};
    collected_.clear();
    outputs_.clear();
}

void SimXport::received(const common::Bytes& piece) {
    if (isConnected() && !piece.empty()) bus_.transmit(piece, options_.baud);
}

std::optional<std::int64_t> SimXport::nextWakeUs() const {
    std::optional<std::int64_t> wake = bus_.nextEventUs();
    if (!wake && !collected_.empty()) wake = nowUs();
    if (const auto due = outputs_.nextDueUs(); due && (!wake || *due < *wake)) wake = due;
    return wake;
}

void SimXport::poll() {
    const common::Bytes arrived = bus_.takeArrived();
    collected_.insert(collected_.end(), arrived.begin(), arrived.end());
    // The answer goes out once the line is quiet, split in two when asked.
    if (!collected_.empty() && !bus_.nextEventUs()) {
        // With splitting on, 11 bytes go as 5 and 6; a single byte goes whole.
        const std::size_t half =
            options_.splitReplies && collected_.size() > 1 ? collected_.size() / 2 : collected_.size();
        outputs_.add(nowUs(), common::Bytes(collected_.begin(),
                                            collected_.begin() + static_cast<std::ptrdiff_t>(half)));
        if (half < collected_.size())
            outputs_.add(
                nowUs() + options_.splitGapMs * 1000,
                common::Bytes(collected_.begin() + static_cast<std::ptrdiff_t>(half), collected_.end()));
        collected_.clear();
    }
    outputs_.sendDue(nowUs(), pipe_);
}

}  // namespace sim
