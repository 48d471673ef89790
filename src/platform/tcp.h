#pragma once
// Non-blocking TCP server and client; every event arrives on the user-interface thread.
#include <functional>
#include <string>

#include "common/bytes.h"

namespace platform {

class TcpServer {
public:
    virtual ~TcpServer() = default;
    // Failures raise std::runtime_error with the platform's text.
    virtual void listen(int port) = 0;
    virtual void close() = 0;  // stops listening and drops every connection
    virtual bool isListening() const = 0;
    virtual int connectionCount() const = 0;
    virtual std::string peerAddress(int connection) const = 0;
    virtual void send(int connection, const common::Bytes& data) = 0;
    virtual void disconnect(int connection) = 0;

    std::function<void(int connection)> onAccept;
    std::function<void(int connection, const common::Bytes& data)> onRead;
    std::function<void(int connection)> onDisconnect;
    std::function<void(int connection, const std::string& error)> onError;
};

class TcpClient {
public:
    virtual ~TcpClient() = default;
    virtual void connectTo(const std::string& host, int port) = 0;  // result comes as onConnect or onError
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0;
    virtual void send(const common::Bytes& data) = 0;  // raises std::runtime_error

    std::function<void()> onConnect;
    std::function<void(const common::Bytes& data)> onRead;
    std::function<void()> onDisconnect;
    std::function<void(const std::string& error)> onError;
};

}  // namespace platform
