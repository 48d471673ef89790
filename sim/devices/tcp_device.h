#pragma once
// A simulated device at the far end of one TCP connection, whatever carries it: the virtual
// network of the tests or real sockets in tovikset-sim. It runs on its bus's time line and is
// woken by its host at nextWakeUs().
#include <cstdint>
#include <functional>
#include <optional>

#include "common/bytes.h"

namespace sim {

// The device's side of its connection.
struct TcpPipe {
    std::function<void(const common::Bytes& piece)> send;  // one TCP piece to the program
    std::function<void()> close;                            // the device hangs up
};

class TcpDevice {
public:
    virtual ~TcpDevice() = default;
    virtual void connected(TcpPipe pipe) = 0;
    virtual void received(const common::Bytes& piece) = 0;
    // The program or the network ended the connection.
    virtual void disconnected() = 0;
    virtual bool isConnected() const = 0;
    // Microseconds on the device's time line; poll() is due at nextWakeUs() when it has one.
    virtual std::int64_t nowUs() const = 0;
    virtual std::optional<std::int64_t> nextWakeUs() const = 0;
    virtual void poll() = 0;
};

}  // namespace sim
