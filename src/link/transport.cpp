#include "link/transport.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/text.h"

namespace links {

std::string sentLine(const common::Bytes& telegram, const SecretSpan& secret) {
    std::string line = "Sent: ";
    for (std::size_t i = 0; i < telegram.size(); ++i) {
        line += secret.covers(i) ? std::string("**") : common::hexByte(telegram[i]);
        line += ' ';
    }
    return line;
}

namespace {

void clearBuffer(LinkState& state, common::Bytes LinkState::*buffer) {
    std::lock_guard lock(state.bufferLock);
    (state.*buffer).clear();
    // A stale arrival flag would hand the next operation an empty reply.
    if (buffer == &LinkState::gatewayBuffer) state.gatewayArrived = false;
}

common::Bytes copyBuffer(LinkState& state, common::Bytes LinkState::*buffer) {
    std::lock_guard lock(state.bufferLock);
    return state.*buffer;
}

}  // namespace

// ---- serial port

void SerialTransport::status(const std::string& text) const {
    if (c_.hooks.status) c_.hooks.status(text);
}

bool SerialTransport::open(const LinkSettings& settings) {
    if (!c_.state.serialOpen) toggle(settings);
    if (!c_.state.serialOpen) return false;
    purge();
    return true;
}

void SerialTransport::close(const LinkSettings& settings) {
    purge();
    if (c_.state.serialOpen) toggle(settings);
}

void SerialTransport::send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings&) {
    if (c_.state.serialOpen) {
        try {
            c_.state.lastWriteMs = c_.platform.scheduler().elapsedMs();
            c_.state.lastWriteSize = telegram.size();
            port_.write(telegram);
        } catch (const std::exception& e) {
            c_.log.append(style.serialFailureWithText ? style.serialFailure + e.what() : style.serialFailure);
        }
    }
    if (!style.logSent) return;
    SecretSpan secret = style.secret;
    if (secret.length == 0 && c_.hooks.secretOf) secret = c_.hooks.secretOf(telegram);
    c_.log.append(sentLine(telegram, secret));
}

std::optional<common::Bytes> SerialTransport::take(const ReceiveStyle& style, const LinkSettings&) {
    if (c_.state.serialOpen) return takeBytes();
    c_.log.append(style.noLinkLine);
    return common::Bytes{};
}

common::Bytes SerialTransport::takeBytes() {
    // The port is read outside the buffer lock: its calls may hop to another thread.
    common::Bytes more;
    if (port_.isOpen()) more = port_.readAvailable();
    std::lock_guard lock(c_.state.bufferLock);
    common::Bytes result = std::exchange(c_.state.serialReadAhead, {});
    result.insert(result.end(), more.begin(), more.end());
    return result;
}

common::Bytes SerialTransport::peekBytes() {
    common::Bytes more;
    if (port_.isOpen()) more = port_.readAvailable();
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.serialReadAhead.insert(c_.state.serialReadAhead.end(), more.begin(), more.end());
    return c_.state.serialReadAhead;
}

void SerialTransport::purge() {
    purge(false);
}

void SerialTransport::purge(bool inputOnly) {
    if (port_.isOpen()) {
        if (inputOnly)
            port_.purgeInput();
        else
            port_.purge();
    }
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.serialReadAhead.clear();
}

std::string SerialTransport::statusText(const LinkSettings& s) const {
    if (!c_.state.serialOpen) return s.portName + " is closed";
    return s.portName + " - " + s.speedText + ",8," + s.parityText;
}

void SerialTransport::toggle(const LinkSettings& settings) {
    const std::string& name = settings.portName;
    if (c_.state.serialOpen) {
        try {
            c_.state.serialOpen = false;
            status(statusText(settings));
            c_.platform.scheduler().sleep(40);
            port_.close();
            if (c_.hooks.serialPortOpen) c_.hooks.serialPortOpen(false);
        } catch (const std::exception&) {
            c_.log.append("Unknown Exception closing serial port, please restart...");
        }
        return;
    }

    if (!port_.probeExclusive(name)) {
        status(statusText(settings));
        c_.log.append(settings.italian
                          ? "La porta selezionata (" + name + ") e utilizzata da un\"altra applicazione!"
                          : "The selected serial port (" + name + ") is in use by another program!");
        return;
    }

    // A speed that is no whole number stops here with the conversion error, as it always did.
    const long long speed = common::toInt(settings.speedText);
    int baud = 2400;
    for (int s : platform::kBaudRates)
        if (speed == s) baud = s;
    platform::Parity parity = platform::Parity::Even;
    for (const auto& p : platform::kParityNames)
        if (settings.parityText == p.text) parity = p.parity;

    try {
        port_.setPortName(name);
        port_.setBaudRate(baud);
        port_.setParity(parity);
        port_.setDataBits(8);
        port_.setStopBits(1);
        port_.open();
        c_.state.serialOpen = true;
        const std::string text = statusText(settings);
        status(text);
        c_.log.append(text);
        if (c_.hooks.serialPortOpen) c_.hooks.serialPortOpen(true);
    } catch (const std::exception&) {
        c_.log.append("Unknown Exception on opening serial port...");
        status(statusText(settings));
    }
}

