#include "sim/world/virtual_tcp.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

namespace {

template <typename T>
void eraseValue(std::vector<T*>& v, T* p) {
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

common::Bytes joined(const std::vector<common::Bytes>& parts) {
    common::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

VirtualTcpServer::VirtualTcpServer(TcpRegistry& registry, platform::Scheduler& scheduler)
    : registry_(registry), scheduler_(scheduler) {
    registry_.servers_.push_back(this);
}

VirtualTcpServer::~VirtualTcpServer() {
    *alive_ = false;
    eraseValue(registry_.servers_, this);
}

void VirtualTcpServer::deliver(std::function<void()> fn) {
    scheduler_.post([alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

void VirtualTcpServer::listen(int port) {
    if (registry_.occupied(port)) throw std::runtime_error("The bound address is already in use");
    port_ = port;
    listening_ = true;
}

void VirtualTcpServer::close() {
    listening_ = false;
    connections_.clear();
}

std::string VirtualTcpServer::peerAddress(int connection) const {
    return valid(connection) ? connections_[static_cast<std::size_t>(connection)].peer : std::string();
}

void VirtualTcpServer::send(int connection, const common::Bytes& data) {
    if (!valid(connection)) throw std::runtime_error("The socket is not connected");
    connections_[static_cast<std::size_t>(connection)].sends.push_back(data);
    if (onProgramSend) onProgramSend(connection, data);
}

void VirtualTcpServer::disconnect(int connection) {
    if (valid(connection)) connections_.erase(connections_.begin() + connection);
}

void VirtualTcpServer::injectAccept(std::string peerAddress) {
    deliver([this, peer = std::move(peerAddress)] {
        if (!listening_) return;
        connections_.push_back({peer, {}});
        if (onAccept) onAccept(connectionCount() - 1);
    });
}

void VirtualTcpServer::injectRead(int connection, common::Bytes data) {
    deliver([this, connection, data = std::move(data)] {
        if (valid(connection) && onRead) onRead(connection, data);
    });
}

void VirtualTcpServer::injectDisconnect(int connection) {
    deliver([this, connection] {
        if (!valid(connection)) return;
        if (onDisconnect) onDisconnect(connection);
        if (valid(connection)) connections_.erase(connections_.begin() + connection);
    });
}

void VirtualTcpServer::injectError(int connection, std::string error) {
    deliver([this, connection, error = std::move(error)] {
        if (valid(connection) && onError) onError(connection, error);
    });
}

common::Bytes VirtualTcpServer::sent(int connection) const {
    return joined(sends(connection));
}

std::vector<common::Bytes> VirtualTcpServer::sends(int connection) const {
    return valid(connection) ? connections_[static_cast<std::size_t>(connection)].sends
                             : std::vector<common::Bytes>{};
}

VirtualTcpClient::VirtualTcpClient(TcpRegistry& registry, platform::Scheduler& scheduler)
    : registry_(registry), scheduler_(scheduler) {
    registry_.clients_.push_back(this);
}

VirtualTcpClient::~VirtualTcpClient() {
    *alive_ = false;
    eraseValue(registry_.clients_, this);
}

void VirtualTcpClient::deliver(std::function<void()> fn) {
    scheduler_.post([alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

void VirtualTcpClient::connectTo(const std::string& host, int port) {
    host_ = host;
    port_ = port;
    ++attempts_;
    const auto& outcome = registry_.connectOutcome();
    if (!outcome) return;
    scheduler_.postDelayed(outcome->delayMs, [alive = alive_, this, error = outcome->error] {
        if (!*alive) return;
        if (error) {
            if (onError) onError(*error);
        } else {
            connected_ = true;
            if (onConnect) onConnect();
        }
    });
}

void VirtualTcpClient::disconnect() {
    connected_ = false;
}

void VirtualTcpClient::send(const common::Bytes& data) {
    if (!connected_) throw std::runtime_error("The socket is not connected");
    sends_.push_back(data);
    if (onProgramSend) onProgramSend(data);
}

void VirtualTcpClient::injectConnect() {
    deliver([this] {
        connected_ = true;
        if (onConnect) onConnect();
    });
}

void VirtualTcpClient::injectRead(common::Bytes data) {
    deliver([this, data = std::move(data)] {
        if (connected_ && onRead) onRead(data);
    });
}

void VirtualTcpClient::injectDisconnect() {
    deliver([this] {
        if (!connected_) return;
        connected_ = false;
        if (onDisconnect) onDisconnect();
    });
}

void VirtualTcpClient::injectError(std::string error) {
    deliver([this, error = std::move(error)] {
        if (onError) onError(error);
    });
}

common::Bytes VirtualTcpClient::sent() const {
    return joined(sends_);
}

VirtualTcpServer& TcpRegistry::lastServer() const {
    if (servers_.empty()) throw std::logic_error("the program has made no TCP server");
    return *servers_.back();
}

VirtualTcpClient& TcpRegistry::lastClient() const {
    if (clients_.empty()) throw std::logic_error("the program has made no TCP client");
    return *clients_.back();
}

}  // namespace sim
