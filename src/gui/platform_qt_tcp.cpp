#include "gui/platform_qt_tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace gui {

namespace {

common::Bytes toBytes(const QByteArray& data) {
    return common::Bytes(data.begin(), data.end());
}

QByteArray toQt(const common::Bytes& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// Dotted IPv4 text even when the socket listens on both protocols.
std::string addressText(const QHostAddress& address) {
    bool isV4 = false;
    quint32 v4 = address.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : address).toString().toStdString();
}

// Qt's socket errors as the Windows Sockets codes of platform::socket_error.
struct ErrorCode {
    QAbstractSocket::SocketError qt;
    int code;
};
namespace se = platform::socket_error;
constexpr std::array kErrorCodes{
    ErrorCode{QAbstractSocket::ConnectionRefusedError, se::kConnectionRefused},
    ErrorCode{QAbstractSocket::RemoteHostClosedError, se::kConnectionReset},
    ErrorCode{QAbstractSocket::HostNotFoundError, se::kHostNotFound},
    ErrorCode{QAbstractSocket::SocketAccessError, se::kUnknown},
    ErrorCode{QAbstractSocket::SocketTimeoutError, se::kTimedOut},
    ErrorCode{QAbstractSocket::NetworkError, se::kNetworkUnreachable},
    ErrorCode{QAbstractSocket::AddressInUseError, se::kAddressInUse},
    ErrorCode{QAbstractSocket::SocketAddressNotAvailableError, se::kAddressNotAvailable},
    ErrorCode{QAbstractSocket::TemporaryError, se::kConnectionAborted},
};

int errorCode(QAbstractSocket::SocketError error) {
    for (const auto& row : kErrorCodes)
        if (row.qt == error) return row.code;
    return se::kUnknown;
}

// What Qt reads ahead of us per connection: a peer that sends faster than the log can follow
// is held back by TCP instead of by this program's memory.
constexpr qint64 kReadAhead = 64 * 1024;

// The host name is kept on the socket so that it dies with it.
constexpr const char* kPeerHost = "tovikset.peerHost";
constexpr int kLookupPollMs = 20;

// The name of an address by the resolver (the hosts file, DNS); empty when it has none.
std::string reverseName(const std::string& address) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        length = sizeof(sockaddr_in6);
    } else {
        return {};
    }
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return {};
    return host == address ? std::string() : std::string(host);
}

}  // namespace

// ---- server

QtTcpServer::QtTcpServer() : server_(std::make_unique<QTcpServer>()) {
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] { accept(); });
    lookupTimer_.setInterval(kLookupPollMs);
    QObject::connect(&lookupTimer_, &QTimer::timeout, &lookupTimer_, [this] { deliverLookups(); });
}

void QtTcpServer::lookUpPeer(QTcpSocket* socket, const std::string& address) {
    auto lookup = std::make_shared<Lookup>();
    // The thread holds nothing but the address and the shared result, so it may outlive us.
    std::thread([lookup, address] {
        std::string name = reverseName(address);
        std::lock_guard lock(lookup->mutex);
        lookup->name = std::move(name);
        lookup->done = true;
    }).detach();
    lookups_.push_back({socket, std::move(lookup)});
    if (!lookupTimer_.isActive()) lookupTimer_.start();
}

void QtTcpServer::deliverLookups() {
    // Handed on in accept order; a handler may accept or drop connections meanwhile.
    std::vector<PendingLookup> ready;
    for (auto it = lookups_.begin(); it != lookups_.end();) {
        bool done = false;
        {
            std::lock_guard lock(it->lookup->mutex);
            done = it->lookup->done;
        }
        if (done || !it->socket) {
            ready.push_back(std::move(*it));
            it = lookups_.erase(it);
        } else {
            ++it;
        }
    }
    if (lookups_.empty()) lookupTimer_.stop();
    for (auto& r : ready) {
        if (!r.socket) continue;  // the connection is gone
        std::string name;
        {
            std::lock_guard lock(r.lookup->mutex);
            name = r.lookup->name;
        }
        r.socket->setProperty(kPeerHost, QString::fromStdString(name));
        const int index = indexOf(r.socket);
        if (index >= 0 && onPeerHost) onPeerHost(index, name);
    }
}

QtTcpServer::~QtTcpServer() {
    close();
}

void QtTcpServer::listen(int port, const std::string& address) {
    close();
    if (port < 0 || port > 65535) throw std::runtime_error("Invalid port number " + std::to_string(port));
    QHostAddress bind(QHostAddress::Any);
    if (!address.empty() && !bind.setAddress(QString::fromStdString(address)))
        throw std::runtime_error("Invalid listen address " + address);
    if (!server_->listen(bind, static_cast<quint16>(port)))
        throw std::runtime_error(server_->errorString().toStdString());
}

void QtTcpServer::close() {
    server_->close();
    lookups_.clear();
    lookupTimer_.stop();
    auto sockets = std::move(sockets_);
    sockets_.clear();
    for (auto& s : sockets) {
        if (!s) continue;
        s->disconnect();  // no events from a dropped connection
        s->abort();
        s->deleteLater();
    }
}