// ---- shared by the TCP links

namespace {

std::string timeNow(platform::Platform& p) {
    return p.locale().longTime(p.clock().now());
}
std::string dateNow(platform::Platform& p) {
    return p.locale().shortDate(p.clock().now());
}

// A port text of digits, or the link's usual port when empty; nullopt when it is no port.
std::optional<int> portFromText(const std::string& text, int usual) {
    if (text.empty()) return usual;
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int port = std::stoi(text);
    if (port > 65535) return std::nullopt;
    return port;
}

// Holds the one-operation gate while a wait lets window events run.
class ConnectWait {
public:
    explicit ConnectWait(const LinkHooks& hooks) : hooks_(hooks) {
        if (hooks_.connectWait) hooks_.connectWait(true);
    }
    ~ConnectWait() {
        if (hooks_.connectWait) hooks_.connectWait(false);
    }
    ConnectWait(const ConnectWait&) = delete;
    ConnectWait& operator=(const ConnectWait&) = delete;

private:
    const LinkHooks& hooks_;
};

// What tells the two client links' connects apart.
struct ClientConnect {
    int usualPort;
    std::string peer;           // "LUMO-2 server", "DSV-Q7 ethernet"
    std::string exceptionLine;  // logged when the connect throws
    bool wholeWait;             // waits all EthTimeout + 1 steps even once connected
};

// Connects `client` to the remote end of the settings and waits up to EthTimeout + 1 steps of
// 10 ms; a wrong remote end, a connect given up and one that throws leave it disconnected.
void connectClient(TransportContext& c, platform::TcpClient& client, const ClientConnect& how,
                   const LinkSettings& settings, std::atomic<bool>& connected, bool& active,
                   RemoteEnd& remote) {
    const auto port = portFromText(settings.remotePortText, how.usualPort);
    const RemoteEnd wanted{settings.remoteIp, port.value_or(0)};
    if (!port || settings.remoteIp.empty() || (active && wanted != remote)) {
        c.log.append("Remote IP and Port are not properly set...");
        client.disconnect();
        active = false;
        connected = false;
        return;
    }
    if (connected) return;
    try {
        remote = wanted;
        active = true;
        client.connectTo(remote.host, remote.port);
        c.log.append("Trying to connect to " + how.peer + "...");
        {
            ConnectWait wait(c.hooks);
            for (int step = 0; step <= settings.ethTimeout && (how.wholeWait || !connected); ++step)
                c.platform.scheduler().processEventsFor(10);
        }
        if (!connected) {
            // Given up: a connect that arrives later must not find the operation gone.
            client.disconnect();
            active = false;
            c.log.append("No connection to " + how.peer + " " + remote.host + ":" +
                         std::to_string(remote.port) + " within " +
                         std::to_string((settings.ethTimeout + 1) * 10) + " ms");
        }
    } catch (const std::exception&) {
        c.log.append(how.exceptionLine);
        client.disconnect();
        active = false;
        connected = false;
    }
}

}  // namespace

// ---- gateway listener (the gateways connect to the program)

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

// ---- LUMO-2 server (the program connects to it)

LumoTransport::LumoTransport(TransportContext context, platform::TcpClient& client,
                             const std::function<void()>& connectStep)
    : c_(context), client_(client), connectStep_(connectStep) {
    assembler_.onPacket = [this](const common::Bytes& packet) {
        auto& s = c_.state;
        NetworkNumber network;
        {
            std::lock_guard lock(s.bufferLock);
            network = s.networkNumber;
        }
        Unwrapped u = unwrapPacket(packet, s.packetCounter, network, c_.log);
        std::lock_guard lock(s.bufferLock);
        s.networkNumber = network;
        s.gatewayBuffer = std::move(u.telegram);
    };
    assembler_.onWrongCount = [this](std::size_t count) {
        clearBuffer(c_.state, &LinkState::gatewayBuffer);
        c_.log.append("Wrong byte count in the telegram, " + std::to_string(count));
    };
    client_.onConnect = [this] {
        c_.log.append("Connected TCP/IP, at " + timeNow(c_.platform) + ", server " + remote_.host);
        assembler_.clear();
        c_.state.packetCounter = 1;
        c_.state.lumoConnected = true;
    };
    client_.onDisconnect = [this] {
        c_.log.append("Disconnected TCP/IP connection at " + timeNow(c_.platform) + ", from server " +
                      remote_.host);
        c_.log.append("");
        c_.state.lumoConnected = false;
        active_ = false;
        assembler_.clear();
    };
    client_.onRead = [this](const common::Bytes& data) {
        try {
            assembler_.feed(data);
        } catch (const std::exception& e) {
            c_.log.append(std::string("Exception reading data from TCP socket (LUMO-2) - ") + e.what());
        }
    };
    client_.onError = [this](int code, const std::string&) {
        c_.log.append("Socket error #" + std::to_string(code));
        if (!client_.isConnected()) active_ = false;
    };
}

