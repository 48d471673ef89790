#pragma once
// In-memory TCP sockets. The program's calls are recorded; the test (or a simulated device) drives
// the far end. Every event reaches the program through the scheduler, on the UI thread.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/scheduler.h"
#include "platform/tcp.h"

namespace sim {

class TcpRegistry;

class VirtualTcpServer : public platform::TcpServer {
public:
    VirtualTcpServer(TcpRegistry& registry, platform::Scheduler& scheduler);
    ~VirtualTcpServer() override;

    void listen(int port) override;
    void close() override;
    bool isListening() const override { return listening_; }
    int connectionCount() const override { return static_cast<int>(connections_.size()); }
    std::string peerAddress(int connection) const override;
    void send(int connection, const common::Bytes& data) override;
    void disconnect(int connection) override;

    // Far end. A connection is known by its index at the time the event is delivered.
    int port() const { return port_; }
    void injectAccept(std::string peerAddress = "192.168.1.100");
    void injectRead(int connection, common::Bytes data);
    void injectDisconnect(int connection);
    void injectError(int connection, std::string error);
    // Everything the program sent on a connection that is still open.
    common::Bytes sent(int connection) const;
    std::vector<common::Bytes> sends(int connection) const;
    // Called on every send of the program, e.g. by a simulated gateway.
    std::function<void(int connection, const common::Bytes& data)> onProgramSend;

private:
    struct Connection {
        std::string peer;
        std::vector<common::Bytes> sends;
    };
    void deliver(std::function<void()> fn);
    bool valid(int connection) const { return connection >= 0 && connection < connectionCount(); }

    TcpRegistry& registry_;
    platform::Scheduler& scheduler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool listening_ = false;
    int port_ = 0;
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
    void injectConnect();
    void injectRead(common::Bytes data);
    void injectDisconnect();
    void injectError(std::string error);
    const std::vector<common::Bytes>& sends() const { return sends_; }
    common::Bytes sent() const;
    void clearSent() { sends_.clear(); }
    std::function<void(const common::Bytes& data)> onProgramSend;

private:
    void deliver(std::function<void()> fn);

    TcpRegistry& registry_;
    platform::Scheduler& scheduler_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string host_;
    int port_ = 0;
    int attempts_ = 0;
    bool connected_ = false;
    std::vector<common::Bytes> sends_;
};

// The sockets the program made, newest last, and how the far ends behave.
class TcpRegistry {
public:
    // The newest live socket; raise std::logic_error when there is none.
    VirtualTcpServer& lastServer() const;
    VirtualTcpClient& lastClient() const;
    const std::vector<VirtualTcpServer*>& servers() const { return servers_; }
    const std::vector<VirtualTcpClient*>& clients() const { return clients_; }

    // A listen on this port fails as when another program has it.
    void occupyPort(int port) { occupied_.insert(port); }
    bool occupied(int port) const { return occupied_.count(port) > 0; }
    // How connection attempts end without the test stepping in: nullopt leaves them pending.
    struct ConnectOutcome {
        int delayMs = 0;
        std::optional<std::string> error;  // nullopt: connected
    };
    void setConnectOutcome(std::optional<ConnectOutcome> outcome) { outcome_ = std::move(outcome); }
    const std::optional<ConnectOutcome>& connectOutcome() const { return outcome_; }

private:
    friend class VirtualTcpServer;
    friend class VirtualTcpClient;
    std::vector<VirtualTcpServer*> servers_;
    std::vector<VirtualTcpClient*> clients_;
    std::set<int> occupied_;
    std::optional<ConnectOutcome> outcome_;
};

}  // namespace sim
