#pragma once
// In-memory TCP sockets. The program's calls are recorded; the test (or a simulated device) drives
// the far end. Every event reaches the program through the scheduler, on the UI thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/scheduler.h"
#include "platform/tcp.h"
#include "sim/devices/tcp_device.h"

namespace sim {

class TcpRegistry;
class VirtualTcpClient;

// What a simulated device at the far end of a connection hears of the program. Both are called
// at once, inside the program's call; a device that wants to answer posts or schedules it.
struct TcpFarEnd {
    std::function<void(const common::Bytes& data)> onProgramSend;
    std::function<void()> onProgramClose;  // the program dropped the connection
};

// A far end that dials in.
struct TcpPeer {
    std::string address = "192.168.1.100";
    int port = 50000;
    std::string host;          // what the reverse look-up answers; empty: no name
    int lookupDelayMs = 0;     // how long the look-up takes after the accept
    TcpFarEnd farEnd;
};

class VirtualTcpServer : public platform::TcpServer {
public:
    VirtualTcpServer(TcpRegistry& registry, platform::Scheduler& scheduler);
    ~VirtualTcpServer() override;

    void listen(int port, const std::string& address = std::string()) override;
    void close() override;
    bool isListening() const override { return listening_; }
    int connectionCount() const override { return static_cast<int>(connections_.size()); }
    std::string peerAddress(int connection) const override;
    int peerPort(int connection) const override;
    std::string peerHost(int connection) const override;
    void send(int connection, const common::Bytes& data) override;
    void disconnect(int connection) override;

    // Far end. A connection is known by its index at the time the event is delivered, or by the
    // key injectAccept returned, which stays valid while other connections come and go.
    int port() const { return port_; }
    const std::string& listenAddress() const { return address_; }
    int injectAccept(std::string peerAddress = "192.168.1.100", int peerPort = 50000);
    int injectAccept(TcpPeer peer);
    void injectRead(int connection, common::Bytes data);
    void injectDisconnect(int connection);
    void injectError(int connection, int code, std::string text);
    void farRead(int key, common::Bytes data);
    void farClose(int key);
    bool farConnected(int key) const { return indexOfKey(key) >= 0; }
    // Everything the program sent on a connection that is still open.
    common::Bytes sent(int connection) const;
    std::vector<common::Bytes> sends(int connection) const;
    // Called on every send of the program, e.g. by a simulated gateway.
    std::function<void(int connection, const common::Bytes& data)> onProgramSend;

private:
    struct Connection {
        int key;
        TcpPeer peer;
        std::string foundHost;  // set when the look-up has answered
        std::vector<common::Bytes> sends;
    };
    void deliver(std::function<void()> fn);
    bool valid(int connection) const { return connection >= 0 && connection < connectionCount(); }
    int indexOfKey(int key) const;
    void drop(std::size_t index, bool tellFarEnd);

    TcpRegistry& registry_;
    platform::Scheduler& scheduler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool listening_ = false;
    int port_ = 0;
    std::string address_;
    int nextKey_ = 1;
    std::vector<Connection> connections_;
};

class VirtualTcpClient : public platform::TcpClient {
public:
    VirtualTcpClient(TcpRegistry& registry, platform::Scheduler& scheduler);
    ~VirtualTcpClient() override;

    void connectTo(const std::string& host, int port) override;
    void disconnect() override;
    bool isConnected() const override { return connected_; }
    void send(const common::Bytes& data) override;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    int connectAttempts() const { return attempts_; }
    // Far end.
    void injectConnect();
    void injectRead(common::Bytes data);
    void injectDisconnect();
    void injectError(int code, std::string text);
    const std::vector<common::Bytes>& sends() const { return sends_; }
    common::Bytes sent() const;
    void clearSent() { sends_.clear(); }
    std::function<void(const common::Bytes& data)> onProgramSend;

private:
    void deliver(std::function<void()> fn);
    void connected(TcpFarEnd farEnd);
    void closeFarEnd();

