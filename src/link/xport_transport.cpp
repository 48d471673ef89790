/*
 * Exchanges telegrams with the Xport device as plain bytes, with no packet around them. The base
 * class handles the connection and the reply limit; this class supplies the profile and log texts,
 * and appends what arrives to xportBuffer. A send first empties that buffer, so what is read
 * afterwards belongs to the new request.
 */
#include "link/xport_transport.h"

#include <exception>
#include <mutex>

namespace links {

XportTransport::XportTransport(TransportContext context, platform::TcpClient& client,
                               const std::function<void()>& connectStep)
    : TcpClientTransport(context, client, connectStep,
                         {.usualPort = kUsualPort,
                          .peer = "DSV-Q7 ethernet",
                          .statusName = "NODRA",
                          .exceptionLine = "Unexpected exception when connecting to DSV ethernet...",
                          // The device wants the whole wait even when it answers at once.
                          .wholeWait = true,
                          .connected = &LinkState::xportConnected,
                          .buffer = &LinkState::xportBuffer}) {}

std::string XportTransport::connectedLine(const std::string& time) const {
    return "Connected TCP/IP, at " + time;
}

std::vector<std::string> XportTransport::disconnectedLines(const std::string& time) const {
    return {"Disconnected TCP/IP connection at " + time};
}

void XportTransport::received(const common::Bytes& data) {
    // One reply may come in several pieces, so each is appended; 5 bytes and then 7 read as 12.
    std::lock_guard lock(c_.state.bufferLock);
    c_.state.xportBuffer.insert(c_.state.xportBuffer.end(), data.begin(), data.end());
}

void XportTransport::close(const LinkSettings&) {
    client_.disconnect();
    // Clears the flags directly, so the link counts as closed without waiting for the disconnect
    // event.
    markClosed();
}

void XportTransport::send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings&) {
    try {
        // What the last reply left goes before the next one can arrive.
        clearArrived();
        // Also lifts the cut left by an overlong reply, without which the new reply would be
        // dropped.
        newRequest();
        // When not connected nothing is sent or logged here, and the reply buffer stays empty.
        if (connected()) client_.send(telegram);
    } catch (const std::exception& e) {
        c_.log.append(style.gatewayFailure + e.what());
    }
}

}  // namespace links
