#pragma once
// What the four links (the serial port, the gateway listener, the LUMO-2 server client and the
// Xport client) have in common: their shared record and the interface the link manager picks one
// of when an operation opens its link. The steps of each link live in its own class and file.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/event_log.h"
#include "link/link_settings.h"
#include "link/packet.h"
#include "platform/platform.h"

namespace links {

// The links' shared record. The flags are read by a worker and written by the user-interface
// thread's socket handlers, hence atomic; the buffers are taken and emptied under bufferLock, which
// is never held across a call into a port or socket.
struct LinkState {
    std::atomic<bool> serialOpen = false;
    std::atomic<bool> listenerOpen = false;
    std::atomic<bool> gatewayConnected = false;
    std::atomic<bool> gatewayArrived = false;
    std::atomic<int> overloadTicks = 0;
    std::atomic<int> packetCounter = 1;
    std::atomic<bool> xportConnected = false;
    std::atomic<bool> lumoConnected = false;
    common::Bytes gatewayBuffer;
    common::Bytes xportBuffer;
    std::array<std::uint8_t, 350> packetAssembly{};
    int packetAssemblyCount = 0;
    NetworkNumber networkNumber{};
    // Serial bytes already read by a reply wait and not yet taken; every purge drops them.
    common::Bytes serialReadAhead;
    // The last serial write: when (scheduler milliseconds) and how many bytes, for the reply timing.
    std::atomic<std::int64_t> lastWriteMs{-1};
    std::atomic<std::size_t> lastWriteSize{0};
    std::recursive_mutex bufferLock;
};

// How one member of the send family differs from the others.
struct SendStyle {
    std::uint8_t body = kBodyTelegram;
    bool purgeFirst = false;
    bool logSent = false;
    std::string gatewayFailure;  // prefix of the line when a gateway send fails
    std::string serialFailure;   // prefix (or whole line) when the serial write fails
    bool serialFailureWithText = true;
    bool gatewayNeedsBoth = false;  // gateway-client link only with listener open and gateway connected
    SecretSpan secret;              // masked in the "Sent: " line
};

// How one member of the receive family reports.
struct ReceiveStyle {
    std::string overloadLine = "Timer overload...";
    std::string noLinkLine = "No valid physical connection... ";
};

// The logged copy of a telegram with its secret bytes shown as "**".
std::string sentLine(const common::Bytes& telegram, const SecretSpan& secret = {});

class Transport {
public:
    virtual ~Transport() = default;
    // Makes the link ready for an operation; false when it cannot carry one.
    virtual bool open(const LinkSettings& settings) = 0;
    virtual void close(const LinkSettings& settings) = 0;
    virtual void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) = 0;
    // What was received for the telegram now awaited; nullopt while a gateway's packet is awaited.
    virtual std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) = 0;
    // Drops what is in flight and what was received.
    virtual void purge() = 0;
    // What has arrived for the awaited reply so far, left for the next take.
    virtual common::Bytes peekArrived() const = 0;
    // The awaited reply, taken: the receive buffer is copied and emptied under one hold of the
    // buffer lock, so nothing that arrives meanwhile is lost.
    virtual common::Bytes takeArrived() = 0;
    // Empties the receive buffer. Unlike purge this never touches a port: the serial port's
    // bytes stay where they are.
    virtual void clearArrived() = 0;
    // A ready gateway packet (a gateway's own command); links without a gateway ignore it.
    virtual void sendPacket(const common::Bytes& packet) { (void)packet; }
    virtual std::string statusText(const LinkSettings& settings) const = 0;
};

// What every transport is given.
struct TransportContext {
    platform::Platform& platform;
    common::EventLog& log;
    LinkState& state;
    const LinkHooks& hooks;
};

// The time and date in the event log's lines of the TCP links.
std::string timeNow(platform::Platform& platform);
std::string dateNow(platform::Platform& platform);

}  // namespace links
