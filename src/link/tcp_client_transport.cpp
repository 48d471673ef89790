/*
 * Runs an outgoing TCP connection and limits how much one reply may bring. Socket pieces reach
 * receive, which counts them under bufferLock and passes the permitted part to the derived class's
 * received; the take and peek methods then read the buffer that profile_ points to. The connected
 * flag is set by the connect event and cleared by markClosed, while active_ also covers a connect
 * still under way. A derived send has to call newRequest, or a reply cut earlier keeps blocking
 * later ones.
 */
#include "link/tcp_client_transport.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

namespace links {

namespace {

// A port text of digits, or the link's usual port when empty; nullopt when it is no port.
std::optional<int> portFromText(const std::string& text, int usual) {
    if (text.empty()) return usual;
    // Five digits at most keep stoi within int range; "70000" passes here and is refused by the
    // limit below, while "+80" and " 80" fail on their first character.
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int port = std::stoi(text);
    if (port > 65535) return std::nullopt;
    return port;
}

// Holds the one-operation gate while a wait lets window events run.
class ConnectWait {
public:
    // Bound to a scope, so the hook gets its closing false even when an event handled during the
    // wait throws.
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

}  // namespace

TcpClientTransport::TcpClientTransport(TransportContext context, platform::TcpClient& client,
                                       const std::function<void()>& connectStep, ClientProfile profile)
    : c_(context),
      client_(client),
      peerLog_(context.log, context.platform.scheduler()),
      connectStep_(connectStep),
      profile_(std::move(profile)) {
    client_.onConnect = [this] {
        c_.log.append(connectedLine(timeNow(c_.platform)));
        // Flushed here so that the new connection starts with fresh line limits.
        peerLog_.flush();
        newRequest();
        startFraming();
        // Set last: whoever sees the flag true finds the reply count reset and the framing
        // started.
        c_.state.*profile_.connected = true;
    };
    client_.onDisconnect = [this] {
        // Comes first so that the counts of left-out lines stand before the disconnect lines in
        // the log.
        peerLog_.flush();
        for (const std::string& line : disconnectedLines(timeNow(c_.platform))) c_.log.append(line);
        markClosed();
        stopFraming();
    };
    client_.onRead = [this](const common::Bytes& data) { receive(data); };
    client_.onError = [this](int code, const std::string&) {
        c_.log.append("Socket error #" + std::to_string(code));
        // An error on a connection that still stands keeps active_, so a changed remote end is
        // still noticed by connect.
        if (!client_.isConnected()) active_ = false;
    };
}

// The only place that lifts replyCut_; taking or clearing the buffer restarts just the count, so
// the tail of a cut reply stays out until the next request.
void TcpClientTransport::newRequest() {
    std::lock_guard lock(c_.state.bufferLock);
    replyBytes_ = 0;
    replyCut_ = false;
}

void TcpClientTransport::receive(const common::Bytes& data) {
    // With 4000 bytes counted, a piece of 200 gives taken = 96, the count reaches 4096 and the
    // reply is cut. The count never passes the limit, so the unsigned subtraction cannot wrap.
    std::size_t taken = 0;
    bool cutNow = false;
    {
        std::lock_guard lock(c_.state.bufferLock);
        // Once cut, the reply is spoilt: nothing more of it is kept until the next request.
        taken = replyCut_ ? 0 : std::min(data.size(), kMaxReplyBytes - replyBytes_);
        replyBytes_ += taken;
        // cutNow is true only for the piece that crosses the limit, so the log line and
        // replyTooLong come once per request.
        if (taken < data.size() && !replyCut_) cutNow = replyCut_ = true;
    }
    // Called with the lock released. Pieces after a cut have taken 0 and match neither branch.
    if (taken == data.size())
        received(data);
    else if (taken > 0)
        received(common::Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken)));
    if (!cutNow) return;
    c_.log.append("Reply longer than " + std::to_string(kMaxReplyBytes) + " bytes, the rest dropped");
    replyTooLong();
}

void TcpClientTransport::markClosed() {
    c_.state.*profile_.connected = false;
    active_ = false;
}

bool TcpClientTransport::open(const LinkSettings&) {
    if (connectStep_) connectStep_();
    return connected();
}

void TcpClientTransport::connect(const LinkSettings& settings) {
    const auto port = portFromText(settings.remotePortText, profile_.usualPort);
    const RemoteEnd wanted{settings.remoteIp, port.value_or(0)};
    // While a connect is active, a different host or port also ends up here: the old connection is
    // dropped, and a further call connects to the new end.
    if (!port || settings.remoteIp.empty() || (active_ && wanted != remote_)) {
        c_.log.append("Remote IP and Port are not properly set...");
        client_.disconnect();
        markClosed();
        return;
    }
    // Stands after the check above, so changed settings are noticed even while connected.
    if (connected()) return;
    try {
        remote_ = wanted;
        active_ = true;
        client_.connectTo(remote_.host, remote_.port);
        c_.log.append("Trying to connect to " + profile_.peer + "...");
        {
            ConnectWait wait(c_.hooks);
            // The connect event arrives through these steps and sets the flag. An ethTimeout of 99
            // gives 100 steps, about 1000 ms; without wholeWait the loop ends at the first step
            // that finds the link connected.
            for (int step = 0; step <= settings.ethTimeout && (profile_.wholeWait || !connected()); ++step)
                c_.platform.scheduler().processEventsFor(10);
        }
        if (!connected()) {
            // Given up: a connect that arrives later must not find the operation gone.
            client_.disconnect();
            active_ = false;
            c_.log.append("No connection to " + profile_.peer + " " + remote_.host + ":" +
                          std::to_string(remote_.port) + " within " +
                          std::to_string((settings.ethTimeout + 1) * 10) + " ms");
        }
    } catch (const std::exception&) {
        c_.log.append(profile_.exceptionLine);
        client_.disconnect();
        markClosed();
    }
}

// Never nullopt: with nothing received it returns empty bytes, and the buffer stays as it is.
std::optional<common::Bytes> TcpClientTransport::take(const ReceiveStyle&, const LinkSettings&) {
    return peekArrived();
}

void TcpClientTransport::purge() {
    clearArrived();
}

common::Bytes TcpClientTransport::peekArrived() const {
    std::lock_guard lock(c_.state.bufferLock);
    return c_.state.*profile_.buffer;
}

common::Bytes TcpClientTransport::takeArrived() {
    auto& s = c_.state;
    std::lock_guard lock(s.bufferLock);
    // The LUMO-2 server's replies share the gateways' buffer and so its arrival flag.
    if (profile_.buffer == &LinkState::gatewayBuffer) s.gatewayArrived = false;
    replyBytes_ = 0;
    // Copying and emptying happen under one lock, so a piece arriving meanwhile lands whole in the
    // next take.
    return std::exchange(s.*profile_.buffer, {});
}

void TcpClientTransport::clearArrived() {
    auto& s = c_.state;
    std::lock_guard lock(s.bufferLock);
    (s.*profile_.buffer).clear();
    replyBytes_ = 0;
    // A stale arrival flag would hand the next operation an empty reply.
    if (profile_.buffer == &LinkState::gatewayBuffer) s.gatewayArrived = false;
}

std::string TcpClientTransport::statusText(const LinkSettings&) const {
    return profile_.statusName + (connected() ? " connected" : " not connected");
}

}  // namespace links
