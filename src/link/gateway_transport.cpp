/*
 * Carries telegrams to and from one dialled-in gateway over a TCP server. accepted registers a
 * caller, read feeds its bytes to the assembler, whole packets come back to packetArrived, and the
 * unwrapped telegram waits in c_.state.gatewayBuffer until take or takeArrived fetches it. The
 * buffer, its arrival flag and the network number are touched here under bufferLock; the
 * connection flags and the packet counter are not. accepted runs endConnection and forget before
 * it uses the slot, so nothing left of an earlier connection reaches the new one.
 */
#include "link/gateway_transport.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/text.h"

namespace links {

namespace {

// A port 1 to 65535 written in decimal digits, or nothing.
std::optional<int> listenPort(const std::string& text) {
    // The length limit keeps std::stoi from overflowing, and the digit test refuses signs and
    // spaces it would accept. "65536" passes here and fails the range test below; "00080" gives
    // 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

GatewayTransport::GatewayTransport(TransportContext context, platform::TcpServer& server)
    : c_(context), server_(server), peerLog_(context.log, context.platform.scheduler()) {
    assembler_.onPacket = [this](const common::Bytes& packet) { packetArrived(packet); };
    assembler_.onWrongCount = [this](std::size_t count) { wrongCount(count); };
}

// Also drops a half-assembled packet, which purge leaves alone. The peer's address stays, so a
// caller can still name the gateway in the log afterwards.
void GatewayTransport::forget() {
    assembler_.clear();
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.gatewayBuffer.clear();
    c_.state.gatewayArrived = false;
}

// Opens no socket: it discards an old reply and reports whether a gateway is registered. The
// listener is started by openListener.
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
        // The old reply must go before the telegram does, or take could return it as the answer to
        // this one.
        purge();
        server_.send(0, packet);
        // Reached only when the send did not throw, so a failed send does not use up a counter
        // value.
        ++s.packetCounter;
    } catch (const std::exception& e) {
        c_.log.append(style.gatewayFailure + e.what());
    }
}

// Meant to be called repeatedly while a reply is awaited. Nothing means keep waiting; a value,
// even an empty one, ends the wait. The buffer is copied, not emptied, so its content stays until
// a purge or the next packet.
std::optional<common::Bytes> GatewayTransport::take(const ReceiveStyle& style, const LinkSettings& settings) {
    auto& s = c_.state;
    std::lock_guard lock(s.bufferLock);
    if (s.gatewayArrived) {
        s.gatewayArrived = false;
        s.overloadTicks = 0;
        return s.gatewayBuffer;
    }
    ++s.overloadTicks;
    // With timerReload 3 and no packet, calls one to three return nothing; the fourth logs the
    // overload line and returns whatever the buffer holds.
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

// Unlike peekArrived, hands over the buffer whether or not the arrival flag is set, and leaves it
// empty.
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
    // Returns before anything is changed, so a listener and gateway already in place carry on.
    if (portText.empty()) {
        c_.log.append("Socket port is not defined in Settings...");
        return;
    }
    endConnection();
    forget();
    peerAddress_.clear();
    peerPort_ = 0;
    const std::optional<int> wanted = listenPort(portText);
    // "70000" is no valid port, so kUsualListenPort is used and the line below says so.
    const int port = wanted.value_or(kUsualListenPort);
    if (!wanted) {
        std::string shown;
        common::appendEscapedControls(shown, portText);
        c_.log.append("The port to listen \"" + shown + "\" is not a port 1 to 65535, port " +
                      std::to_string(port) + " is used");
    }
    try {
        server_.close();
        server_.listen(port, settings.listenAddress);
        c_.state.listenerOpen = true;
        c_.state.gatewayConnected = false;
        c_.log.append("Socket is opened at port " + std::to_string(port));
    } catch (const std::exception& e) {
        c_.log.append(std::string("Exception opening socket - ") + e.what());
        c_.state.listenerOpen = false;
    }
}

void GatewayTransport::closeListener() {
    // Cleared first, so that isRegistered refuses any event the old connection still raises while
    // it is being closed.
    c_.state.gatewayConnected = false;
    endConnection();
    forget();
    if (c_.hooks.keepAliveTimer.stop) c_.hooks.keepAliveTimer.stop();
    if (c_.hooks.closeSocketTimer.stop) c_.hooks.closeSocketTimer.stop();
    if (!c_.state.listenerOpen) return;
    try {
        server_.close();
        // Set only once close has succeeded; after an exception the flag stays true and a later
        // call tries again.
        c_.state.listenerOpen = false;
    } catch (const std::exception& e) {
        c_.log.append(std::string("Unknown socket exception - ") + e.what());
    }
}

void GatewayTransport::closeSocketTick(const LinkSettings& settings) {
    // Cleared beforehand so that a true flag after openListener can only mean this opening worked.
    // With an empty port text openListener changes nothing, the flag stays false and the timer is
    // left running.
    c_.state.listenerOpen = false;
    c_.state.gatewayConnected = false;
    openListener(settings.listenPortText, settings);
    // A failed opening is tried again ten minutes later.
    if (c_.state.listenerOpen && c_.hooks.closeSocketTimer.stop) c_.hooks.closeSocketTimer.stop();
}

void GatewayTransport::restartIdleTimer() {
    if (c_.hooks.closeSocketTimer.start) c_.hooks.closeSocketTimer.start(600000);
}

// Matches on address and port together, since two callers may share an address. The answer is no
// for every connection once gatewayConnected is cleared.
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
    // The count already includes the new caller: 1 means the slot was free, 2 means somebody else
    // is connected.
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
        endConnection();
        bytesWithoutPacket_ = 0;
        forget();
        // packetArrived takes a counter still at 1 as the sign that nothing has been sent to this
        // gateway yet.
        c_.state.packetCounter = 1;
        c_.state.gatewayConnected = true;
        // The host name comes from a look-up that does not block; the line waits for it, or for
        // the gateway's first event, whichever comes first.
        connectedLinePending_ = true;
        if (hostKnown_) writeConnectedLine();
        // A caller that never speaks the packets would keep the only slot from the gateways.
        connectionToken_ = std::make_shared<int>(0);
        // The token ties the wait to one connection. If a first gateway leaves after 10 seconds
        // and another comes at 12, the first callback finds its token expired at 30 and leaves the
        // newcomer alone. The token must be tested before any member, because the transport itself
        // may be gone by then.
        p.scheduler().postDelayed(kFirstPacketWaitMs, [this, alive = std::weak_ptr<int>(connectionToken_)] {
            if (alive.expired() || firstPacketSeen_ || !c_.state.gatewayConnected) return;
            dropSilentGateway();
        });
        if (c_.hooks.gatewayRegistered) c_.hooks.gatewayRegistered();
    } catch (const std::exception& e) {
        c_.log.append(std::string("Unknown socket exception - ") + e.what());
    }
    // Refused callers have returned above, so they cannot prolong the idle time of the registered
    // gateway.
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

