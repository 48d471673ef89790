#pragma once
// A device built on a Xport module: a TCP server whose bytes go to the bus unchanged, at the
// meters' speed, and whose bus answers come back as they are, by default in two reads (the
// module sends what its buffer holds when its packing timer runs out). Connections can be
// delayed or refused by the host that carries the device.
#include <deque>
#include <optional>

#include "sim/devices/sim_bus.h"
#include "sim/devices/tcp_device.h"

namespace sim {

struct XportOptions {
    int baud = 2400;
    bool splitReplies = true;  // an answer in two pieces, splitGapMs apart
    int splitGapMs = 20;
    int connectDelayMs = 0;  // before the connection is made
    bool refuse = false;     // connections are refused
};

class SimXport : public PipedTcpDevice {
public:
    SimXport(SimBus& bus, XportOptions options = {});

    XportOptions& options() { return options_; }
    SimBus& bus() { return bus_; }
    int connections() const { return connections_; }

    void connected(TcpPipe pipe) override;
    void received(const common::Bytes& piece) override;
    void disconnected() override;
    std::int64_t nowUs() const override { return bus_.nowUs(); }
    std::optional<std::int64_t> nextWakeUs() const override;
    void poll() override;

private:
    SimBus& bus_;
    XportOptions options_;
    int connections_ = 0;
    common::Bytes collected_;
    TimedOutput outputs_;
};

}  // namespace sim