    TcpRegistry& registry_;
    platform::Scheduler& scheduler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string host_;
    int port_ = 0;
    int attempts_ = 0;
    int generation_ = 0;  // a disconnect abandons a connect still on its way
    bool connected_ = false;
    std::vector<common::Bytes> sends_;
    TcpFarEnd farEnd_;
};

// A simulated device that listens at a port of the virtual network.
class VirtualTcpService {
public:
    struct Outcome {
        int delayMs = 0;
        bool refused = false;
    };
    virtual ~VirtualTcpService() = default;
    // How the program's connect attempt ends.
    virtual Outcome connectOutcome() { return {}; }
    // The program is connected; the device answers through client.injectRead / injectDisconnect.
    virtual TcpFarEnd accepted(VirtualTcpClient& client) = 0;
};

// The sockets the program made, newest last, and how the far ends behave.
class TcpRegistry {
public:
    // The newest live socket; raise std::logic_error when there is none.
    VirtualTcpServer& lastServer() const;
    VirtualTcpClient& lastClient() const;
    const std::vector<VirtualTcpServer*>& servers() const { return servers_; }
    const std::vector<VirtualTcpClient*>& clients() const { return clients_; }
    // The program's listening server at this port, or nullptr.
    VirtualTcpServer* serverAt(int port) const;

    // A listen on this port fails as when another program has it.
    void occupyPort(int port) { occupied_.insert(port); }
    bool occupied(int port) const { return occupied_.count(port) > 0; }
    // How connection attempts end without the test stepping in: nullopt leaves them pending.
    struct ConnectOutcome {
        int delayMs = 0;
        std::optional<std::string> error;  // nullopt: connected
        int errorCode = platform::socket_error::kConnectionRefused;
    };
    void setConnectOutcome(std::optional<ConnectOutcome> outcome) { outcome_ = std::move(outcome); }
    const std::optional<ConnectOutcome>& connectOutcome() const { return outcome_; }
    // A device listening at port (on any host) takes the connects to it; it must outlive them
    // or stop serving first.
    void serve(int port, VirtualTcpService& service) { services_[port] = &service; }
    void stopServing(int port) { services_.erase(port); }
    VirtualTcpService* serviceAt(int port) const;

private:
    friend class VirtualTcpServer;
    friend class VirtualTcpClient;
    std::vector<VirtualTcpServer*> servers_;
    std::vector<VirtualTcpClient*> clients_;
    std::set<int> occupied_;
    std::optional<ConnectOutcome> outcome_;
    std::map<int, VirtualTcpService*> services_;
};

// Runs a simulated TCP device (a gateway, a Xport bridge) on the virtual network and wakes it
// on virtual time. The device's time line must be the scheduler's.
class VirtualTcpAttachment : private VirtualTcpService {
public:
    using OutcomeFn = std::function<VirtualTcpService::Outcome()>;
    VirtualTcpAttachment(TcpRegistry& registry, platform::Scheduler& scheduler, TcpDevice& device);
    ~VirtualTcpAttachment() override;
    VirtualTcpAttachment(const VirtualTcpAttachment&) = delete;
    VirtualTcpAttachment& operator=(const VirtualTcpAttachment&) = delete;

    // The device dials in to the program's listener at port; false when nothing listens there.
    bool dialIn(int port, TcpPeer peer = {});
    // The device listens at port; outcome decides how each connect attempt ends.
    void serveAt(int port, OutcomeFn outcome = {});

private:
    Outcome connectOutcome() override { return outcome_ ? outcome_() : Outcome{}; }
    TcpFarEnd accepted(VirtualTcpClient& client) override;
    TcpFarEnd farEnd();
    void wake();
    void schedule();

    TcpRegistry& registry_;
    platform::Scheduler& scheduler_;
    TcpDevice& device_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<std::int64_t> scheduledUs_;
    int servedPort_ = -1;
    OutcomeFn outcome_;
};

}  // namespace sim
