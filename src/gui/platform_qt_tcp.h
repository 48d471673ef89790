#pragma once
// Non-blocking TCP server and client on Qt sockets; their signals arrive on the UI thread.
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tcp.h"

namespace gui {

// Connections are numbered by their place among the active connections, oldest first;
// an event names the connection's place at the time of the event.
class QtTcpServer : public platform::TcpServer {
public:
    QtTcpServer();
    ~QtTcpServer() override;

    void listen(int port, const std::string& address = std::string()) override;
    // Stops listening and drops every connection without raising their events.
    void close() override;
    bool isListening() const override;
    int connectionCount() const override;
    std::string peerAddress(int connection) const override;
    int peerPort(int connection) const override;
    std::string peerHost(int connection) const override;
    void send(int connection, const common::Bytes& data) override;
    void disconnect(int connection) override;

    // The port actually bound (listen(0) picks a free one).
    int serverPort() const;

private:
    QTcpSocket* socket(int connection) const;
    int indexOf(const QTcpSocket* socket) const;
    void accept();
    void dropSocket(QTcpSocket* socket);
    // The peer's name, looked up on a thread of our own: Qt's look-up threads may still run, and
    // crash, while the program ends. The result waits here until the look-up timer hands it on.
    struct Lookup {
        std::mutex mutex;
        bool done = false;
        std::string name;
    };
    struct PendingLookup {
        QPointer<QTcpSocket> socket;
        std::shared_ptr<Lookup> lookup;
    };
    void lookUpPeer(QTcpSocket* socket, const std::string& address);
    void deliverLookups();

    std::unique_ptr<QTcpServer> server_;
    std::vector<QPointer<QTcpSocket>> sockets_;
    std::vector<PendingLookup> lookups_;
    QTimer lookupTimer_;
};

class QtTcpClient : public platform::TcpClient {
public:
    QtTcpClient();
    ~QtTcpClient() override;

    void connectTo(const std::string& host, int port) override;
    void disconnect() override;
    bool isConnected() const override;
    void send(const common::Bytes& data) override;

private:
    std::unique_ptr<QTcpSocket> socket_;
};

}  // namespace gui
