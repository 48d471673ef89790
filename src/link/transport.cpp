#include "link/transport.h"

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

void SerialTransport::purge() { purge(false); }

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

// ---- gateway listener (the gateways connect to the program)

bool GatewayTransport::open(const LinkSettings&) {
    clearBuffer(c_.state, &LinkState::gatewayBuffer);
    return c_.state.gatewayConnected;
}

void GatewayTransport::close(const LinkSettings&) { clearBuffer(c_.state, &LinkState::gatewayBuffer); }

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
        if (packet.empty() || !reachable) return;
        clearBuffer(s, &LinkState::gatewayBuffer);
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

void GatewayTransport::purge() { clearBuffer(c_.state, &LinkState::gatewayBuffer); }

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

void GatewayTransport::closeListener() {
    c_.state.gatewayConnected = false;
    if (!c_.state.listenerOpen) return;
    try {
        server_.close();
        c_.state.listenerOpen = false;
    } catch (const std::exception& e) {
        c_.log.append(std::string("Unknown socket exception - ") + e.what());
    }
}

// ---- LUMO-2 server (the program connects to it)

bool LumoTransport::open(const LinkSettings&) {
    if (connect_) connect_();
    return c_.state.lumoConnected;
}

void LumoTransport::close(const LinkSettings& settings) {
    if (!settings.closeTcp) return;
    if (c_.state.lumoConnected) client_.disconnect();
    c_.state.lumoConnected = false;
}

void LumoTransport::send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) {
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

void LumoTransport::purge() { clearBuffer(c_.state, &LinkState::gatewayBuffer); }

void LumoTransport::sendPacket(const common::Bytes& packet) {
    if (!c_.state.lumoConnected) return;
    client_.send(packet);
    ++c_.state.packetCounter;
}

std::string LumoTransport::statusText(const LinkSettings&) const {
    return c_.state.lumoConnected ? "LUMO-2 server connected" : "LUMO-2 server not connected";
}

// ---- Xport (a serial server on the network; the program connects to it)

bool XportTransport::open(const LinkSettings&) {
    if (connect_) connect_();
    return c_.state.xportConnected;
}

void XportTransport::close(const LinkSettings&) {
    if (c_.state.xportConnected) client_.disconnect();
    c_.state.xportConnected = false;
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

void XportTransport::purge() { clearBuffer(c_.state, &LinkState::xportBuffer); }

std::string XportTransport::statusText(const LinkSettings&) const {
    return c_.state.xportConnected ? "NODRA connected" : "NODRA not connected";
}

}  // namespace links
