#pragma once
// The Xport device: a serial server on the network whose bytes go to the bus as they are; the
// program connects to it for each operation.
#include <functional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "link/link_settings.h"
#include "link/tcp_client_transport.h"
#include "platform/platform.h"

namespace links {

class XportTransport : public TcpClientTransport {
public:
    // The remote port when the settings leave it empty.
    static constexpr int kUsualPort = 10001;

    // connectStep: the manager's connectXport (Butt_connect_xportClick).
    XportTransport(TransportContext context, platform::TcpClient& client,
                   const std::function<void()>& connectStep);
    // Also abandons a connect still under way.
    void close(const LinkSettings& settings) override;
    void send(const common::Bytes& telegram, const SendStyle& style, const LinkSettings& settings) override;

private:
    std::string connectedLine(const std::string& time) const override;
    std::vector<std::string> disconnectedLines(const std::string& time) const override;
    void received(const common::Bytes& data) override;
};

}  // namespace links
