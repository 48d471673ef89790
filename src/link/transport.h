#pragma once
// The four links as one interface each: the serial port, the gateway listener, the LUMO-2 server
// client and the Xport client. The link manager picks one when an operation opens its link; the
// steps of each link live in its class alone.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

class SerialTransport : public Transport {
public:
    SerialTransport(TransportContext context, platform::SerialPort& port) : c_(context), port_(port) {}
    bool open(const LinkSettings& settings) override;
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;
    std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) override;
    void purge() override;
    std::string statusText(const LinkSettings& settings) const override;

    // The Connect/Disconnect button of the serial settings.
    void toggle(const LinkSettings& settings);
    // The bytes received for the awaited reply (those read ahead first), taken.
    common::Bytes takeBytes();
    // The bytes received so far for the awaited reply, kept for the next take.
    common::Bytes peekBytes();
    // Both directions, or only what was received; the bytes read ahead go too.
    void purge(bool inputOnly);

private:
    void status(const std::string& text) const;
    TransportContext c_;
    platform::SerialPort& port_;
};

// The listener LUMO-2 / PADO-1A gateways dial in to. One gateway at a time is registered (by its
// address and port); its 300-byte packets are unwrapped into gatewayBuffer. All handlers run on
// the user-interface thread.
class GatewayTransport : public Transport {
public:
    GatewayTransport(TransportContext context, platform::TcpServer& server);
    bool open(const LinkSettings& settings) override;
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;
    std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) override;
    void purge() override;
    void sendPacket(const common::Bytes& packet) override;
    std::string statusText(const LinkSettings& settings) const override;

    void openListener(const std::string& portText, const LinkSettings& settings);
    // Drops the gateway and stops listening (a new port is applied).
    void closeListener();
    // Timer_close_socket: nothing heard for ten minutes, listen afresh.
    void closeSocketTick(const LinkSettings& settings);

    // Socket1's events.
    void accepted(int connection, const LinkSettings& settings);
    void disconnected(int connection);
    void error(int code);
    void read(int connection, const common::Bytes& data, const LinkSettings& settings);
    void peerHostFound(int connection, const std::string& host);

    const std::string& peerAddress() const { return peerAddress_; }
    int peerPort() const { return peerPort_; }
    const std::string& peerHost() const { return peerHost_; }

private:
    bool isRegistered(int connection) const;
    void forget();  // the packet under way and the reply buffer
    void restartIdleTimer();
    void writeConnectedLine();
    void packetArrived(const common::Bytes& packet);
    void wrongCount(std::size_t count);
    std::string maskedPacketLine(const common::Bytes& packet, std::size_t telegramSize) const;

    TransportContext c_;
    platform::TcpServer& server_;
    PacketAssembler assembler_;
    std::string peerAddress_;
    std::string peerHost_;
    int peerPort_ = 0;
    bool hostKnown_ = false;
    bool connectedLinePending_ = false;
    bool firstPacketSeen_ = false;
    LinkSettings readSettings_;  // the settings of the read event being handled
};

// What the two client links share: the remote address from the settings and the connect wait.
struct RemoteEnd {
    std::string host;
    int port = 0;
    bool operator==(const RemoteEnd&) const = default;
};

class LumoTransport : public Transport {
public:
    LumoTransport(TransportContext context, platform::TcpClient& client, const std::function<void()>& connectStep);
    bool open(const LinkSettings& settings) override;
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;
    std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) override;
    void purge() override;
    void sendPacket(const common::Bytes& packet) override;
    std::string statusText(const LinkSettings& settings) const override;

    // Butt_lumoClick: connects and waits up to EthTimeout + 1 steps of 10 ms.
    void connect(const LinkSettings& settings);

private:
    TransportContext c_;
    platform::TcpClient& client_;
    const std::function<void()>& connectStep_;  // the manager's connectLumo
    PacketAssembler assembler_;
    bool active_ = false;  // a connect was started and not given up
    RemoteEnd remote_;
};

class XportTransport : public Transport {
public:
    XportTransport(TransportContext context, platform::TcpClient& client, const std::function<void()>& connectStep);
    bool open(const LinkSettings& settings) override;
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;
    std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) override;
    void purge() override;
    std::string statusText(const LinkSettings& settings) const override;

    // Butt_connect_xportClick: connects, then always waits EthTimeout + 1 steps of 10 ms.
    void connect(const LinkSettings& settings);

private:
    TransportContext c_;
    platform::TcpClient& client_;
    const std::function<void()>& connectStep_;  // the manager's connectXport
    bool active_ = false;
    RemoteEnd remote_;
};

}  // namespace links
