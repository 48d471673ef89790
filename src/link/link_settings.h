#pragma once
// What the link module needs from the rest of the program: the settings of the link in force
// (taken when an operation opens its link) and where its status goes. The windows stay outside.
#include <cstddef>
#include <functional>
#include <string>

#include "common/bytes.h"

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
};

// Bytes of a telegram that the event log must not show (a key, a password).
struct SecretSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool covers(std::size_t i) const { return i >= offset && i < offset + length; }
};

// The link's view of the window. Each call may come from a worker thread; the receiver hands it on.
struct LinkHooks {
    std::function<void(const std::string& text)> status;  // the status bar's first panel
    std::function<void(bool open)> serialPortOpen;         // the serial settings are locked while open
    std::function<void()> linkClosed;                      // called at the end of closeLink
    // The secret bytes of a telegram sent without naming them (a command typed by the user).
    std::function<SecretSpan(const common::Bytes& telegram)> secretOf;
};

}  // namespace links
