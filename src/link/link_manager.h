#pragma once
// Chooses the link of an operation, opens and closes it around the operation, sends telegrams
// over it and hands the operation timers what was received.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/event_log.h"
#include "forms/main_form.h"
#include "forms/main_state.h"
#include "forms/settings_form.h"
#include "link/packet.h"
#include "platform/platform.h"

namespace links {

enum class LinkKind { Serial, Gateway, Lumo, Xport };

struct LinkState {
    bool serialOpen = false;
    bool listenerOpen = false;
    bool gatewayConnected = false;
    bool gatewayArrived = false;
    int overloadTicks = 0;
    int packetCounter = 1;
    bool xportConnected = false;
    bool lumoConnected = false;
    common::Bytes gatewayBuffer;
    common::Bytes xportBuffer;
    std::array<std::uint8_t, 350> packetAssembly{};
    int packetAssemblyCount = 0;
    NetworkNumber networkNumber{};
    // Serial bytes already read by a reply wait and not yet taken; every purge drops them.
    common::Bytes serialReadAhead;
    // The last serial write: when (scheduler milliseconds) and how many bytes, for the reply timing.
    std::atomic<std::int64_t> lastWriteMs{-1};
    std::atomic<std::size_t> lastWriteSize{0};
    // Taking and emptying a receive buffer is one step under this lock; the receive handlers take it too.
    std::recursive_mutex bufferLock;
};

// How one member of the send family differs from the others.
struct SendStyle {
    std::uint8_t body = kBodyTelegram;
    bool purgeFirst = false;
    bool logSent = false;
    std::string gatewayFailure;  // prefix of the line when a gateway send fails
    std::string serialFailure;   // prefix (or whole line) when the serial write fails
    bool serialFailureWithText = true;
    bool gatewayNeedsBoth = false;  // gateway-client link only with listener open and gateway connected
};

// How one member of the receive family reports.
struct ReceiveStyle {
    std::string overloadLine = "Timer overload...";
    std::string noLinkLine = "No valid physical connection... ";
};

class LinkManager {
public:
    LinkManager(platform::Platform& platform, forms::MainForm& main, forms::SettingsForm& settings,
                forms::MainState& mainState, common::EventLog& log);
    ~LinkManager();

    LinkKind chosenLink() const;

    bool openLink();
    void closeLink();
    void sendTelegram(const common::Bytes& telegram);
    void sendRequest(int address);
    void sendGatewayCommand(const common::Bytes& telegram);
    // The bytes received for the telegram now awaited; nullopt while a gateway's packet is awaited.
    std::optional<common::Bytes> takeReceived(const ReceiveStyle& style = {});
    void toggleSerialPort();

    // The serial bytes received for the awaited reply (those read ahead first), taken.
    common::Bytes takeSerial();
    // The serial bytes received so far for the awaited reply, without taking them.
    common::Bytes peekSerial();
    // Purges the serial port (both directions, or only what was received) and the bytes read ahead.
    void purgeSerial(bool inputOnly = false);
    // Empty a receive buffer; the gateway's arrival flag goes with its buffer.
    void clearGatewayBuffer();
    void clearXportBuffer();

    // The shared send steps, for the operations that build their own telegram.
    void sendWithStyle(const common::Bytes& telegram, const SendStyle& style);

    LinkState& state() { return state_; }
    platform::SerialPort& serialPort() { return *comm1_; }
    platform::TcpServer& socket1() { return *socket1_; }
    platform::TcpClient& lumoClientSocket() { return *lumoClient_; }
    platform::TcpClient& xportSocket() { return *xportSocket_; }

    // Connection steps of the TCP client links (their buttons' handlers), filled in by those links.
    std::function<void()> connectXport;  // Butt_connect_xportClick
    std::function<void()> connectLumo;   // Butt_lumoClick
    // Closing the gateway listener when the settings dialog applies a new port.
    void closeListenerForApply();

    // The logged copy of a telegram: the key bytes of a receiver key command are masked.
    static std::string sentLine(const common::Bytes& telegram);

private:
    bool italian() const { return main_.Italian1.checked(); }
    void sendToGateway(const common::Bytes& packet, bool needBoth);
    void sendToLumo(const common::Bytes& telegram, std::uint8_t body);
    void setSerialCombosEnabled(bool enabled);

    platform::Platform& platform_;
    forms::MainForm& main_;
    forms::SettingsForm& settings_;
    forms::MainState& mainState_;
    common::EventLog& log_;
    LinkState state_;
    std::unique_ptr<platform::SerialPort> comm1_;
    std::unique_ptr<platform::TcpServer> socket1_;
    std::unique_ptr<platform::TcpClient> lumoClient_;
    std::unique_ptr<platform::TcpClient> xportSocket_;
    std::recursive_mutex linkLock_;  // the worker thread and the user-interface thread share the link
};

}  // namespace links
