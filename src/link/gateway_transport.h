#pragma once
// The listener LUMO-2 / PADO-1A gateways dial in to. One gateway at a time is registered (by its
// address and port); its 300-byte packets are unwrapped into gatewayBuffer. All handlers run on
// the user-interface thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "link/link_settings.h"
#include "link/packet.h"
#include "link/peer_log.h"
#include "link/transport.h"
#include "platform/platform.h"

namespace links {

class GatewayTransport : public Transport {
public:
    static constexpr int kUsualListenPort = 59615;
    // A caller that has sent no valid packet this long after its accept, or this many bytes since
    // its last valid packet, is no gateway and gives the one slot back.
    static constexpr int kFirstPacketWaitMs = 30'000;
    static constexpr std::size_t kMaxBytesWithoutPacket = 64 * 1024;

    GatewayTransport(TransportContext context, platform::TcpServer& server);
    bool open(const LinkSettings& settings) override;
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;
    std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) override;
    void purge() override;
    // The gateway's buffer once its packet has arrived, else nothing.
    common::Bytes peekArrived() const override;
    // The gateway's buffer, taken with its arrival flag.
    common::Bytes takeArrived() override;
    void clearArrived() override { purge(); }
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
    // Closes the registered gateway's connection and forgets it.
    void dropGateway();
    void dropSilentGateway();
    // The registered connection is over: its log counts are written, its wait is called off.
    void endConnection();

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
    PeerLog peerLog_;            // the lines the registered gateway's bytes cause
    std::size_t bytesWithoutPacket_ = 0;
    // Alive while the registered connection is; the wait for its first valid packet holds it weakly.
    std::shared_ptr<int> connectionToken_;
};

}  // namespace links
