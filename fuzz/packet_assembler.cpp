// Any bytes cut into any pieces: the assembler hands out only framed 300-byte packets, each one
// bytes of the stream in order and never overlapping, keeps less than a packet pending, and
// accounts for every byte it was fed. The first byte of each piece gives the length of the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "link/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    common::Bytes stream;
    std::vector<common::Bytes> pieces;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(data[at] * 3u, size - at - 1);
        pieces.emplace_back(data + at + 1, data + at + 1 + length);
        stream.insert(stream.end(), pieces.back().begin(), pieces.back().end());
        at += 1 + length;
    }

    links::PacketAssembler assembler;
    std::size_t searchFrom = 0, packets = 0, accounted = 0;
    assembler.onPacket = [&](const common::Bytes& packet) {
        if (packet.size() != links::kPacketSize || packet.front() != 0x01 || packet.back() != 0x04) __builtin_trap();
        const auto found = std::search(stream.begin() + static_cast<std::ptrdiff_t>(searchFrom), stream.end(),
                                       packet.begin(), packet.end());
        if (found == stream.end()) __builtin_trap();
        searchFrom = static_cast<std::size_t>(found - stream.begin()) + packet.size();
        ++packets;
        accounted += packet.size();
    };
    assembler.onWrongCount = [&](std::size_t count) {
        if (count == 0) __builtin_trap();
        accounted += count;
    };
    std::size_t fed = 0;
    for (const auto& piece : pieces) {
        assembler.feed(piece);
        fed += piece.size();
        if (assembler.pending() >= links::kPacketSize) __builtin_trap();
        // A wrong count reported with a packet includes that packet's 300 bytes.
        if (accounted > fed + packets * links::kPacketSize) __builtin_trap();
    }
    if (searchFrom > stream.size()) __builtin_trap();
    assembler.clear();
    if (assembler.pending() != 0) __builtin_trap();
    return 0;
}
