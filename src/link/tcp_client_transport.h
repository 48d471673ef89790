#pragma once
// What the two links the program connects to (the LUMO-2 server and the Xport device) do alike:
// the remote end from the settings, the connect and its wait, the socket's events and the
// receive buffer. Each client adds its port, names and texts, and its framing.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "link/link_settings.h"
#include "link/peer_log.h"
#include "link/transport.h"
#include "platform/platform.h"

namespace links {

struct RemoteEnd {
    std::string host;
    int port = 0;
    bool operator==(const RemoteEnd&) const = default;
};

// What tells one client link from the other, apart from its framing.
struct ClientProfile {
    int usualPort;              // when the settings leave the port empty
    std::string peer;           // "LUMO-2 server", "DSV-Q7 ethernet": the connect lines
    std::string statusName;     // "<name> connected" / "<name> not connected"
    std::string exceptionLine;  // logged when the connect throws
    bool wholeWait;             // waits all EthTimeout + 1 steps even once connected
    std::atomic<bool> LinkState::*connected;
    common::Bytes LinkState::*buffer;  // where the replies are collected
};

class TcpClientTransport : public Transport {
public:
    // Bytes a reply may bring between its request (or its last take) and the next take: more than
    // any M-Bus reply in its packet framing. The rest of that reply is dropped, so a peer cannot
    // make one reply fill the memory or the time of the reply waits that look at it.
    static constexpr std::size_t kMaxReplyBytes = 4096;

    // Runs the connect step (the manager's, or a test's in its place).
    bool open(const LinkSettings& settings) override;
    // A copy of the receive buffer; the next send empties it.
    std::optional<common::Bytes> take(const ReceiveStyle& style, const LinkSettings& settings) override;
    void purge() override;
    common::Bytes peekArrived() const override;
    common::Bytes takeArrived() override;
    void clearArrived() override;
    std::string statusText(const LinkSettings& settings) const override;

    // The hidden connect button's step: connects to the remote end of the settings and waits up to
    // EthTimeout + 1 steps of 10 ms that let events run; a wrong remote end, a connect given up
    // and one that throws leave the socket disconnected.
    void connect(const LinkSettings& settings);

protected:
    TcpClientTransport(TransportContext context, platform::TcpClient& client,
                       const std::function<void()>& connectStep, ClientProfile profile);

    virtual std::string connectedLine(const std::string& time) const = 0;
    virtual std::vector<std::string> disconnectedLines(const std::string& time) const = 0;
    // On connect, after its line and before the link counts as connected.
    virtual void startFraming() {}
    // On disconnect, once the link no longer counts as connected.
    virtual void stopFraming() {}
    // A piece the socket delivered (on the user-interface thread), within the reply's bound.
    virtual void received(const common::Bytes& data) = 0;
    // The reply went past kMaxReplyBytes (after its line): what it left must read as a bad reply.
    virtual void replyTooLong() {}
    // A request leaves: its reply may be kMaxReplyBytes long again.
    void newRequest();

    bool connected() const { return c_.state.*profile_.connected; }
    // The connection is gone or given up: a connect that arrives later is not waited for.
    void markClosed();
    const RemoteEnd& remote() const { return remote_; }

    TransportContext c_;
    platform::TcpClient& client_;
    PeerLog peerLog_;  // the lines the peer's bytes cause

private:
    // The bytes that came for the reply now awaited, within the bound (under bufferLock).
    void receive(const common::Bytes& data);

    const std::function<void()>& connectStep_;
    const ClientProfile profile_;
    bool active_ = false;  // a connect was started and not given up
    RemoteEnd remote_;
    std::size_t replyBytes_ = 0;  // under bufferLock
    bool replyCut_ = false;       // under bufferLock
};

}  // namespace links
