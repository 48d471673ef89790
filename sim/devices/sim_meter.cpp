#include "sim/devices/sim_meter.h"

#include <algorithm>
#include <stdexcept>

#include "sim/devices/telegrams.h"

namespace sim {

namespace {

constexpr std::uint8_t kSndNke = 0x40;
constexpr std::uint8_t kSelect = 0xFD;
constexpr std::uint8_t kAll = 0xFE;        // every slave acts and answers
constexpr std::uint8_t kBroadcast = 0xFF;  // every slave acts, none answers

struct BaudCode {
    std::uint8_t ci;
    int baud;
};
// Baud-rate switch commands of the link layer: a long frame with this CI and no data.
constexpr std::array<BaudCode, 8> kBaudCodes{{
    {0xB8, 300},
    {0xB9, 600},
    {0xBA, 1200},
    {0xBB, 2400},
    {0xBC, 4800},
    {0xBD, 9600},
    {0xBE, 19200},
    {0xBF, 38400},
}};

bool isReqUd2(std::uint8_t c) {
    return c == 0x5B || c == 0x7B;
}
bool isReqUd1(std::uint8_t c) {
    return c == 0x5A || c == 0x7A;
}

}  // namespace

SimMeter::SimMeter(MeterConfig config, std::recursive_mutex& busMutex)
    : mutex_(busMutex), config_(std::move(config)) {
    if (config_.primary < 0 || config_.primary > 250)
        throw std::invalid_argument("a meter's primary address is 0 to 250");
    if (config_.baud <= 0) throw std::invalid_argument("a meter's baud rate must be positive");
    idBytes_ = bcdId(config_.id);
    manufacturer_ = manufacturerCode("SIM");
    const common::Bytes& first = !config_.replies.empty() ? config_.replies.front() : config_.reply;
    // The identity a real meter selects on is the one in its own fixed header.
    if (isValidFrame(first) && first[0] == 0x68 && first[6] == 0x72 && first.size() >= 9 + 8) {
        manufacturer_ = static_cast<std::uint16_t>(first[11] | (first[12] << 8));
        version_ = first[13];
        medium_ = first[14];
    }
    if (config_.manufacturer) manufacturer_ = manufacturerCode(*config_.manufacturer);
    if (config_.version) version_ = *config_.version;
    if (config_.medium) medium_ = *config_.medium;
}

int SimMeter::primary() const {
    std::lock_guard lock(mutex_);
    return config_.primary;
}

std::string SimMeter::id() const {
    std::lock_guard lock(mutex_);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 3; i >= 0; --i) {
        s += kDigits[idBytes_[i] >> 4];
        s += kDigits[idBytes_[i] & 0x0F];
    }
    return s;
}

std::uint16_t SimMeter::manufacturer() const {
    std::lock_guard lock(mutex_);
    return manufacturer_;
}

std::uint8_t SimMeter::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::uint8_t SimMeter::medium() const {
    std::lock_guard lock(mutex_);
    return medium_;
}

int SimMeter::baud() const {
    std::lock_guard lock(mutex_);
    return config_.baud;
}

bool SimMeter::selected() const {
    std::lock_guard lock(mutex_);
    return selected_;
}

std::vector<common::Bytes> SimMeter::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void SimMeter::setOnline(bool online) {
    std::lock_guard lock(mutex_);
    online_ = online;
}

void SimMeter::setReply(common::Bytes reply) {
    std::lock_guard lock(mutex_);
    config_.reply = std::move(reply);
    config_.replies.clear();
    nextReply_ = 0;
}

void SimMeter::setReplies(std::vector<common::Bytes> replies) {
    std::lock_guard lock(mutex_);
    config_.replies = std::move(replies);
    config_.reply.clear();
    nextReply_ = 0;
}

void SimMeter::setLateRepliesAtFd(int count, int byMs) {
    std::lock_guard lock(mutex_);
    config_.lateRepliesAtFd = count;
    config_.lateByMs = byMs;
}

std::optional<SlaveAnswer> SimMeter::answer(common::Bytes bytes) const {
    return SlaveAnswer{std::move(bytes), config_.replyDelayMs};
}

