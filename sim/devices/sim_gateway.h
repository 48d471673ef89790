#pragma once
// A LUMO-2 / PADO-1A gateway in front of a simulated bus. The dial-in kind announces its network
// number in a first status packet as soon as it is connected; the LUMO-2 server version waits for
// the master. Each packet from the master is checked (start and stop bytes, three sums, body
// layout, network number); a good one has its telegram sent on the bus at the meters' speed and
// the bus's answer comes back in a data packet, silence as a status packet with "Timeout expired".
// The test can spoil the stream on purpose: status-only packets with any flags, late answers,
// split or joined TCP pieces, stray bytes, a hang-up halfway through.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/gateway_packet.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/tcp_device.h"

namespace sim {

struct GatewayOptions {
    gateway::NetworkNumber networkNumber{0, 0, 0, 0};
    bool announce = true;            // the dial-in gateway's first packet
    bool checkNetworkNumber = true;  // refuse packets for another network number
    int baud = 2400;                 // of the meters behind it
    int answerDelayMs = 0;           // extra, after the bus has answered (a slow GPRS link)
    bool timeoutStatus = true;       // no answer on the bus: a status packet; false: nothing at all
    // Each packet is sent in pieces of these sizes (the rest in one last piece), pieceGapMs apart.
    std::vector<std::size_t> pieces;
    int pieceGapMs = 20;
    int hangUpAfterPackets = 0;  // hang up on receipt of this packet of the master (0: never)
};

class SimGateway : public PipedTcpDevice {
public:
    SimGateway(SimBus& bus, GatewayOptions options = {});

    GatewayOptions& options() { return options_; }
    SimBus& bus() { return bus_; }

    // Test controls; each takes effect at once when connected.
    void sendRaw(const common::Bytes& piece);  // one piece as is (joined packets, stray bytes)
    void sendStatus(gateway::Status status);   // a status-only packet
    void sendData(const common::Bytes& telegram, gateway::Status status = {});
    // The next answer is this status-only packet instead of what the bus says.
    void answerNextWithStatus(gateway::Status status) { nextStatus_ = status; }
    // These bytes go in front of the next answer, in the same piece.
    void strayBeforeNextAnswer(common::Bytes bytes) { stray_ = std::move(bytes); }

    // What the master sent: the good packets and, for the bad ones, what was wrong.
    const std::vector<gateway::MasterPacket>& packets() const { return packets_; }
    const std::vector<std::string>& faults() const { return faults_; }
    int connections() const { return connections_; }

    void connected(TcpPipe pipe) override;
    void received(const common::Bytes& piece) override;
    void disconnected() override;
    std::int64_t nowUs() const override { return bus_.nowUs(); }
    std::optional<std::int64_t> nextWakeUs() const override;
    void poll() override;

private:
    struct Exchange {
        gateway::MasterPacket request;
        std::int64_t sentUs;  // the request's last byte is on the bus
        common::Bytes reply;
    };
    void queuePacket(common::Bytes packet, std::int64_t atUs);
    void answer(const gateway::MasterPacket& request, const common::Bytes& reply);
    void startNext();
    void flush();

    SimBus& bus_;
    GatewayOptions options_;
    int connections_ = 0;
    int masterPackets_ = 0;
    common::Bytes assembly_;
    std::deque<gateway::MasterPacket> waiting_;
    std::optional<Exchange> exchange_;
    TimedOutput outputs_;
    std::optional<gateway::Status> nextStatus_;
    common::Bytes stray_;
    std::vector<gateway::MasterPacket> packets_;
    std::vector<std::string> faults_;
};

}  // namespace sim
