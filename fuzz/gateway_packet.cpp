// Any bytes as a packet from a gateway: unwrapping never reads past the packet, a telegram it
// hands out fits inside the packet, and an invalid packet or an announcement carries none. The
// first byte picks the packet counter (1: the gateway's first packet).
#include <cstddef>
#include <cstdint>

#include "common/event_log.h"
#include "link/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int packetCounter = data[0] % 4;
    const common::Bytes packet(data + 1, data + size);
    links::NetworkNumber network{9, 9, 9, 9};
    common::LineLog log;
    const links::Unwrapped out = links::unwrapPacket(packet, packetCounter, network, log);
    if (!out.valid && !out.telegram.empty()) __builtin_trap();
    if (out.telegram.size() + 25 > links::kPacketSize) __builtin_trap();
    if (packetCounter == 1 && !out.telegram.empty()) __builtin_trap();
    // The length byte also counts 4 more; a telegram of 252 to 255 bytes wraps it to 0..3.
    if (!out.telegram.empty() && static_cast<std::uint8_t>(out.telegram.size() + 4) != packet[22]) __builtin_trap();
    return 0;
}