bool LumoTransport::open(const LinkSettings&) {
    if (connectStep_) connectStep_();
    return c_.state.lumoConnected;
}

void LumoTransport::connect(const LinkSettings& settings) {
    connectClient(c_, client_,
                  {.usualPort = 59615,
                   .peer = "LUMO-2 server",
                   .exceptionLine = "Unexpected exception when connecting to LUMO-2 server...",
                   .wholeWait = false},
                  settings, c_.state.lumoConnected, active_, remote_);
}

void LumoTransport::close(const LinkSettings& settings) {
    if (!settings.closeTcp) return;
    if (c_.state.lumoConnected) client_.disconnect();
    c_.state.lumoConnected = false;
    active_ = false;
}

void LumoTransport::send(const common::Bytes& telegram, const SendStyle& style,
                         const LinkSettings& settings) {
    auto& s = c_.state;
    try {
        if (!s.lumoConnected) return;
        common::Bytes packet;
        {
            std::lock_guard lock(s.bufferLock);
            s.gatewayBuffer.clear();
            s.gatewayArrived = false;
            if (style.body == kBodyRequest) {
                // A request already carries the number typed now.
                parseNetworkNumber(settings.networkNumberText, s.networkNumber);
                packet = wrapPacket(telegram, style.body, s.packetCounter, s.networkNumber);
            } else {
                // A telegram carries the number in force; a new one takes effect from the next packet.
                packet = wrapPacket(telegram, style.body, s.packetCounter, s.networkNumber);
                parseNetworkNumber(settings.networkNumberText, s.networkNumber);
            }
        }
        if (packet.empty()) return;
        client_.send(packet);
        ++s.packetCounter;
    } catch (const std::exception& e) {
        c_.log.append(style.gatewayFailure + e.what());
    }
}

std::optional<common::Bytes> LumoTransport::take(const ReceiveStyle&, const LinkSettings&) {
    return copyBuffer(c_.state, &LinkState::gatewayBuffer);
}

void LumoTransport::purge() {
    clearBuffer(c_.state, &LinkState::gatewayBuffer);
}

void LumoTransport::sendPacket(const common::Bytes& packet) {
    if (!c_.state.lumoConnected) return;
    client_.send(packet);
    ++c_.state.packetCounter;
}

std::string LumoTransport::statusText(const LinkSettings&) const {
    return c_.state.lumoConnected ? "LUMO-2 server connected" : "LUMO-2 server not connected";
}

// ---- Xport (a serial server on the network; the program connects to it)

XportTransport::XportTransport(TransportContext context, platform::TcpClient& client,
                               const std::function<void()>& connectStep)
    : c_(context), client_(client), connectStep_(connectStep) {
    client_.onConnect = [this] {
        c_.log.append("Connected TCP/IP, at " + timeNow(c_.platform));
        c_.state.xportConnected = true;
    };
    client_.onDisconnect = [this] {
        c_.log.append("Disconnected TCP/IP connection at " + timeNow(c_.platform));
        c_.state.xportConnected = false;
        active_ = false;
    };
    client_.onRead = [this](const common::Bytes& data) {
        std::lock_guard lock(c_.state.bufferLock);
        c_.state.xportBuffer.insert(c_.state.xportBuffer.end(), data.begin(), data.end());
    };
    client_.onError = [this](int code, const std::string&) {
        c_.log.append("Socket error #" + std::to_string(code));
        if (!client_.isConnected()) active_ = false;
    };
}

bool XportTransport::open(const LinkSettings&) {
    if (connectStep_) connectStep_();
    return c_.state.xportConnected;
}

void XportTransport::connect(const LinkSettings& settings) {
    // The device wants the whole wait even when it answers at once.
    connectClient(c_, client_,
                  {.usualPort = 10001,
                   .peer = "DSV-Q7 ethernet",
                   .exceptionLine = "Unexpected exception when connecting to DSV ethernet...",
                   .wholeWait = true},
                  settings, c_.state.xportConnected, active_, remote_);
}

void XportTransport::close(const LinkSettings&) {
    // Also abandons a connect still under way.
    client_.disconnect();
    c_.state.xportConnected = false;
    active_ = false;
}

void XportTransport::send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings&) {
    try {
        clearBuffer(c_.state, &LinkState::xportBuffer);
        if (c_.state.xportConnected) client_.send(telegram);
    } catch (const std::exception& e) {
        c_.log.append(style.gatewayFailure + e.what());
    }
}

std::optional<common::Bytes> XportTransport::take(const ReceiveStyle&, const LinkSettings&) {
    return copyBuffer(c_.state, &LinkState::xportBuffer);
}

void XportTransport::purge() {
    clearBuffer(c_.state, &LinkState::xportBuffer);
}

std::string XportTransport::statusText(const LinkSettings&) const {
    return c_.state.xportConnected ? "NODRA connected" : "NODRA not connected";
}

}  // namespace links
