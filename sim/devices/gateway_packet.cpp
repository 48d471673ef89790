/*
 * Builds and checks 300-byte gateway packets by absolute position in a zero-filled buffer.
 * parseMasterPacket and masterPacket mirror each other for the direction from the master, while
 * dataPacket and statusPacket build the answers through header and sealed. The header and body
 * sums lie inside the range of the packet sum, so the packet sum has to be written after them. No
 * state is kept between calls, so an answer echoes a request only if the caller passes in the
 * parsed packet's network number and counter.
 */
#include "sim/devices/gateway_packet.h"

#include <stdexcept>

namespace sim::gateway {

namespace {

constexpr std::uint8_t kStart = 0x01, kStop = 0x04, kBodyEnd = 0xAA;
constexpr std::size_t kMasterBody = 12, kMasterTelegram = 16;
constexpr std::size_t kHeaderSum = 19, kKind = 21, kLength = 22, kTelegram = 25;
// Position 298, just before the stop byte at 299.
constexpr std::size_t kPacketSum = kPacketSize - 2;

// The bytes both directions' packets start alike: start byte, network number, counter.
common::Bytes blankPacket(const NetworkNumber& network, std::uint16_t counter) {
    // Bytes not set later stay 00 and still count in the sums.
    common::Bytes p(kPacketSize, 0x00);
    p[0] = kStart;
    for (std::size_t i = 0; i < 4; ++i) p[1 + i] = network[i];
    // The counter goes high byte first: 0x1234 is stored as 12 34.
    p[6] = static_cast<std::uint8_t>(counter >> 8);
    p[7] = static_cast<std::uint8_t>(counter);
    p[9] = 0x01;
    return p;
}

// Start of a packet to the master. Byte 10 stays 00 here, because this direction has its header
// sum at 19, which sealed fills in.
common::Bytes header(const NetworkNumber& network, std::uint16_t counter, std::uint8_t kind) {
    common::Bytes p = blankPacket(network, counter);
    p[20] = 0x04;
    p[kKind] = kind;
    return p;
}

common::Bytes sealed(common::Bytes p) {
    // Must come before the packet sum, which covers byte 19 too.
    p[kHeaderSum] = sum(p, 0, kHeaderSum);
    p[kPacketSum] = sum(p, 0, kPacketSum);
    p[kPacketSize - 1] = kStop;
    return p;
}

// Every parse fault has result 1 and flags 2 at zero; only flags 1 tells the causes apart.
PacketFault fault(std::string text, std::uint8_t f1) {
    return {std::move(text), Status{.result = 1, .flags1 = f1}};
}

}  // namespace

// Adds modulo 256 over from up to but not including to, and stops early at the end of the data.
std::uint8_t sum(const common::Bytes& bytes, std::size_t from, std::size_t to) {
    std::uint8_t s = 0;
    for (std::size_t i = from; i < to && i < bytes.size(); ++i) s = static_cast<std::uint8_t>(s + bytes[i]);
    return s;
}

// The first failed check decides the reported flag. The size comes first because the later checks
// read fixed positions.
std::variant<MasterPacket, PacketFault> parseMasterPacket(const common::Bytes& p) {
    if (p.size() != kPacketSize)
        return fault("packet of " + std::to_string(p.size()) + " bytes", flags1::kLength);
    if (p[0] != kStart || p[kPacketSize - 1] != kStop) return fault("start or stop byte", flags1::kStartStop);
    if (p[10] != sum(p, 0, 10)) return fault("header sum", flags1::kHeaderChecksum);
    if (p[kPacketSum] != sum(p, 0, kPacketSum)) return fault("packet sum", flags1::kHeaderChecksum);
    const std::uint8_t kind = p[kMasterBody];
    if (p[11] != 0x04 || (kind != 0xA8 && kind != 0xA1)) return fault("body kind", flags1::kUnknownTelegram);
    // n + 2 is sent mod 256; the packet has room for at most 280 telegram bytes.
    std::size_t n = static_cast<std::uint8_t>(p[13] - 2);
    // Lengths that differ by 256 share a length byte, so the place of the AA decides. A 260-byte
    // telegram sends 262 mod 256 = 6, giving n = 4; with no AA at 21 but one at 277, n becomes
    // 260. The size test goes first to keep the far index inside the packet.
    if (n + 256 <= 280 && p[kMasterTelegram + n + 1] != kBodyEnd && p[kMasterTelegram + n + 257] == kBodyEnd)
        n += 256;
    const std::size_t bodySum = kMasterTelegram + n;
    if (bodySum + 1 >= kPacketSum || p[bodySum + 1] != kBodyEnd)
        return fault("telegram length", flags1::kLength);
    // Starts at the length byte, so the kind at 12 is not covered by this sum.
    if (p[bodySum] != sum(p, 13, bodySum)) return fault("telegram sum", flags1::kTelegramChecksum);
    MasterPacket m;
    for (std::size_t i = 0; i < 4; ++i) m.network[i] = p[1 + i];
    m.counter = static_cast<std::uint16_t>(p[6] << 8 | p[7]);
    m.kind = kind;
    m.telegram.assign(p.begin() + kMasterTelegram, p.begin() + static_cast<std::ptrdiff_t>(bodySum));
    return m;
}

common::Bytes masterPacket(const NetworkNumber& network, std::uint16_t counter, std::uint8_t kind,
                           const common::Bytes& telegram) {
    // With 280 bytes the body sum lands at 296 and the AA at 297, the last place before the packet
    // sum.
    if (telegram.size() > 280) throw std::length_error("telegram too long for a packet");
    common::Bytes p = blankPacket(network, counter);
    p[10] = sum(p, 0, 10);
    p[11] = 0x04;
    p[12] = kind;
    p[13] = static_cast<std::uint8_t>(telegram.size() + 2);
    p[14] = kind == 0xA8 ? 0x10 : 0x00;
    std::copy(telegram.begin(), telegram.end(), p.begin() + kMasterTelegram);
    // Needs the length, byte 14 and the telegram already in place.
    p[kMasterTelegram + telegram.size()] = sum(p, 13, kMasterTelegram + telegram.size());
    p[kMasterTelegram + telegram.size() + 1] = kBodyEnd;
    p[kPacketSum] = sum(p, 0, kPacketSum);
    p[kPacketSize - 1] = kStop;
    return p;
}

// For a 5-byte telegram the length byte is 9, the body sum is at 30, the AA at 31 and the status
// at 37 to 39. At the limit of 263 bytes the status ends at 297 and the length byte wraps to 11.
common::Bytes dataPacket(const NetworkNumber& network, std::uint16_t counter, std::uint8_t kind,
                         const common::Bytes& telegram, Status status) {
    if (telegram.size() > kMaxTelegram) throw std::length_error("telegram too long for a gateway packet");
    common::Bytes p = header(network, counter, kind);
    const std::size_t n = telegram.size();
    p[kLength] = static_cast<std::uint8_t>(n + 4);
    std::copy(telegram.begin(), telegram.end(), p.begin() + kTelegram);
    p[kTelegram + n] = sum(p, kLength, kTelegram + n);
    p[kTelegram + n + 1] = kBodyEnd;
    // Flags 2 goes before flags 1, the reverse of their order in Status.
    p[n + 32] = status.result;
    p[n + 33] = status.flags2;
    p[n + 34] = status.flags1;
    return sealed(std::move(p));
}

common::Bytes statusPacket(const NetworkNumber& network, std::uint16_t counter, Status status) {
    common::Bytes p = header(network, counter, kStatusOnly);
    // The length an empty telegram would have; there is no body sum or AA, and the status sits at
    // fixed places.
    p[kLength] = 0x04;
    p[24] = status.result;
    p[25] = status.flags2;
    p[26] = status.flags1;
    return sealed(std::move(p));
}

}  // namespace sim::gateway
