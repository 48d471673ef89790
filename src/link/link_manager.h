#pragma once
// Chooses the link of an operation, opens and closes it around the operation, sends telegrams
// over it and hands the operation timers what was received.
//
// Threads: the operations' workers and the user-interface thread's timer ticks call in at the same
// time. The manager's lock guards only its own fields (the settings in force, the chosen link) and
// is never held while a port or socket is called, because the Qt serial port runs each call on the
// user-interface thread and waits for it there.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/event_log.h"
#include "link/link_settings.h"
#include "link/packet.h"
#include "link/gateway_transport.h"
#include "link/lumo_transport.h"
#include "link/serial_transport.h"
#include "link/transport.h"
#include "link/xport_transport.h"
#include "platform/platform.h"

namespace links {

class LinkManager {
public:
    // settings gives the link settings now in the windows; it is asked when an operation opens its
    // link (they hold until closeLink) and, between operations, on every call.
    LinkManager(platform::Platform& platform, common::EventLog& log, std::function<LinkSettings()> settings,
                LinkHooks hooks = {});
    ~LinkManager();
    LinkManager(const LinkManager&) = delete;
    LinkManager& operator=(const LinkManager&) = delete;

    LinkKind chosenLink() const;
    // The link settings in force: the operation's while one holds the link, else fresh ones.
    LinkSettings settingsInForce() const { return inForce(); }

    bool openLink();
    void closeLink();
    void sendTelegram(const common::Bytes& telegram, const SecretSpan& secret = {});
    void sendRequest(int address);
    void sendGatewayCommand(const common::Bytes& telegram);
    // A text command (the custom command's ASCII): as it is on the serial port and the Xport
    // connection, in a command packet to a gateway or the LUMO-2 server version. False when
    // nothing could be sent (no Xport connection).
    bool sendText(const common::Bytes& text);
    // Replies come timed in bit times of the line (the serial link); the network links' delays are
    // not bounded by the bus standard.
    bool bitTimed() const { return chosenLink() == LinkKind::Serial; }
    // The link in use can carry a request: any network link, or the open serial port.
    bool linkUp() const { return !bitTimed() || state_.serialOpen; }
    // The bytes received for the telegram now awaited; nullopt while a gateway's packet is awaited.
    std::optional<common::Bytes> takeReceived(const ReceiveStyle& style = {});
    void toggleSerialPort();

    // What has arrived for the awaited reply on the link in use, without taking it: the serial
    // bytes (kept as read ahead), a gateway's buffer once its packet arrived, the LUMO-2 or the
    // Xport buffer.
    common::Bytes peekArrived() const;
    // The awaited reply on the link in use, taken: the receive buffer is copied and emptied under
    // one hold of the buffer lock (a gateway's arrival flag goes with it); on the serial link the
    // bytes read ahead come first, then what the port holds.
    common::Bytes takeArrived();
    // Empties the receive buffer of the link in use (a gateway's arrival flag goes with it). The
    // serial port keeps its bytes: purgeSerial drops them.
    void clearArrived();
    // When the last request has left the line, in scheduler microseconds: the last serial write's
    // start plus its bytes' time at `baud`; `nowUs` while nothing has been written. Where a reply
    // wait starts to count.
    std::int64_t requestEndUs(std::int64_t nowUs, int baud) const;

    // The serial bytes received for the awaited reply (those read ahead first), taken.
    common::Bytes takeSerial() { return serial_.takeArrived(); }
    // The serial bytes received so far for the awaited reply, without taking them.
    common::Bytes peekSerial() { return serial_.peekArrived(); }
    // peekArrived for the link of `kind`, whichever link is in use.
    common::Bytes peekReceived(LinkKind kind) const;
    // Purges the serial port (both directions, or only what was received) and the bytes read ahead.
    void purgeSerial(bool inputOnly = false) { serial_.purge(inputOnly); }
    // Empty a receive buffer; the gateway's arrival flag goes with its buffer.
    void clearGatewayBuffer();
    void clearXportBuffer();

    // The shared send steps, for the operations that build their own telegram.
    void sendWithStyle(const common::Bytes& telegram, const SendStyle& style);

    LinkState& state() { return state_; }
    std::recursive_mutex& bufferLock() { return state_.bufferLock; }
    platform::SerialPort& serialPort() { return *comm1_; }
    platform::TcpServer& socket1() { return *socket1_; }
    platform::TcpClient& lumoClientSocket() { return *lumoClient_; }
    platform::TcpClient& xportSocket() { return *xportSocket_; }
    Transport& transport(LinkKind kind);
    const Transport& transport(LinkKind kind) const;

    // Connection steps of the TCP client links (their hidden buttons' handlers); openLink runs
    // them. They connect with the settings in force; a test may put its own step in their place.
    std::function<void()> connectXport;  // Butt_connect_xportClick
    std::function<void()> connectLumo;   // Butt_lumoClick
    // True while a connect wait lets window events run: no other bus operation may start then.
    bool connectWaiting() const { return connectWaits_ > 0; }

    // The gateway listener: opened at the window's activation, closed when the settings dialog
    // applies a new port, and the ticks of its two timers.
    void openListener(const std::string& portText);
    void closeListenerForApply();
    void keepAliveTick();    // Timer_keepAlive
    void closeSocketTick();  // Timer_close_socket
    GatewayTransport& gateway() { return gateway_; }

    // The logged copy of a telegram; the builder of a command names its secret bytes.
    static std::string sentLine(const common::Bytes& telegram, const SecretSpan& secret = {}) {
        return links::sentLine(telegram, secret);
    }

private:
    // The settings in force: the operation's while one holds the link, else fresh ones.
    LinkSettings inForce() const;
    // The settings in force and the link they choose.
    std::pair<LinkSettings, Transport*> current();

    platform::Platform& platform_;
    common::EventLog& log_;
    std::function<LinkSettings()> settingsSource_;
    LinkHooks hooks_;
    LinkHooks transportHooks_;  // hooks_ with the connect waits counted here
    int connectWaits_ = 0;      // user-interface thread only
    LinkState state_;
    std::unique_ptr<platform::SerialPort> comm1_;
    std::unique_ptr<platform::TcpServer> socket1_;
    std::unique_ptr<platform::TcpClient> lumoClient_;
    std::unique_ptr<platform::TcpClient> xportSocket_;
    SerialTransport serial_;
    GatewayTransport gateway_;
    LumoTransport lumo_;
    XportTransport xport_;

    mutable std::mutex mutex_;      // guards the two fields below, never held across a transport call
    bool inOperation_ = false;      // between openLink and closeLink
    mutable LinkSettings inForce_;  // refreshed from settingsSource_ between operations
};

}  // namespace links
