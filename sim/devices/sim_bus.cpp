#include "sim/devices/sim_bus.h"

#include <algorithm>
#include <utility>

#include "sim/devices/telegrams.h"

namespace sim {

namespace {

constexpr int kSlaveBitsPerByte = 11;  // 8 data bits, even parity, one stop bit
constexpr int kTurnaroundBits = 11;
constexpr int kResetGapBits = 33;

std::int64_t bitsUs(int bits, int baud) {
    return (static_cast<std::int64_t>(bits) * 1'000'000) / baud;
}

}  // namespace

SimBus::SimBus(TimeSource nowUs) : now_(std::move(nowUs)) {}

std::int64_t SimBus::byteEndUs(std::int64_t startUs, std::size_t index, int baud, int bitsPerByte) {
    return startUs + (static_cast<std::int64_t>(index + 1) * bitsPerByte * 1'000'000) / baud;
}

SimMeter& SimBus::addMeter(MeterConfig config) {
    std::lock_guard lock(mutex_);
    auto meter = std::make_unique<SimMeter>(std::move(config), mutex_);
    SimMeter& ref = *meter;
    slaves_.push_back(std::move(meter));
    meters_.push_back(&ref);
    return ref;
}

BusSlave& SimBus::addSlave(std::unique_ptr<BusSlave> slave) {
    std::lock_guard lock(mutex_);
    slaves_.push_back(std::move(slave));
    return *slaves_.back();
}

std::vector<SimMeter*> SimBus::meters() const {
    std::lock_guard lock(mutex_);
    return meters_;
}

SimMeter* SimBus::meterAt(int primary) const {
    std::lock_guard lock(mutex_);
    for (auto* m : meters_)
        if (m->primary() == primary) return m;
    return nullptr;
}

std::vector<common::Bytes> SimBus::received() const {
    std::lock_guard lock(mutex_);
    advance();
    return received_;
}

void SimBus::clearReceived() {
    std::lock_guard lock(mutex_);
    advance();
    received_.clear();
}

std::vector<common::Bytes> SimBus::takeReceived() {
    std::lock_guard lock(mutex_);
    advance();
    return std::exchange(received_, {});
}

std::int64_t SimBus::transmit(const common::Bytes& data, int baud, int bitsPerByte) {
    std::lock_guard lock(mutex_);
    advance();
    if (baud <= 0 || data.empty()) return std::max(txFreeUs_, now_());
    const std::int64_t start = std::max(txFreeUs_, now_());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::int64_t s = i == 0 ? start : byteEndUs(start, i - 1, baud, bitsPerByte);
        pendingTx_.push_back({s, byteEndUs(start, i, baud, bitsPerByte), data[i], baud});
    }
    txFreeUs_ = pendingTx_.back().endUs;
    return txFreeUs_;
}

void SimBus::abortTransmit() {
    std::lock_guard lock(mutex_);
    advance();
    const std::int64_t now = now_();
    // The byte being shifted out finishes; the ones still in the buffer are gone.
    while (!pendingTx_.empty() && pendingTx_.back().startUs >= now) pendingTx_.pop_back();
    txFreeUs_ = pendingTx_.empty() ? now : pendingTx_.back().endUs;
}

common::Bytes SimBus::takeArrived() {
    std::lock_guard lock(mutex_);
    advance();
    const std::int64_t now = now_();
    common::Bytes out;
    auto it = upstream_.begin();
    for (; it != upstream_.end() && it->endUs <= now; ++it) out.push_back(it->value);
    upstream_.erase(upstream_.begin(), it);
    return out;
}

void SimBus::dropArrived() {
    std::lock_guard lock(mutex_);
    advance();
    const std::int64_t now = now_();
    auto it =
        std::find_if(upstream_.begin(), upstream_.end(), [&](const SlaveByte& b) { return b.endUs > now; });
    upstream_.erase(upstream_.begin(), it);
}

std::optional<std::int64_t> SimBus::nextEventUs() const {
    std::lock_guard lock(mutex_);
    advance();
    std::optional<std::int64_t> next;
    if (!pendingTx_.empty()) next = pendingTx_.front().endUs;
    for (const auto& b : upstream_)
        if (!next || b.endUs < *next) next = b.endUs;
    return next;
}

