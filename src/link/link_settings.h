#pragma once
// What the link module needs from the rest of the program: the settings of the link in force
// (taken when an operation opens its link) and where its status goes. The windows stay outside.
#include <cstddef>
#include <functional>
#include <string>

#include "common/bytes.h"
#include "common/secret_span.h"

namespace links {

enum class LinkKind { Serial, Gateway, Lumo, Xport };

struct LinkSettings {
    LinkKind kind = LinkKind::Serial;
    std::string portName = "COM1";
    std::string speedText = "300";  // as typed; shown as typed, converted when the port opens
    std::string parityText = "Even";
    bool use5B = false;              // REQ_UD2 with FCB set
    int timerReload = 0;             // ticks a gateway packet may take before an overload
    std::string networkNumberText;   // "a.b.c.d" of the LUMO-2 server's network
    bool closeTcp = false;           // the LUMO-2 connection is dropped after each operation
    bool italian = false;            // language of the lines the link writes to the event log

    // The LUMO-2 server and the Xport device the program connects to.
    std::string remoteIp;
    std::string remotePortText;  // as typed; empty: the link's usual port
    int ethTimeout = 50;         // connect wait, in steps of 10 ms

    // The listener the gateways dial in to.
    std::string listenPortText = "59615";
    std::string listenAddress;     // one interface, or every interface when empty
    std::string acceptedNetworks;  // network numbers a gateway may announce; empty: any
    bool autoReadPrimary = false;     // a gateway's first packet starts the primary scan
    bool autoSearchSecondary = false; // ... the secondary search
    bool keepAlive = false;           // ... the keep-alive pings
};

using SecretSpan = common::SecretSpan;

// A timer of the window that the link starts and stops; its tick calls the link back.
struct LinkTimer {
    std::function<void(int intervalMs)> start;  // starts counting afresh
    std::function<void()> stop;
};

// The link's view of the window. Each call may come from a worker thread; the receiver hands it on.
struct LinkHooks {
    std::function<void(const std::string& text)> status;  // the status bar's first panel
    std::function<void(bool open)> serialPortOpen;         // the serial settings are locked while open
    std::function<void()> linkClosed;                      // called at the end of closeLink
    // The secret bytes of a telegram sent without naming them (a command typed by the user).
    std::function<SecretSpan(const common::Bytes& telegram)> secretOf;

    // The gateway listener's part of the window (called on the user-interface thread).
    LinkTimer keepAliveTimer;    // Timer_keepAlive: its tick is LinkManager::keepAliveTick
    LinkTimer closeSocketTimer;  // Timer_close_socket: its tick is LinkManager::closeSocketTick
    std::function<void()> gatewayRegistered;    // bring the window to the front
    std::function<void()> autoReadPrimary;      // start the primary address scan
    std::function<void()> autoSearchSecondary;  // start the secondary search from FFFFFFFF
    // True while a bus operation runs: keep-alive pings and automatic actions wait.
    std::function<bool()> operationRunning;
    // A connect wait lets window events run; while it is held no click or tick may start another
    // bus operation.
    std::function<void(bool waiting)> connectWait;
};

}  // namespace links
