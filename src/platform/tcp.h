#pragma once
// Non-blocking TCP server and client; every event arrives on the user-interface thread.
#include <functional>
#include <string>

#include "common/bytes.h"

namespace platform {

// Socket error codes as Windows Sockets numbers them, so "Socket error #" lines read the same
// on every system and match the gateways' documentation.
namespace socket_error {
inline constexpr int kUnknown = 10000;
inline constexpr int kAddressInUse = 10048;
inline constexpr int kAddressNotAvailable = 10049;
inline constexpr int kNetworkUnreachable = 10051;
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kNotConnected = 10057;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostUnreachable = 10065;
inline constexpr int kHostNotFound = 11001;
}  // namespace socket_error

class TcpServer {
public:
    virtual ~TcpServer() = default;
    // Listens on one interface (dotted address), or on every interface when address is empty.
    // Failures raise std::runtime_error with the platform's text.
    virtual void listen(int port, const std::string& address = std::string()) = 0;
    virtual void close() = 0;  // stops listening and drops every connection
    virtual bool isListening() const = 0;
    virtual int connectionCount() const = 0;
    // The far end of a connection: dotted address, port, and the name its address resolves to
    // (empty until the reverse look-up has answered, and when there is none).
    virtual std::string peerAddress(int connection) const = 0;
    virtual int peerPort(int connection) const = 0;
    virtual std::string peerHost(int connection) const = 0;
    virtual void send(int connection, const common::Bytes& data) = 0;
    virtual void disconnect(int connection) = 0;

    // A new connection is already counted in connectionCount() while onAccept runs.
    std::function<void(int connection)> onAccept;
    std::function<void(int connection, const common::Bytes& data)> onRead;
    // The leaving connection still counts while onDisconnect runs.
    std::function<void(int connection)> onDisconnect;
    std::function<void(int connection, int code, const std::string& text)> onError;
    // The reverse look-up started at accept has answered (host empty when the address has no
    // name); it never blocks the user-interface thread and comes at most once per connection.
    std::function<void(int connection, const std::string& host)> onPeerHost;
};

class TcpClient {
public:
    virtual ~TcpClient() = default;
    virtual void connectTo(const std::string& host, int port) = 0;  // result comes as onConnect or onError
    virtual void disconnect() = 0;  // also abandons a connect still under way
    virtual bool isConnected() const = 0;
    virtual void send(const common::Bytes& data) = 0;  // raises std::runtime_error

    std::function<void()> onConnect;
    std::function<void(const common::Bytes& data)> onRead;
    std::function<void()> onDisconnect;
    std::function<void(int code, const std::string& text)> onError;
};

}  // namespace platform
