#include "link/link_manager.h"

#include "mbus/frames.h"

namespace links {

LinkManager::LinkManager(platform::Platform& platform, common::EventLog& log, std::function<LinkSettings()> settings,
                         LinkHooks hooks)
    : platform_(platform),
      log_(log),
      settingsSource_(std::move(settings)),
      hooks_(std::move(hooks)),
      comm1_(platform.createSerialPort()),
      socket1_(platform.createTcpServer()),
      lumoClient_(platform.createTcpClient()),
      xportSocket_(platform.createTcpClient()),
      serial_({platform_, log_, state_, hooks_}, *comm1_),
      gateway_({platform_, log_, state_, hooks_}, *socket1_),
      lumo_({platform_, log_, state_, hooks_}, *lumoClient_, connectLumo),
      xport_({platform_, log_, state_, hooks_}, *xportSocket_, connectXport) {}

LinkManager::~LinkManager() = default;

Transport& LinkManager::transport(LinkKind kind) {
    switch (kind) {
        case LinkKind::Gateway:
            return gateway_;
        case LinkKind::Lumo:
            return lumo_;
        case LinkKind::Xport:
            return xport_;
        case LinkKind::Serial:
            break;
    }
    return serial_;
}

std::pair<LinkSettings, Transport*> LinkManager::current() {
    std::lock_guard lock(mutex_);
    if (!inOperation_ && settingsSource_) inForce_ = settingsSource_();
    return {inForce_, &transport(inForce_.kind)};
}

LinkKind LinkManager::chosenLink() { return current().first.kind; }

bool LinkManager::openLink() {
    LinkSettings settings;
    {
        std::lock_guard lock(mutex_);
        if (settingsSource_) inForce_ = settingsSource_();
        inOperation_ = true;
        settings = inForce_;
    }
    try {
        return transport(settings.kind).open(settings);
    } catch (...) {
        // The caller's exit path may not reach closeLink after a failed opening.
        std::lock_guard lock(mutex_);
        inOperation_ = false;
        throw;
    }
}

void LinkManager::closeLink() {
    auto [settings, link] = current();
    link->close(settings);
    if (hooks_.linkClosed) hooks_.linkClosed();
    std::lock_guard lock(mutex_);
    inOperation_ = false;
}

void LinkManager::sendWithStyle(const common::Bytes& telegram, const SendStyle& style) {
    auto [settings, link] = current();
    if (style.purgeFirst) link->purge();
    link->send(telegram, style, settings);
}

void LinkManager::sendTelegram(const common::Bytes& telegram, const SecretSpan& secret) {
    sendWithStyle(telegram, {.body = kBodyTelegram,
                             .purgeFirst = true,
                             .logSent = true,
                             .gatewayFailure = "Socket exception during sending telegram - ",
                             .serialFailure = "Can not write to serial COM port - ",
                             .secret = secret});
}

void LinkManager::sendRequest(int address) {
    auto a = static_cast<std::uint8_t>(address & 0xFF);
    const bool use5B = current().first.use5B;
    sendWithStyle(mbus::reqUd2(a, use5B), {.body = kBodyRequest,
                                           .gatewayFailure = "Socket exception during normal read - ",
                                           .serialFailure = "Can not write to COM port - reading device " + std::to_string(a),
                                           .serialFailureWithText = false});
}

void LinkManager::sendGatewayCommand(const common::Bytes& telegram) {
    Transport* link = current().second;
    try {
        NetworkNumber network;
        {
            std::lock_guard buffers(state_.bufferLock);
            network = state_.networkNumber;
        }
        common::Bytes packet = wrapPacket(telegram, kBodyRequest, state_.packetCounter, network);
        if (packet.empty()) return;
        clearGatewayBuffer();
        link->sendPacket(packet);
    } catch (const std::exception& e) {
        log_.append(std::string("Socket exception during setting DSV parameters - ") + e.what());
    }
}

std::optional<common::Bytes> LinkManager::takeReceived(const ReceiveStyle& style) {
    auto [settings, link] = current();
    return link->take(style, settings);
}

void LinkManager::clearGatewayBuffer() {
    std::lock_guard buffers(state_.bufferLock);
    state_.gatewayBuffer.clear();
    state_.gatewayArrived = false;
}

void LinkManager::clearXportBuffer() {
    std::lock_guard buffers(state_.bufferLock);
    state_.xportBuffer.clear();
}

void LinkManager::toggleSerialPort() { serial_.toggle(current().first); }

void LinkManager::closeListenerForApply() { gateway_.closeListener(); }

}  // namespace links