bool QtTcpServer::isListening() const {
    return server_->isListening();
}

int QtTcpServer::connectionCount() const {
    return static_cast<int>(sockets_.size());
}

int QtTcpServer::serverPort() const {
    return server_->serverPort();
}

QTcpSocket* QtTcpServer::socket(int connection) const {
    if (connection < 0 || connection >= connectionCount()) return nullptr;
    return sockets_[static_cast<std::size_t>(connection)].data();
}

int QtTcpServer::indexOf(const QTcpSocket* socket) const {
    auto it = std::find_if(sockets_.begin(), sockets_.end(), [socket](const auto& s) { return s == socket; });
    return it == sockets_.end() ? -1 : static_cast<int>(it - sockets_.begin());
}

std::string QtTcpServer::peerAddress(int connection) const {
    QTcpSocket* s = socket(connection);
    return s ? addressText(s->peerAddress()) : std::string();
}

int QtTcpServer::peerPort(int connection) const {
    QTcpSocket* s = socket(connection);
    return s ? s->peerPort() : 0;
}

std::string QtTcpServer::peerHost(int connection) const {
    QTcpSocket* s = socket(connection);
    return s ? s->property(kPeerHost).toString().toStdString() : std::string();
}

void QtTcpServer::send(int connection, const common::Bytes& data) {
    QTcpSocket* s = socket(connection);
    if (!s) throw std::runtime_error("No connection number " + std::to_string(connection));
    if (s->write(toQt(data)) != static_cast<qint64>(data.size()))
        throw std::runtime_error(s->errorString().toStdString());
    s->flush();
}

void QtTcpServer::disconnect(int connection) {
    if (QTcpSocket* s = socket(connection)) s->disconnectFromHost();
}

void QtTcpServer::dropSocket(QTcpSocket* socket) {
    std::erase_if(sockets_, [socket](const auto& s) { return s == socket || !s; });
    socket->disconnect();
    socket->deleteLater();
}

void QtTcpServer::accept() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        // The socket stays ours; the server must not delete it when it closes.
        s->setParent(nullptr);
        s->setReadBufferSize(kReadAhead);
        sockets_.emplace_back(s);
        QPointer<QTcpSocket> guard(s);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
            int index = indexOf(s);
            if (index < 0) return;
            QByteArray data = s->readAll();
            if (onRead && !data.isEmpty()) onRead(index, toBytes(data));
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
            int index = indexOf(s);
            if (index < 0) return;
            // The leaving connection still counts while its handler runs.
            if (onDisconnect) onDisconnect(index);
            dropSocket(s);
        });
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError error) {
            // A peer's orderly close is a disconnection, not an error.
            if (error == QAbstractSocket::RemoteHostClosedError) return;
            int index = indexOf(s);
            if (index >= 0 && onError) onError(index, errorCode(error), s->errorString().toStdString());
        });
        // A reverse look-up of the peer, answered later on this thread; none if the socket is gone.
        lookUpPeer(s, addressText(s->peerAddress()));
        if (onAccept) onAccept(static_cast<int>(sockets_.size()) - 1);
        // The accept handler may have closed the server or this connection.
        if (!guard || indexOf(s) < 0) continue;
        if (s->bytesAvailable() > 0) emit s->readyRead();
    }
}

// ---- client

QtTcpClient::QtTcpClient() : socket_(std::make_unique<QTcpSocket>()) {
    QTcpSocket* s = socket_.get();
    s->setReadBufferSize(kReadAhead);
    QObject::connect(s, &QTcpSocket::connected, s, [this] {
        if (onConnect) onConnect();
    });
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        QByteArray data = s->readAll();
        if (onRead && !data.isEmpty()) onRead(toBytes(data));
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, [this] {
        if (onDisconnect) onDisconnect();
    });
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) return;
        if (onError) onError(errorCode(error), s->errorString().toStdString());
    });
}

QtTcpClient::~QtTcpClient() {
    socket_->disconnect();
    socket_->abort();
}

void QtTcpClient::connectTo(const std::string& host, int port) {
    socket_->abort();
    if (port < 0 || port > 65535) {
        if (onError)
            onError(platform::socket_error::kAddressNotAvailable,
                    "Invalid port number " + std::to_string(port));
        return;
    }
    socket_->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

void QtTcpClient::disconnect() {
    if (socket_->state() == QAbstractSocket::UnconnectedState) return;
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        socket_->abort();  // a connect still under way: no late onConnect
        return;
    }
    socket_->disconnectFromHost();
    // Pending bytes could keep it half open; a link close means now.
    if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->abort();
}

bool QtTcpClient::isConnected() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void QtTcpClient::send(const common::Bytes& data) {
    if (!isConnected()) throw std::runtime_error("Socket is not connected");
    if (socket_->write(toQt(data)) != static_cast<qint64>(data.size()))
        throw std::runtime_error(socket_->errorString().toStdString());
    socket_->flush();
}

}  // namespace gui
