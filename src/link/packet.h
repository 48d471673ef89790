#pragma once
// The fixed 300-byte packet both gateway links wrap telegrams in, the gateway's network number, and
// the gathering of received TCP pieces into packets.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"

namespace links {

using NetworkNumber = std::array<std::uint8_t, 4>;

inline constexpr std::uint8_t kBodyTelegram = 0xA8;  // telegrams built by the program
inline constexpr std::uint8_t kBodyRequest = 0xA1;   // requests and gateway commands
inline constexpr std::uint8_t kBodyStatus = 0xA5;    // a gateway's status-only packet
inline constexpr std::size_t kPacketSize = 300;

// The 300-byte packet, or empty when the telegram does not fit.
common::Bytes wrapPacket(const common::Bytes& telegram, std::uint8_t body, int packetCounter,
                         const NetworkNumber& network);

struct Unwrapped {
    bool valid = false;      // start, stop and both sums were right
    common::Bytes telegram;  // empty for a status-only packet and for a gateway's first packet
};

// A packet from a gateway: checks it, learns the gateway's network number into `network` and logs
// its errors and status. packetCounter 1 (nothing sent since the connection) makes it the gateway's
// announcement, which carries no telegram.
Unwrapped unwrapPacket(const common::Bytes& packet, int packetCounter, NetworkNumber& network,
                       common::EventLog& log);

// One line per error flag; "Done!" for result 0.
void reportPacketStatus(std::uint8_t result, std::uint8_t flags1, std::uint8_t flags2, common::EventLog& log);

// "a.b.c.d" with four numbers 0..255; false leaves the number as it was.
bool parseNetworkNumber(std::string_view text, NetworkNumber& network);
std::string networkNumberText(const NetworkNumber& network);

// A list of network numbers separated by commas, semicolons or blanks; entries that are no
// network number are left out and reported in `rejected`.
std::vector<NetworkNumber> parseNetworkNumberList(std::string_view text, std::vector<std::string>* rejected = nullptr);

// Gathers the pieces a socket delivers into 300-byte packets. A piece gives at most what completes
// the current packet and the rest goes to the next one, so packets that arrive joined are all
// read. A window of 300 bytes that does not end with the stop byte, and bytes before a start byte,
// are skipped up to the next start byte; the skipped bytes are reported once, with the count of
// bytes taken for that packet, so a stray byte costs one packet at most and never the framing.
class PacketAssembler {
public:
    static constexpr std::size_t kCapacity = 350;

    // packet: a framed 300-byte packet; wrongCount: bytes skipped (with the packet that followed
    // them in the same feed, or alone when no packet followed).
    std::function<void(const common::Bytes& packet)> onPacket;
    std::function<void(std::size_t count)> onWrongCount;

    void feed(const common::Bytes& piece);
    void clear();
    std::size_t pending() const { return count_; }

private:
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::size_t count_ = 0;
    std::size_t skipped_ = 0;
};

}  // namespace links
