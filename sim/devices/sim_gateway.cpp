#include "sim/devices/sim_gateway.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::int64_t kUsPerMs = 1000;

}  // namespace

SimGateway::SimGateway(SimBus& bus, GatewayOptions options) : bus_(bus), options_(std::move(options)) {}

void SimGateway::connected(TcpPipe pipe) {
    pipe_ = std::move(pipe);
    ++connections_;
    masterPackets_ = 0;
    assembly_.clear();
    waiting_.clear();
    exchange_.reset();
    outputs_.clear();
    if (options_.announce) queuePacket(gateway::statusPacket(options_.networkNumber, 0, {}), nowUs());
    flush();
}

void SimGateway::disconnected() {
    pipe_ = {};
    outputs_.clear();
    waiting_.clear();
    exchange_.reset();
    assembly_.clear();
}

void SimGateway::sendRaw(const common::Bytes& piece) {
    if (pipe_.send) pipe_.send(piece);
}

void SimGateway::sendStatus(gateway::Status status) {
    queuePacket(gateway::statusPacket(options_.networkNumber, 0, status), nowUs());
    flush();
}

void SimGateway::sendData(const common::Bytes& telegram, gateway::Status status) {
    queuePacket(gateway::dataPacket(options_.networkNumber, 0, 0xA1, telegram, status), nowUs());
    flush();
}

void SimGateway::queuePacket(common::Bytes packet, std::int64_t atUs) {
    if (!stray_.empty()) {
        packet.insert(packet.begin(), stray_.begin(), stray_.end());
        stray_.clear();
    }
    std::size_t at = 0;
    for (std::size_t size : options_.pieces) {
        if (at >= packet.size()) break;
        const std::size_t n = std::min(size, packet.size() - at);
        outputs_.add(atUs, common::Bytes(packet.begin() + static_cast<std::ptrdiff_t>(at),
                                         packet.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
        atUs += options_.pieceGapMs * kUsPerMs;
    }
    if (at < packet.size())
        outputs_.add(atUs, common::Bytes(packet.begin() + static_cast<std::ptrdiff_t>(at), packet.end()));
    // Later answers never overtake earlier pieces.
    outputs_.sortByDue();
}

void SimGateway::received(const common::Bytes& piece) {
    if (!isConnected()) return;
    assembly_.insert(assembly_.end(), piece.begin(), piece.end());
    while (assembly_.size() >= gateway::kPacketSize) {
        const common::Bytes packet(assembly_.begin(), assembly_.begin() + gateway::kPacketSize);
        assembly_.erase(assembly_.begin(), assembly_.begin() + gateway::kPacketSize);
        if (options_.hangUpAfterPackets > 0 && ++masterPackets_ >= options_.hangUpAfterPackets) {
            hangUp();
            return;
        }
        auto parsed = gateway::parseMasterPacket(packet);
        if (auto* bad = std::get_if<gateway::PacketFault>(&parsed)) {
            faults_.push_back(bad->text);
            queuePacket(gateway::statusPacket(options_.networkNumber, 0, bad->status), nowUs());
            continue;
        }
        auto& good = std::get<gateway::MasterPacket>(parsed);
        if (options_.checkNetworkNumber && good.network != options_.networkNumber) {
            faults_.push_back("network number");
            queuePacket(gateway::statusPacket(options_.networkNumber, good.counter,
                                              {.result = 1, .flags1 = gateway::flags1::kNetworkNumber}),
                        nowUs());
            continue;
        }
        packets_.push_back(good);
        waiting_.push_back(std::move(good));
    }
    startNext();
    flush();
}

void SimGateway::startNext() {
    if (exchange_ || waiting_.empty()) return;
    auto request = std::move(waiting_.front());
    waiting_.pop_front();
    if (nextStatus_) {
        queuePacket(gateway::statusPacket(options_.networkNumber, request.counter, *nextStatus_),
                    nowUs() + options_.answerDelayMs * kUsPerMs);
        nextStatus_.reset();
        startNext();
        return;
    }
    bus_.dropArrived();
    const std::int64_t sent = bus_.transmit(request.telegram, options_.baud);
    exchange_ = Exchange{std::move(request), sent, {}};
}

void SimGateway::answer(const gateway::MasterPacket& request, const common::Bytes& reply) {
    const std::int64_t at = nowUs() + options_.answerDelayMs * kUsPerMs;
    if (!reply.empty()) {
        common::Bytes telegram(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  reply.size(), gateway::kMaxTelegram)));
        queuePacket(gateway::dataPacket(options_.networkNumber, request.counter, request.kind, telegram), at);
    } else if (options_.timeoutStatus) {
        queuePacket(gateway::statusPacket(options_.networkNumber, request.counter,
                                          {.result = 1, .flags2 = gateway::flags2::kTimeout}),
                    at);
    }
}

std::optional<std::int64_t> SimGateway::nextWakeUs() const {
    std::optional<std::int64_t> wake;
    auto earliest = [&wake](std::int64_t t) { wake = wake ? std::min(*wake, t) : t; };
    if (const auto due = outputs_.nextDueUs()) earliest(*due);
    if (exchange_) {
        if (nowUs() < exchange_->sentUs)
            earliest(exchange_->sentUs);
        else
            earliest(bus_.nextEventUs().value_or(nowUs()));
    }
    return wake;
}

void SimGateway::poll() {
    if (exchange_) {
        const common::Bytes arrived = bus_.takeArrived();
        exchange_->reply.insert(exchange_->reply.end(), arrived.begin(), arrived.end());
        // Every slave's answer is on the line once the request has been heard.
        if (nowUs() >= exchange_->sentUs && !bus_.nextEventUs()) {
            auto done = std::move(*exchange_);
            exchange_.reset();
            answer(done.request, done.reply);
            startNext();
        }
    }
    flush();
}

void SimGateway::flush() {
    outputs_.sendDue(nowUs(), pipe_);
}

}  // namespace sim
