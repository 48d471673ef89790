#include "link/gateway_transport.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/text.h"

namespace links {

GatewayTransport::GatewayTransport(TransportContext context, platform::TcpServer& server)
    : c_(context), server_(server) {
    assembler_.onPacket = [this](const common::Bytes& packet) { packetArrived(packet); };
    assembler_.onWrongCount = [this](std::size_t count) { wrongCount(count); };
}

void GatewayTransport::forget() {
    assembler_.clear();
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.gatewayBuffer.clear();
    c_.state.gatewayArrived = false;
}

bool GatewayTransport::open(const LinkSettings&) {
    {
        std::lock_guard lock(c_.state.bufferLock);
        c_.state.gatewayBuffer.clear();
        c_.state.gatewayArrived = false;
    }
    return c_.state.gatewayConnected;
}

void GatewayTransport::close(const LinkSettings&) {
    purge();
}

void GatewayTransport::send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings&) {
    auto& s = c_.state;
    try {
        NetworkNumber network;
        {
            std::lock_guard lock(s.bufferLock);
            network = s.networkNumber;
        }
        const common::Bytes packet = wrapPacket(telegram, style.body, s.packetCounter, network);
        const bool reachable = style.gatewayNeedsBoth ? s.listenerOpen && s.gatewayConnected
                                                      : s.listenerOpen || s.gatewayConnected;
        // With the listener open but nobody dialled in there is nobody to send to.
        if (packet.empty() || !reachable || server_.connectionCount() == 0) return;
        purge();
        server_.send(0, packet);
        ++s.packetCounter;
    } catch (const std::exception& e) {
        c_.log.append(style.gatewayFailure + e.what());
    }
}

std::optional<common::Bytes> GatewayTransport::take(const ReceiveStyle& style, const LinkSettings& settings) {
    auto& s = c_.state;
    std::lock_guard lock(s.bufferLock);
    if (s.gatewayArrived) {
        s.gatewayArrived = false;
        s.overloadTicks = 0;
        return s.gatewayBuffer;
    }
    ++s.overloadTicks;
    if (s.overloadTicks <= settings.timerReload) return std::nullopt;
    c_.log.append(style.overloadLine);
    s.overloadTicks = 0;
    s.gatewayArrived = false;
    return s.gatewayBuffer;
}

void GatewayTransport::purge() {
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.gatewayBuffer.clear();
    c_.state.gatewayArrived = false;
}

common::Bytes GatewayTransport::peekArrived() const {
    std::lock_guard lock(c_.state.bufferLock);
    return c_.state.gatewayArrived ? c_.state.gatewayBuffer : common::Bytes{};
}

common::Bytes GatewayTransport::takeArrived() {
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.gatewayArrived = false;
    return std::exchange(c_.state.gatewayBuffer, {});
}

void GatewayTransport::sendPacket(const common::Bytes& packet) {
    // A gateway command goes out even before the gateway has announced itself.
    c_.state.listenerOpen = true;
    c_.state.gatewayConnected = true;
    server_.send(0, packet);
    ++c_.state.packetCounter;
}

std::string GatewayTransport::statusText(const LinkSettings&) const {
    if (c_.state.gatewayConnected) return "Gateway connected";
    return c_.state.listenerOpen ? "Waiting for a gateway" : "Gateway listener closed";
}

void GatewayTransport::openListener(const std::string& portText, const LinkSettings& settings) {
    if (portText.empty()) {
        c_.log.append("Socket port is not defined in Settings...");
        return;
    }
    forget();
    peerAddress_.clear();
    peerPort_ = 0;
    try {
        server_.close();
        int port = 59615;
        if (portText.find_first_not_of("0123456789") == std::string::npos && portText.size() <= 9)
            port = std::stoi(portText);
        server_.listen(port, settings.listenAddress);
        c_.state.listenerOpen = true;
        c_.state.gatewayConnected = false;
        c_.log.append("Socket is opened at port " + portText);
    } catch (const std::exception& e) {
        c_.log.append(std::string("Exception opening socket - ") + e.what());
        c_.state.listenerOpen = false;
    }
}