// An empty host still releases the pending connected line. A name found after that line was
// written gets a line of its own.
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
    // dropGateway clears gatewayConnected before it disconnects, so a connection closed from this
    // side is not logged as closed by the client.
    if (!isRegistered(connection)) return;
    writeConnectedLine();
    c_.state.gatewayConnected = false;
    endConnection();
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
    // Only a valid packet counts as the gateway being heard (packetArrived restarts the timer).
    if (data.empty()) return;
    // The assembler's callback passes only the packet, so packetArrived reads the settings from
    // this copy.
    readSettings_ = settings;
    // Added before feeding, because a valid packet sets the count back to zero in packetArrived.
    // Invalid 300-byte packets reach the limit of 65536 with the 219th, at 65700 bytes.
    bytesWithoutPacket_ += data.size();
    assembler_.feed(data);
    // Asked again because packetArrived may have dropped the gateway during the feed.
    if (isRegistered(connection) && bytesWithoutPacket_ >= kMaxBytesWithoutPacket) dropSilentGateway();
}

void GatewayTransport::endConnection() {
    peerLog_.flush();
    connectionToken_.reset();
}

void GatewayTransport::dropGateway() {
    const std::string address = peerAddress_;
    const int port = peerPort_;
    c_.state.gatewayConnected = false;
    endConnection();
    forget();
    for (int i = 0; i < server_.connectionCount(); ++i)
        if (server_.peerAddress(i) == address && server_.peerPort(i) == port) {
            server_.disconnect(i);
            break;
        }
}

