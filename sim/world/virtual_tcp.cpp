/*
 * Far-end events are posted to the scheduler and act when it runs them, whereas the program's own
 * calls take effect at once and call the far end's callbacks directly. The sockets enter
 * themselves in a shared registry, through which a client's connect finds a serving device and a
 * dialling device finds a listening server. A flag shared with the queued closures outlives its
 * object, so work that fires after destruction does nothing. The attachment joins a device to
 * either kind of socket and keeps a chain of timers going for it.
 */
#include "sim/world/virtual_tcp.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

namespace {

template <typename T>
void eraseValue(std::vector<T*>& v, T* p) {
    // std::remove keeps the order of the rest, so the back of the registry's list is still the
    // newest socket.
    v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

common::Bytes joined(const std::vector<common::Bytes>& parts) {
    common::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// The registry keeps a bare pointer, which the destructor takes out again, so the registry must
// outlive the server.
VirtualTcpServer::VirtualTcpServer(TcpRegistry& registry, platform::Scheduler& scheduler)
    : registry_(registry), scheduler_(scheduler) {
    registry_.servers_.push_back(this);
}

VirtualTcpServer::~VirtualTcpServer() {
    *alive_ = false;
    // The server leaves the registry before close() runs the far ends' callbacks, so a callback
    // that looks for a server no longer finds this one.
    eraseValue(registry_.servers_, this);
    close();
}

void VirtualTcpServer::deliver(std::function<void()> fn) {
    // The closure owns a share of the flag, so it can read it after the server is gone; fn, which
    // uses the server, runs only while the flag is true.
    scheduler_.post([alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

// Closing comes first, so a listen that throws leaves the server closed and its former connections
// dropped. Ports 0 to 65535 pass, and 0 is kept as 0 instead of being replaced by a free port.
void VirtualTcpServer::listen(int port, const std::string& address) {
    close();
    if (registry_.occupied(port)) throw std::runtime_error("The bound address is already in use");
    if (port < 0 || port > 65535) throw std::runtime_error("Invalid port number " + std::to_string(port));
    port_ = port;
    address_ = address;
    listening_ = true;
}

void VirtualTcpServer::close() {
    listening_ = false;
    while (!connections_.empty()) drop(connections_.size() - 1, true);
}

int VirtualTcpServer::indexOfKey(int key) const {
    for (std::size_t i = 0; i < connections_.size(); ++i)
        if (connections_[i].key == key) return static_cast<int>(i);
    return -1;
}

// The far end is moved out and the entry erased before the callback runs, so the callback sees the
// connection already gone. Later connections move down one index: with keys 1, 2, 3, dropping key
// 1 brings key 3 from index 2 to index 1. tellFarEnd is false when the far end itself began the
// close.
void VirtualTcpServer::drop(std::size_t index, bool tellFarEnd) {
    auto farEnd = std::move(connections_[index].peer.farEnd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
    if (tellFarEnd && farEnd.onProgramClose) farEnd.onProgramClose();
}

std::string VirtualTcpServer::peerAddress(int connection) const {
    return valid(connection) ? connections_[static_cast<std::size_t>(connection)].peer.address : std::string();
}

int VirtualTcpServer::peerPort(int connection) const {
    return valid(connection) ? connections_[static_cast<std::size_t>(connection)].peer.port : 0;
}

std::string VirtualTcpServer::peerHost(int connection) const {
    return valid(connection) ? connections_[static_cast<std::size_t>(connection)].foundHost : std::string();
}

void VirtualTcpServer::send(int connection, const common::Bytes& data) {
    if (!valid(connection)) throw std::runtime_error("The socket is not connected");
    auto& c = connections_[static_cast<std::size_t>(connection)];
    c.sends.push_back(data);
    // The callback is copied because onProgramSend may drop this connection, which would leave c
    // dangling.
    auto farSend = c.peer.farEnd.onProgramSend;
    if (onProgramSend) onProgramSend(connection, data);
    if (farSend) farSend(data);
}

void VirtualTcpServer::disconnect(int connection) {
    if (valid(connection)) drop(static_cast<std::size_t>(connection), true);
}

int VirtualTcpServer::injectAccept(std::string peerAddress, int peerPort) {
    TcpPeer peer;
    peer.address = std::move(peerAddress);
    peer.port = peerPort;
    return injectAccept(std::move(peer));
}

// The key is handed out before the accept is delivered, so farConnected(key) stays false until the
// scheduler has run it. Whether the server listens is judged at delivery, not at this call.
int VirtualTcpServer::injectAccept(TcpPeer peer) {
    const int key = nextKey_++;
    deliver([this, key, peer = std::move(peer)]() mutable {
        if (!listening_) {
            if (peer.farEnd.onProgramClose) peer.farEnd.onProgramClose();  // refused
            return;
        }
        // Read before the peer is moved into the list on the next line.
        const int delay = peer.lookupDelayMs;
        connections_.push_back({key, std::move(peer), {}, {}});
        // The look-up answers later, as a resolver does, and only for a connection still there.
        scheduler_.postDelayed(delay, [this, alive = alive_, key] {
            // This timer does not go through deliver(), so it checks the flag itself.
            if (!*alive) return;
            const int index = indexOfKey(key);
            if (index < 0) return;
            auto& c = connections_[static_cast<std::size_t>(index)];
            // Until this point peerHost() gives an empty string. onPeerHost is called for an empty
            // answer too, so the program learns that the look-up has ended without a name.
            c.foundHost = c.peer.host;
            if (onPeerHost) onPeerHost(index, c.foundHost);
        });
        if (onAccept) onAccept(connectionCount() - 1);
    });
    return key;
}

void VirtualTcpServer::injectRead(int connection, common::Bytes data) {
    deliver([this, connection, data = std::move(data)] {
        if (valid(connection) && onRead) onRead(connection, data);
    });
}

void VirtualTcpServer::injectDisconnect(int connection) {
    deliver([this, connection] {
        if (!valid(connection)) return;
        // The handler may disconnect this connection or others, which shifts the indexes, so the
        // entry is found again by its key afterwards. It is still in the list during onDisconnect,
        // so its peer data can be read there.
        const int key = connections_[static_cast<std::size_t>(connection)].key;
        if (onDisconnect) onDisconnect(connection);
        const int index = indexOfKey(key);
        if (index >= 0) drop(static_cast<std::size_t>(index), false);
    });
}

void VirtualTcpServer::injectError(int connection, int code, std::string text) {
    deliver([this, connection, code, text = std::move(text)] {
        if (valid(connection) && onError) onError(connection, code, text);
    });
}

// The key is turned into an index at delivery, so connections dropped in between cannot send the
// data to the wrong one. Data for a connection that has gone is discarded.
void VirtualTcpServer::farRead(int key, common::Bytes data) {
    deliver([this, key, data = std::move(data)] {
        const int index = indexOfKey(key);
        if (index >= 0 && onRead) onRead(index, data);
    });
}

void VirtualTcpServer::farClose(int key) {
    deliver([this, key] {
        int index = indexOfKey(key);
        if (index < 0) return;
        if (onDisconnect) onDisconnect(index);
        index = indexOfKey(key);
        if (index >= 0) drop(static_cast<std::size_t>(index), false);
    });
}

common::Bytes VirtualTcpServer::sent(int connection) const {
    return joined(sends(connection));
}

// The record goes with its connection: after a drop, this index gives an empty list or the record
// of the connection that moved into its place.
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
    closeFarEnd();
}

void VirtualTcpClient::deliver(std::function<void()> fn) {
    scheduler_.post([alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

void VirtualTcpClient::closeFarEnd() {
    auto farEnd = std::move(farEnd_);
    // A moved-from std::function has no specified content, so the reset makes sure that a second
    // call reports nothing.
    farEnd_ = {};
    if (farEnd.onProgramClose) farEnd.onProgramClose();
}

void VirtualTcpClient::connected(TcpFarEnd farEnd) {
    connected_ = true;
    // Set before onConnect, so that a send made inside that handler already reaches the far end.
    farEnd_ = std::move(farEnd);
    if (onConnect) onConnect();
}

// A connection still open is closed towards its far end, but without onDisconnect, unlike in
// disconnect(). Services are looked up by port alone; the host is only recorded.
void VirtualTcpClient::connectTo(const std::string& host, int port) {
    if (connected_) {
        connected_ = false;
        closeFarEnd();
    }
    host_ = host;
    port_ = port;
    ++attempts_;
    const int generation = ++generation_;
    // Each connectTo and disconnect raises the generation, so an older attempt can tell that it
    // was overtaken. A first connect captures 1; a disconnect during its delay makes the counter
    // 2, and the timer then returns without a callback.
    auto late = [this, alive = alive_, generation] { return !*alive || generation != generation_; };

    if (VirtualTcpService* service = registry_.serviceAt(port)) {
        const auto outcome = service->connectOutcome();
        scheduler_.postDelayed(outcome.delayMs, [this, late, outcome, port] {
            if (late()) return;
            // The service may have stopped or been replaced during the delay, so it is looked up
            // again; if none is left, the attempt ends as refused.
            VirtualTcpService* still = registry_.serviceAt(port);
            if (outcome.refused || !still) {
                if (onError) onError(platform::socket_error::kConnectionRefused, "Connection refused");
                return;
            }
            // accepted() runs before connected_ is set. Data the device sends in there is still
            // received, because injectRead posts it and tests connected_ only at delivery.
            connected(still->accepted(*this));
        });
        return;
    }
    const auto& outcome = registry_.connectOutcome();
    // The attempt stays pending until injectConnect() or a new call ends it.
    if (!outcome) return;
    scheduler_.postDelayed(outcome->delayMs, [this, late, outcome = *outcome] {
        if (late()) return;
        if (outcome.error) {
            if (onError) onError(outcome.errorCode, *outcome.error);
        } else {
            connected({});
        }
    });
}

void VirtualTcpClient::disconnect() {
    // Raised even when not connected, so that a pending connect is abandoned; in that case
    // onDisconnect is not called.
    ++generation_;
    if (!connected_) return;
    connected_ = false;
    closeFarEnd();
    // A local close is reported like the peer's, as the real sockets do.
    if (onDisconnect) onDisconnect();
}

void VirtualTcpClient::send(const common::Bytes& data) {
    if (!connected_) throw std::runtime_error("The socket is not connected");
    sends_.push_back(data);
    auto farSend = farEnd_.onProgramSend;
    if (onProgramSend) onProgramSend(data);
    if (farSend) farSend(data);
}

void VirtualTcpClient::injectConnect() {
    const int generation = generation_;
    deliver([this, generation] {
        if (generation != generation_) return;
        connected({});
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
        // Cleared without onProgramClose, since the far end began this close; otherwise the
        // destructor would report it later.
        farEnd_ = {};
        if (onDisconnect) onDisconnect();
    });
}

// There is no test of connected_, because a failed connect is reported while the client is
// unconnected. The connection state is left as it is.
void VirtualTcpClient::injectError(int code, std::string text) {
    deliver([this, code, text = std::move(text)] {
        if (onError) onError(code, text);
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

// Searches from the newest server back, so the newest wins when two listen on one port. A closed
// server keeps its port number, hence the isListening() test.
VirtualTcpServer* TcpRegistry::serverAt(int port) const {
    for (auto it = servers_.rbegin(); it != servers_.rend(); ++it)
        if ((*it)->isListening() && (*it)->port() == port) return *it;
    return nullptr;
}

VirtualTcpService* TcpRegistry::serviceAt(int port) const {
    auto it = services_.find(port);
    return it == services_.end() ? nullptr : it->second;
}

VirtualTcpAttachment::VirtualTcpAttachment(TcpRegistry& registry, platform::Scheduler& scheduler,
                                           TcpDevice& device)
    : registry_(registry), scheduler_(scheduler), device_(device) {}

VirtualTcpAttachment::~VirtualTcpAttachment() {
    *alive_ = false;
    // Another service may have taken over the port since; its entry must stay.
    if (servedPort_ >= 0 && registry_.serviceAt(servedPort_) == this) registry_.stopServing(servedPort_);
}

TcpFarEnd VirtualTcpAttachment::farEnd() {
    TcpFarEnd end;
    end.onProgramSend = [this, alive = alive_](const common::Bytes& data) {
        if (!*alive) return;
        device_.received(data);
        // The received data may have given the device an earlier wake time than the pending
        // timer's.
        schedule();
    };
    end.onProgramClose = [this, alive = alive_] {
        if (*alive) device_.disconnected();
    };
    return end;
}

// The device hears of the connection at once, before the program's accept is delivered. If the
// server has stopped listening by then, the device is told through onProgramClose.
bool VirtualTcpAttachment::dialIn(int port, TcpPeer peer) {
    VirtualTcpServer* server = registry_.serverAt(port);
    if (!server) return false;
    peer.farEnd = farEnd();
    const int key = server->injectAccept(std::move(peer));
    device_.connected({.send =
                           [server, key, alive = alive_](const common::Bytes& piece) {
                               if (*alive) server->farRead(key, piece);
                           },
                       .close =
                           [server, key, alive = alive_] {
                               if (*alive) server->farClose(key);
                           }});
    schedule();
    return true;
}

void VirtualTcpAttachment::serveAt(int port, OutcomeFn outcome) {
    servedPort_ = port;
    outcome_ = std::move(outcome);
    registry_.serve(port, *this);
}

TcpFarEnd VirtualTcpAttachment::accepted(VirtualTcpClient& client) {
    VirtualTcpClient* c = &client;
    device_.connected({.send = [c](const common::Bytes& piece) { c->injectRead(piece); },
                       .close = [c] { c->injectDisconnect(); }});
    schedule();
    return farEnd();
}

// Keeps a timer pending for the device's next wake time. An equal or earlier timer is enough,
// because wake() calls this again; a later one is not cancelled, and merely causes an extra poll
// when it fires.
void VirtualTcpAttachment::schedule() {
    const auto next = device_.nextWakeUs();
    if (!next || (scheduledUs_ && *scheduledUs_ <= *next)) return;
    scheduledUs_ = next;
    const std::int64_t waitUs = std::max<std::int64_t>(0, *next - device_.nowUs());
    // Rounded up to whole milliseconds, so the timer does not fire before the device is due: 1500
    // us gives 2 ms, where rounding down would give 1 ms. An overdue wake waits 0 ms.
    scheduler_.postDelayed(static_cast<int>((waitUs + 999) / 1000), [this, alive = alive_, at = *next] {
        if (!*alive) return;
        // Only the timer that scheduledUs_ stands for clears it. If one for 5000 us was overtaken
        // by one for 2000 us, the value is 2000 and the older timer must not erase a newer entry.
        if (scheduledUs_ == at) scheduledUs_.reset();
        wake();
    });
}

void VirtualTcpAttachment::wake() {
    device_.poll();
    schedule();
}

}  // namespace sim