std::optional<SlaveAnswer> SimMeter::onTelegram(const common::Bytes& t) {
    std::lock_guard lock(mutex_);
    if (!online_ || !isValidFrame(t)) return std::nullopt;
    if (t[0] == 0x10) return onShort(t[1], t[2], t);
    return onLong(t);
}

std::optional<SlaveAnswer> SimMeter::onShort(std::uint8_t c, std::uint8_t a, const common::Bytes& t) {
    const bool mine = a == config_.primary || a == kAll || (a == kSelect && selected_);
    const bool all = a == kBroadcast;
    if (!mine && !all) return std::nullopt;
    received_.push_back(t);
    if (c == kSndNke) {
        nextReply_ = 0;
        if (a == kSelect || all) selected_ = false;
        if (all) return std::nullopt;
        return answer({kAck});
    }
    if (all) return std::nullopt;
    if (isReqUd2(c)) {
        if (a == kSelect && config_.lostRepliesAtFd > 0) {
            --config_.lostRepliesAtFd;
            return std::nullopt;
        }
        auto reply = nextReply();
        if (reply.empty()) return std::nullopt;
        auto late = answer(std::move(reply));
        if (a == kSelect && config_.lateRepliesAtFd > 0) {
            --config_.lateRepliesAtFd;
            late->extraDelayMs += config_.lateByMs;
        }
        return late;
    }
    if (isReqUd1(c)) return answer({kAck});  // no alarm data to report
    return std::nullopt;
}

std::optional<SlaveAnswer> SimMeter::onLong(const common::Bytes& t) {
    const std::uint8_t c = t[4], a = t[5], ci = t[6];
    const std::uint8_t* data = t.data() + 7;
    const std::size_t size = t.size() - 9;
    if (c != 0x53 && c != 0x73) return std::nullopt;  // not a SND_UD
    if (a == kSelect && ci == 0x52) {
        received_.push_back(t);
        // A selection that does not match deselects, so only the last one matched stays at FD.
        selected_ = matchesSelection(data, size);
        if (!selected_) return std::nullopt;
        return answer({kAck});
    }
    const bool mine = a == config_.primary || a == kAll || (a == kSelect && selected_);
    const bool all = a == kBroadcast;
    if (!mine && !all) return std::nullopt;
    received_.push_back(t);
    auto baud =
        std::find_if(kBaudCodes.begin(), kBaudCodes.end(), [&](const BaudCode& b) { return b.ci == ci; });
    if (baud != kBaudCodes.end()) {
        // The acknowledgement still goes out at the old speed: the bus timed it before this call.
        config_.baud = baud->baud;
        settings_.changes.push_back("baud " + std::to_string(baud->baud));
    } else if (ci == 0x51) {
        applyCommand(common::Bytes(data, data + size));
    }
    if (all) return std::nullopt;
    return answer({kAck});
}

bool SimMeter::matchesSelection(const std::uint8_t* data, std::size_t size) const {
    if (size != 4 && size != 8) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t mask = data[i], own = idBytes_[i];
        if ((mask >> 4) != 0xF && (mask >> 4) != (own >> 4)) return false;
        if ((mask & 0x0F) != 0xF && (mask & 0x0F) != (own & 0x0F)) return false;
    }
    if (size == 4) return true;
    const std::array<std::uint8_t, 4> own{static_cast<std::uint8_t>(manufacturer_ & 0xFF),
                                          static_cast<std::uint8_t>(manufacturer_ >> 8), version_, medium_};
    for (std::size_t i = 0; i < 4; ++i)
        if (data[4 + i] != 0xFF && data[4 + i] != own[i]) return false;
    return true;
}

common::Bytes SimMeter::nextReply() {
    const std::vector<common::Bytes> single{config_.reply};
    const auto& list = !config_.replies.empty() ? config_.replies : single;
    if (list.front().empty() && list.size() == 1) return {};
    common::Bytes r = list[nextReply_ % list.size()];
    nextReply_ = (nextReply_ + 1) % list.size();
    showChanges(r);
    return r;
}

}  // namespace sim