void GatewayTransport::closeListener() {
    c_.state.gatewayConnected = false;
    forget();
    if (c_.hooks.keepAliveTimer.stop) c_.hooks.keepAliveTimer.stop();
    if (c_.hooks.closeSocketTimer.stop) c_.hooks.closeSocketTimer.stop();
    if (!c_.state.listenerOpen) return;
    try {
        server_.close();
        c_.state.listenerOpen = false;
    } catch (const std::exception& e) {
        c_.log.append(std::string("Unknown socket exception - ") + e.what());
    }
}

void GatewayTransport::closeSocketTick(const LinkSettings& settings) {
    c_.state.listenerOpen = false;
    c_.state.gatewayConnected = false;
    openListener(settings.listenPortText, settings);
    // A failed opening is tried again ten minutes later.
    if (c_.state.listenerOpen && c_.hooks.closeSocketTimer.stop) c_.hooks.closeSocketTimer.stop();
}

void GatewayTransport::restartIdleTimer() {
    if (c_.hooks.closeSocketTimer.start) c_.hooks.closeSocketTimer.start(600000);
}

bool GatewayTransport::isRegistered(int connection) const {
    return c_.state.gatewayConnected && server_.peerAddress(connection) == peerAddress_ &&
           server_.peerPort(connection) == peerPort_;
}

void GatewayTransport::accepted(int connection, const LinkSettings& settings) {
    auto& p = c_.platform;
    if (settings.kind != LinkKind::Gateway) {
        // Nobody would read this gateway; it is told so rather than kept waiting.
        c_.log.append("Incoming request from LUMO/PADO ignored at " + timeNow(p) + ", " + dateNow(p));
        server_.disconnect(connection);
        return;
    }
    c_.log.append("Incoming request...");
    if (server_.connectionCount() > 1) {
        // The registered gateway keeps its registration, counter and idle time.
        c_.log.append("Incoming connection ignored at " + timeNow(p));
        server_.disconnect(connection);
        return;
    }
    try {
        peerAddress_ = server_.peerAddress(connection);
        peerPort_ = server_.peerPort(connection);
        peerHost_ = server_.peerHost(connection);
        hostKnown_ = !peerHost_.empty();
        firstPacketSeen_ = false;
        forget();
        c_.state.packetCounter = 1;
        c_.state.gatewayConnected = true;
        // The host name comes from a look-up that does not block; the line waits for it, or for
        // the gateway's first event, whichever comes first.
        connectedLinePending_ = true;
        if (hostKnown_) writeConnectedLine();
        if (c_.hooks.gatewayRegistered) c_.hooks.gatewayRegistered();
    } catch (const std::exception& e) {
        c_.log.append(std::string("Unknown socket exception - ") + e.what());
    }
    restartIdleTimer();
}

void GatewayTransport::writeConnectedLine() {
    if (!connectedLinePending_) return;
    connectedLinePending_ = false;
    auto& p = c_.platform;
    c_.log.append("Connected to " + peerAddress_ + ", " + peerHost_ + ", port No " +
                  std::to_string(peerPort_));
    c_.log.append(timeNow(p) + ",  " + dateNow(p));
    c_.log.append("\r");
}

void GatewayTransport::peerHostFound(int connection, const std::string& host) {
    if (!isRegistered(connection)) return;
    peerHost_ = host;
    hostKnown_ = true;
    if (connectedLinePending_)
        writeConnectedLine();
    else if (!host.empty())
        c_.log.append("Host name of " + peerAddress_ + ": " + host);
}

