#pragma once
// The LUMO-2 server version of the gateway: the program connects to it and speaks in the same
// 300-byte packets as to a dial-in gateway.
#include <functional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "link/link_settings.h"
#include "link/packet.h"
#include "link/tcp_client_transport.h"
#include "platform/platform.h"

namespace links {

class LumoTransport : public TcpClientTransport {
public:
    // The remote port when the settings leave it empty.
    static constexpr int kUsualPort = 59615;

    // connectStep: the manager's connectLumo (Butt_lumoClick).
    LumoTransport(TransportContext context, platform::TcpClient& client,
                  const std::function<void()>& connectStep);
    // Drops the connection only when the settings ask for it after each operation.
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;
    void sendPacket(const common::Bytes& packet) override;

private:
    std::string connectedLine(const std::string& time) const override;
    std::vector<std::string> disconnectedLines(const std::string& time) const override;
    void startFraming() override;
    void stopFraming() override;
    void received(const common::Bytes& data) override;
    void replyTooLong() override;

    PacketAssembler assembler_;
};

}  // namespace links
