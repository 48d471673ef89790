/*
 * Carries telegrams to and from the LUMO-2 server in fixed-size packets over a TCP client
 * connection. Outgoing telegrams are wrapped with the packet counter and network number from the
 * shared state; incoming bytes pass through the assembler, and each whole packet is unwrapped into
 * the gateway buffer, where the waiting operation finds it. The counter restarts with each framing
 * start, and its value 1 marks the phase in which the server announces its network number.
 */
#include "link/lumo_transport.h"

#include <exception>
#include <mutex>
#include <utility>

namespace links {

LumoTransport::LumoTransport(TransportContext context, platform::TcpClient& client,
                             const std::function<void()>& connectStep)
    : TcpClientTransport(context, client, connectStep,
                         {.usualPort = kUsualPort,
                          .peer = "LUMO-2 server",
                          .statusName = "LUMO-2 server",
                          .exceptionLine = "Unexpected exception when connecting to LUMO-2 server...",
                          .wholeWait = false,
                          .connected = &LinkState::lumoConnected,
                          .buffer = &LinkState::gatewayBuffer}) {
    assembler_.onPacket = [this](const common::Bytes& packet) {
        auto& s = c_.state;
        NetworkNumber network;
        {
            std::lock_guard lock(s.bufferLock);
            network = s.networkNumber;
        }
        // Works on a copy of the number, so checking and logging run without the buffer lock. A
        // packet that fails a check yields an empty telegram, which empties the buffer below.
        Unwrapped u = unwrapPacket(packet, s.packetCounter, network, peerLog_);
        std::lock_guard lock(s.bufferLock);
        s.networkNumber = network;
        s.gatewayBuffer = std::move(u.telegram);
    };
    assembler_.onWrongCount = [this](std::size_t count) {
        clearArrived();
        peerLog_.append("Wrong byte count in the telegram, " + std::to_string(count));
    };
}

std::string LumoTransport::connectedLine(const std::string& time) const {
    return "Connected TCP/IP, at " + time + ", server " + remote().host;
}

std::vector<std::string> LumoTransport::disconnectedLines(const std::string& time) const {
    return {"Disconnected TCP/IP connection at " + time + ", from server " + remote().host, ""};
}

void LumoTransport::startFraming() {
    assembler_.clear();
    // While the counter is 1, unwrapPacket takes a packet as the announcement of the network
    // number and returns no telegram. The first successful send moves it on to 2.
    c_.state.packetCounter = 1;
}

void LumoTransport::stopFraming() {
    assembler_.clear();
}

void LumoTransport::received(const common::Bytes& data) {
    try {
        assembler_.feed(data);
    } catch (const std::exception& e) {
        c_.log.append(std::string("Exception reading data from TCP socket (LUMO-2) - ") + e.what());
    }
}

void LumoTransport::replyTooLong() {
    // The packets of a reply cut short are not the reply.
    assembler_.clear();
    clearArrived();
}

void LumoTransport::close(const LinkSettings& settings) {
    // Without closeTcp the connection stays up, and the counter and network number carry over to
    // the next operation.
    if (!settings.closeTcp) return;
    if (connected()) client_.disconnect();
    markClosed();
}

void LumoTransport::send(const common::Bytes& telegram, const SendStyle& style,
                         const LinkSettings& settings) {
    auto& s = c_.state;
    try {
        if (!s.lumoConnected) return;
        common::Bytes packet;
        newRequest();
        {
            // Emptying the buffer and wrapping share one hold of the lock, so a packet arriving
            // meanwhile cannot store its telegram or change the number halfway. The lock is
            // released before the socket is used.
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
        // Reached only when the send did not throw, so a failed packet's counter is used again by
        // the next one.
        ++s.packetCounter;
    } catch (const std::exception& e) {
        c_.log.append(style.gatewayFailure + e.what());
    }
}

// The packet was already built with the current counter, which therefore advances only after the
// send. Exceptions go to the caller, unlike in send.
void LumoTransport::sendPacket(const common::Bytes& packet) {
    if (!connected()) return;
    newRequest();
    client_.send(packet);
    ++c_.state.packetCounter;
}

}  // namespace links