void SimBus::advance() const {
    const std::int64_t now = now_();
    while (!pendingTx_.empty() && pendingTx_.front().endUs <= now) {
        const MasterByte b = pendingTx_.front();
        pendingTx_.pop_front();
        feed(b);
    }
}

void SimBus::feed(const MasterByte& b) const {
    // A receiver that sees a long pause inside a telegram gives the telegram up.
    if (!splitter_.empty() && b.startUs - lastByteEndUs_ > bitsUs(kResetGapBits, b.baud)) splitter_.clear();
    if (splitter_.empty())
        frameBaud_ = b.baud;
    else if (frameBaud_ != b.baud)
        frameBaud_ = 0;
    lastByteEndUs_ = b.endUs;
    splitter_.push(b.value, [this](const common::Bytes& telegram) { dispatch(telegram, frameBaud_, lastByteEndUs_); });
}

std::vector<SimBus::Exchange> SimBus::exchanges() const {
    std::lock_guard lock(mutex_);
    advance();
    return exchanges_;
}

std::int64_t SimBus::floorUs() const {
    std::int64_t total = 0;
    for (const auto& e : exchanges()) {
        total += bitsUs(static_cast<int>((e.requestBytes + e.replyBytes) * kSlaveBitsPerByte), e.baud);
        if (e.replyBytes == 0) total += bitsUs(330, e.baud) + 50'000;
    }
    return total;
}

void SimBus::dispatch(const common::Bytes& telegram, int baud, std::int64_t endUs) const {
    received_.push_back(telegram);
    if (baud == 0 || !isValidFrame(telegram)) return;
    Exchange& exchange = exchanges_.emplace_back(Exchange{telegram.size(), 0, baud});
    for (const auto& slave : slaves_) {
        const int slaveBaud = slave->baud();
        if (slaveBaud != baud) continue;  // at another speed the slave's UART sees only noise
        auto answer = slave->onTelegram(telegram);
        if (!answer || answer->bytes.empty()) continue;
        exchange.replyBytes = std::max(exchange.replyBytes, answer->bytes.size());
        const std::int64_t startUs = endUs + bitsUs(kTurnaroundBits, slaveBaud) +
                                     static_cast<std::int64_t>(answer->extraDelayMs) * 1000;
        const common::Bytes& bytes = answer->bytes;
        if (answer->pauseAfter > 0 && answer->pauseAfter < bytes.size()) {
            const auto cut = bytes.begin() + static_cast<std::ptrdiff_t>(answer->pauseAfter);
            const std::int64_t restUs = byteEndUs(startUs, answer->pauseAfter - 1, slaveBaud, kSlaveBitsPerByte) +
                                        static_cast<std::int64_t>(answer->pauseMs) * 1000;
            putOnLine(common::Bytes(bytes.begin(), cut), startUs, slaveBaud);
            putOnLine(common::Bytes(cut, bytes.end()), restUs, slaveBaud);
            continue;
        }
        putOnLine(bytes, startUs, slaveBaud);
    }
}

void SimBus::putOnLine(const common::Bytes& bytes, std::int64_t startUs, int baud) const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        SlaveByte b{i == 0 ? startUs : byteEndUs(startUs, i - 1, baud, kSlaveBitsPerByte),
                    byteEndUs(startUs, i, baud, kSlaveBitsPerByte), bytes[i]};
        auto overlap = std::find_if(upstream_.begin(), upstream_.end(), [&](const SlaveByte& u) {
            return b.startUs < u.endUs && u.startUs < b.endUs;
        });
        if (overlap != upstream_.end()) {
            // Two slaves sending at once: a bit is 1 only where both send 1.
            overlap->value &= b.value;
            overlap->startUs = std::min(overlap->startUs, b.startUs);
            overlap->endUs = std::max(overlap->endUs, b.endUs);
            continue;
        }
        auto pos = std::upper_bound(upstream_.begin(), upstream_.end(), b.startUs,
                                    [](std::int64_t s, const SlaveByte& u) { return s < u.startUs; });
        upstream_.insert(pos, b);
    }
}

}  // namespace sim