void GatewayTransport::dropSilentGateway() {
    // The lines held for this gateway are written first, so the log shows them ahead of the
    // closing line.
    peerLog_.flush();
    c_.log.append("Gateway " + peerAddress_ + " sent no valid packet, connection closed");
    dropGateway();
}

void GatewayTransport::wrongCount(std::size_t count) {
    {
        std::lock_guard lock(c_.state.bufferLock);
        c_.state.gatewayBuffer.clear();
        // Marked as arrived with an empty buffer, so take returns an empty telegram at once
        // instead of counting up to the overload.
        c_.state.gatewayArrived = true;
        c_.state.overloadTicks = 0;
    }
    peerLog_.append("Wrong byte count in the telegram, " + std::to_string(count));
}

// The packet must hold at least 25 + telegramSize bytes; the copy is not checked. secretOf counts
// from the telegram's start, so a secret at offset 4 with length 3 covers packet bytes 29 to 31.
std::string GatewayTransport::maskedPacketLine(const common::Bytes& packet, std::size_t telegramSize) const {
    SecretSpan secret;
    if (telegramSize > 0 && c_.hooks.secretOf)
        secret = c_.hooks.secretOf(common::Bytes(
            packet.begin() + 25, packet.begin() + 25 + static_cast<std::ptrdiff_t>(telegramSize)));
    // The telegram starts at offset 25 of the packet.
    if (secret.length > 0) secret.offset += 25;
    return common::telegramLine("Packet: ", packet, secret);
}

void GatewayTransport::packetArrived(const common::Bytes& packet) {
    auto& s = c_.state;
    NetworkNumber network;
    {
        std::lock_guard lock(s.bufferLock);
        network = s.networkNumber;
    }
    const int counter = s.packetCounter;
    Unwrapped u = unwrapPacket(packet, counter, network, peerLog_);
    {
        std::lock_guard lock(s.bufferLock);
        s.networkNumber = network;
        // The telegram is stored before the flag is raised below, so whoever sees the flag finds
        // the telegram in place.
        s.gatewayBuffer = u.telegram;
    }
    peerLog_.append("Packet: ", maskedPacketLine(packet, u.telegram.size()));
    {
        std::lock_guard lock(s.bufferLock);
        s.gatewayArrived = true;
        s.overloadTicks = 0;
    }
    // An invalid packet has ended the wait for a reply, but it neither restarts the idle timer nor
    // resets the byte count.
    if (!u.valid) return;
    bytesWithoutPacket_ = 0;
    restartIdleTimer();
    // What follows runs once per connection, on its first valid packet; later packets are not
    // checked against the accepted networks.
    if (firstPacketSeen_) return;
    firstPacketSeen_ = true;

    const LinkSettings& settings = readSettings_;
    if (!settings.acceptedNetworks.empty()) {
        const auto accepted = parseNetworkNumberList(settings.acceptedNetworks);
        if (std::find(accepted.begin(), accepted.end(), network) == accepted.end()) {
            peerLog_.flush();
            c_.log.append("Gateway " + peerAddress_ + " with network number " + networkNumberText(network) +
                          " is not accepted, connection closed");
            // Also clears the telegram stored above, so a gateway that is not accepted delivers
            // nothing to take.
            dropGateway();
            return;
        }
    }
    if (counter != 1) return;  // the program has already spoken to this gateway
    if (c_.hooks.operationRunning && c_.hooks.operationRunning()) return;
    // At most one of the three starts, in this order of preference; a chosen action whose hook is
    // unset does not fall through to the next.
    if (settings.autoReadPrimary) {
        if (c_.hooks.autoReadPrimary) c_.hooks.autoReadPrimary();
    } else if (settings.autoSearchSecondary) {
        if (c_.hooks.autoSearchSecondary) c_.hooks.autoSearchSecondary();
    } else if (settings.keepAlive) {
        if (c_.hooks.keepAliveTimer.start) c_.hooks.keepAliveTimer.start(10000);
    }
}

}  // namespace links