void GatewayTransport::disconnected(int connection) {
    if (!isRegistered(connection)) return;
    writeConnectedLine();
    c_.state.gatewayConnected = false;
    forget();
    auto& p = c_.platform;
    c_.log.append("Connection to " + peerAddress_ + " closed by client at " + dateNow(p) + ", " + timeNow(p));
}

void GatewayTransport::error(int code) {
    c_.log.append("Socket error #" + std::to_string(code));
}

void GatewayTransport::read(int connection, const common::Bytes& data, const LinkSettings& settings) {
    // Only the registered gateway is heard; a refused one may still be on its way out.
    if (!isRegistered(connection)) return;
    writeConnectedLine();
    restartIdleTimer();
    if (data.empty()) return;
    readSettings_ = settings;
    assembler_.feed(data);
}

void GatewayTransport::wrongCount(std::size_t count) {
    {
        std::lock_guard lock(c_.state.bufferLock);
        c_.state.gatewayBuffer.clear();
        c_.state.gatewayArrived = true;
        c_.state.overloadTicks = 0;
    }
    c_.log.append("Wrong byte count in the telegram, " + std::to_string(count));
}

std::string GatewayTransport::maskedPacketLine(const common::Bytes& packet, std::size_t telegramSize) const {
    SecretSpan secret;
    if (telegramSize > 0 && c_.hooks.secretOf)
        secret = c_.hooks.secretOf(common::Bytes(
            packet.begin() + 25, packet.begin() + 25 + static_cast<std::ptrdiff_t>(telegramSize)));
    std::string line = "Packet: ";
    for (std::size_t i = 0; i < packet.size(); ++i) {
        const bool hidden = secret.length > 0 && i >= 25 && secret.covers(i - 25);
        line += hidden ? std::string("**") : common::hexByte(packet[i]);
        line += ' ';
    }
    return line;
}

void GatewayTransport::packetArrived(const common::Bytes& packet) {
    auto& s = c_.state;
    NetworkNumber network;
    {
        std::lock_guard lock(s.bufferLock);
        network = s.networkNumber;
    }
    const int counter = s.packetCounter;
    Unwrapped u = unwrapPacket(packet, counter, network, c_.log);
    {
        std::lock_guard lock(s.bufferLock);
        s.networkNumber = network;
        s.gatewayBuffer = u.telegram;
    }
    c_.log.append(maskedPacketLine(packet, u.telegram.size()));
    {
        std::lock_guard lock(s.bufferLock);
        s.gatewayArrived = true;
        s.overloadTicks = 0;
    }
    if (!u.valid || firstPacketSeen_) return;
    firstPacketSeen_ = true;

    const LinkSettings& settings = readSettings_;
    if (!settings.acceptedNetworks.empty()) {
        const auto accepted = parseNetworkNumberList(settings.acceptedNetworks);
        if (std::find(accepted.begin(), accepted.end(), network) == accepted.end()) {
            c_.log.append("Gateway " + peerAddress_ + " with network number " + networkNumberText(network) +
                          " is not accepted, connection closed");
            const std::string address = peerAddress_;
            const int port = peerPort_;
            s.gatewayConnected = false;
            forget();
            for (int i = 0; i < server_.connectionCount(); ++i)
                if (server_.peerAddress(i) == address && server_.peerPort(i) == port) {
                    server_.disconnect(i);
                    break;
                }
            return;
        }
    }
    if (counter != 1) return;  // the program has already spoken to this gateway
    if (c_.hooks.operationRunning && c_.hooks.operationRunning()) return;
    if (settings.autoReadPrimary) {
        if (c_.hooks.autoReadPrimary) c_.hooks.autoReadPrimary();
    } else if (settings.autoSearchSecondary) {
        if (c_.hooks.autoSearchSecondary) c_.hooks.autoSearchSecondary();
    } else if (settings.keepAlive) {
        if (c_.hooks.keepAliveTimer.start) c_.hooks.keepAliveTimer.start(10000);
    }
}

}  // namespace links
