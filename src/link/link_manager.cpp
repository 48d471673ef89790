/*
 * Routes link calls to one of four transports, picked by the kind in the settings in force. An
 * operation calls openLink, which freezes a copy of the settings, then sends and takes replies,
 * and finally closeLink, which lets the settings follow the window again. Between operations each
 * call asks the settings source afresh. The transports share one LinkState, whose buffer lock
 * guards the receive buffers, while the manager's own mutex guards the frozen settings and the
 * operation flag.
 */
#include "link/link_manager.h"

#include <utility>

#include "link/line_timing.h"
#include "mbus/frames.h"

namespace links {

// connectLumo and connectXport are still empty when the client transports are given them; the body
// fills them before any link can be opened.
LinkManager::LinkManager(platform::Platform& platform, common::EventLog& log,
                         std::function<LinkSettings()> settings, LinkHooks hooks)
    : platform_(platform),
      log_(log),
      settingsSource_(std::move(settings)),
      hooks_(std::move(hooks)),
      transportHooks_(hooks_),
      comm1_(platform.createSerialPort()),
      socket1_(platform.createTcpServer()),
      lumoClient_(platform.createTcpClient()),
      xportSocket_(platform.createTcpClient()),
      serial_({platform_, log_, state_, transportHooks_}, *comm1_),
      gateway_({platform_, log_, state_, transportHooks_}, *socket1_),
      lumo_({platform_, log_, state_, transportHooks_}, *lumoClient_, connectLumo),
      xport_({platform_, log_, state_, transportHooks_}, *xportSocket_, connectXport) {
    // Counts the waits instead of keeping a flag, so that overlapping waits end only when the last
    // one does: two starts and one end leave 1, which still blocks other operations.
    transportHooks_.connectWait = [this](bool waiting) {
        connectWaits_ += waiting ? 1 : -1;
        if (hooks_.connectWait) hooks_.connectWait(waiting);
    };
    // A ping or an automatic action never cuts into an operation that holds the link.
    transportHooks_.operationRunning = [this] {
        {
            // The lock ends before the window's hook is asked, since that hook may call back into
            // the manager and this mutex is not recursive.
            std::lock_guard lock(mutex_);
            if (inOperation_) return true;
        }
        return connectWaits_ > 0 || (hooks_.operationRunning && hooks_.operationRunning());
    };
    connectLumo = [this] { lumo_.connect(current().first); };
    connectXport = [this] { xport_.connect(current().first); };

    auto& server = *socket1_;
    server.onAccept = [this](int c) { gateway_.accepted(c, current().first); };
    server.onDisconnect = [this](int c) { gateway_.disconnected(c); };
    server.onError = [this](int, int code, const std::string&) { gateway_.error(code); };
    server.onRead = [this](int c, const common::Bytes& data) { gateway_.read(c, data, current().first); };
    server.onPeerHost = [this](int c, const std::string& host) { gateway_.peerHostFound(c, host); };
}

LinkManager::~LinkManager() = default;

// Serial leaves the switch and shares the final return, so a value outside the enumeration also
// yields the serial link.
const Transport& LinkManager::transport(LinkKind kind) const {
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

Transport& LinkManager::transport(LinkKind kind) {
    // as_const picks the const overload; without it this method would call itself forever. Casting
    // const away is valid because this object is not const here.
    return const_cast<Transport&>(std::as_const(*this).transport(kind));
}

// The settings source runs with the mutex held, so it must not call a manager method that asks for
// the settings in force. During an operation it is not asked, and changes in the window wait until
// closeLink.
LinkSettings LinkManager::inForce() const {
    std::lock_guard lock(mutex_);
    if (!inOperation_ && settingsSource_) inForce_ = settingsSource_();
    return inForce_;
}

// Settings and transport come from one snapshot, so they agree even if the window changes in
// between. The settings are a copy; the pointer refers to a member and lives as long as the
// manager.
std::pair<LinkSettings, Transport*> LinkManager::current() {
    LinkSettings settings = inForce();
    Transport* link = &transport(settings.kind);
    return {std::move(settings), link};
}

LinkKind LinkManager::chosenLink() const {
    return inForce().kind;
}

bool LinkManager::sendText(const common::Bytes& text) {
    const LinkSettings settings = inForce();
    switch (settings.kind) {
        case LinkKind::Serial:
            sendWithStyle(text, {.body = kBodyRequest, .serialFailure = "Can not write to serial COM port - "});
            return true;
        case LinkKind::Lumo:
            // Text that is not a full network number leaves the previous number in place, and the
            // command goes out with that one.
            parseNetworkNumber(settings.networkNumberText, state_.networkNumber);
            [[fallthrough]];
        case LinkKind::Gateway:
            sendGatewayCommand(text);
            return true;
        case LinkKind::Xport:
            // Old bytes are dropped before the connection check, so they are gone even when false
            // is returned.
            clearXportBuffer();
            if (!state_.xportConnected) return false;
            sendWithStyle(text, {.body = kBodyRequest});
            return true;
    }
    return false;
}

// Only an exception resets the operation flag here. When the transport returns false the flag
// stays set and the settings stay frozen, so the caller still has to call closeLink.
bool LinkManager::openLink() {
    LinkSettings settings;
    {
        std::lock_guard lock(mutex_);
        if (settingsSource_) inForce_ = settingsSource_();
        inOperation_ = true;
        settings = inForce_;
    }
    try {
        // Runs without the mutex: opening a client link runs connectLumo or connectXport, which
        // lock it again through current().
        return transport(settings.kind).open(settings);
    } catch (...) {
        // The caller's exit path may not reach closeLink after a failed opening.
        std::lock_guard lock(mutex_);
        inOperation_ = false;
        throw;
    }
}

// The flag is cleared last. Until then current() gives the link that was opened, even if another
// one has since been chosen in the window, and the linkClosed hook still sees an operation
// running.
void LinkManager::closeLink() {
    auto [settings, link] = current();
    link->close(settings);
    if (hooks_.linkClosed) hooks_.linkClosed();
    std::lock_guard lock(mutex_);
    inOperation_ = false;
}

void LinkManager::sendWithStyle(const common::Bytes& telegram, const SendStyle& style) {
    auto [settings, link] = current();
    // Purging comes before the send; afterwards it could drop the start of the reply.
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
    // Only the low byte of the address goes on the line: 261 (0x105) becomes 5, in the telegram
    // and in the failure text alike.
    auto a = static_cast<std::uint8_t>(address & 0xFF);
    const bool use5B = current().first.use5B;
    sendWithStyle(mbus::reqUd2(a, use5B),
                  {.body = kBodyRequest,
                   .gatewayFailure = "Socket exception during normal read - ",
                   .serialFailure = "Can not write to COM port - reading device " + std::to_string(a),
                   .serialFailureWithText = false});
}

// Wraps the telegram as a request with the current counter and sends it ready made through
// sendPacket. Exceptions end in the log, so the caller learns nothing of a failed send.
void LinkManager::sendGatewayCommand(const common::Bytes& telegram) {
    Transport* link = current().second;
    try {
        NetworkNumber network;
        {
            std::lock_guard buffers(state_.bufferLock);
            network = state_.networkNumber;
        }
        common::Bytes packet = wrapPacket(telegram, kBodyRequest, state_.packetCounter, network);
        // wrapPacket gives an empty result for a telegram that does not fit; then nothing is sent
        // and the receive buffer keeps its content.
        if (packet.empty()) return;
        // Emptied before sending, so that what arrives afterwards belongs to this command.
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

common::Bytes LinkManager::peekReceived(LinkKind kind) const {
    return transport(kind).peekArrived();
}

common::Bytes LinkManager::peekArrived() const {
    return transport(chosenLink()).peekArrived();
}

common::Bytes LinkManager::takeArrived() {
    return current().second->takeArrived();
}

void LinkManager::clearArrived() {
    current().second->clearArrived();
}

// A write started at 2000 ms counts from 2000000 us, plus the line time of its bytes. The result
// can lie after nowUs while bytes are still leaving. A negative stored time means no write yet.
std::int64_t LinkManager::requestEndUs(std::int64_t nowUs, int baud) const {
    const std::int64_t writeMs = state_.lastWriteMs.load();
    if (writeMs < 0) return nowUs;
    return writeMs * 1000 + bitTimeUs(static_cast<std::int64_t>(state_.lastWriteSize.load()) * kBitsPerByte, baud);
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

void LinkManager::toggleSerialPort() {
    serial_.toggle(current().first);
}

void LinkManager::closeListenerForApply() {
    gateway_.closeListener();
}

void LinkManager::openListener(const std::string& portText) {
    gateway_.openListener(portText, current().first);
}

void LinkManager::keepAliveTick() {
    const LinkSettings settings = current().first;
    if (settings.kind != LinkKind::Gateway) {
        // The link was changed; pings would go to another link.
        if (hooks_.keepAliveTimer.stop) hooks_.keepAliveTimer.stop();
        return;
    }
    // A ping during a read would empty the gateway's buffer and its answer would pass for the
    // meter's; without a gateway there is nobody to ping.
    if (!state_.gatewayConnected || transportHooks_.operationRunning()) return;
    log_.append("Ping on " + platform_.locale().longTime(platform_.clock().now()));
    // The ping goes out without openLink, so the operation flag stays clear and the settings are
    // read afresh for the send.
    sendTelegram(mbus::sndNke(249));
}

void LinkManager::closeSocketTick() {
    gateway_.closeSocketTick(current().first);
}

}  // namespace links
