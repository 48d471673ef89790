/*
 * Builds and takes apart the fixed-size packets that carry telegrams over the network links, and
 * reads network numbers from text. On the way out a telegram is wrapped with header, body, padding
 * and three checksums. On the way in PacketAssembler cuts the byte stream into whole packets, and
 * unwrapPacket checks one, learns the network number and extracts the telegram and its status.
 * Apart from the assembler nothing here keeps state; the caller supplies counter and number.
 */
#include "link/packet.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>

#include "common/text.h"

namespace links {

namespace {
// Adds the bytes from `from` up to but not including `to`, and keeps the low eight bits: 0xFF and
// 0x02 give 0x01.
std::uint8_t sum(const common::Bytes& bytes, std::size_t from, std::size_t to) {
    return static_cast<std::uint8_t>(
        std::accumulate(bytes.begin() + from, bytes.begin() + to, 0u, [](unsigned a, std::uint8_t b) { return a + b; }));
}
std::uint8_t sum(const std::uint8_t* bytes, std::size_t count) {
    return static_cast<std::uint8_t>(std::accumulate(bytes, bytes + count, 0u));
}

constexpr std::uint8_t kStart = 0x01;
constexpr std::uint8_t kStop = 0x04;

struct FlagLine {
    int group;  // error flags 1 or 2
    std::uint8_t bit;
    const char* line;
};
constexpr std::array kFlagLines{
    FlagLine{1, 0x01, "Error in header checksum..."},
    FlagLine{1, 0x02, "Error in telegram checksum..."},
    FlagLine{1, 0x04, "Wrong telegram length..."},
    FlagLine{1, 0x08, "Bad telegram, unknow Start charachter..."},
    FlagLine{1, 0x10, "Action denied, no rights to perform it..."},
    FlagLine{1, 0x20, "Unknown telegram..."},
    FlagLine{1, 0x40, "Start/Stop charachter not recognized..."},
    FlagLine{1, 0x80, "Bad network number..."},
    FlagLine{2, 0x02, "Timeout expired..."},
    FlagLine{2, 0x40, "Bad m-bus command..."},
    FlagLine{2, 0x80, "Bad packet, general communication error..."},
};

}  // namespace

// The header takes bytes 0 to 11 and the body starts at 12. With 18 bytes around it, a telegram
// may have up to 280 bytes in a 300-byte packet; a longer one gives an empty result, which callers
// must check before sending.
common::Bytes wrapPacket(const common::Bytes& telegram, std::uint8_t body, int packetCounter,
                         const NetworkNumber& network) {
    // The counter goes high byte first: 300 is sent as 1 and 44.
    common::Bytes p{0x01, network[0], network[1], network[2], network[3], 0x00,
                    static_cast<std::uint8_t>((packetCounter / 256) & 0xFF), static_cast<std::uint8_t>(packetCounter % 256),
                    0x00, 0x01};
    p.push_back(sum(p, 0, p.size()));
    p.push_back(0x04);
    std::size_t bodyStart = p.size();
    p.push_back(body);
    // Counts the telegram and the two bytes before it, modulo 256: 5 bytes give 7, and 254 give 0.
    p.push_back(static_cast<std::uint8_t>((telegram.size() + 2) % 256));
    p.push_back(body == kBodyTelegram ? 0x10 : 0x00);
    p.push_back(0x00);
    p.insert(p.end(), telegram.begin(), telegram.end());
    // The body's sum starts after the body type byte, so that byte is covered only by the packet
    // sum at the end.
    p.push_back(sum(p, bodyStart + 1, p.size()));
    p.push_back(0xAA);
    if (p.size() > kPacketSize - 2) return {};
    // Zero padding up to 298 bytes puts the packet sum at offset 298 and the stop byte at 299,
    // where the assembler looks for it.
    p.resize(kPacketSize - 2, 0x00);
    p.push_back(sum(p, 0, p.size()));
    p.push_back(0x04);
    return p;
}

// A zero result ends the report whatever the flags hold. Otherwise each known bit that is set gets
// its own line, so flags1 of 0x03 logs both checksum errors.
void reportPacketStatus(std::uint8_t result, std::uint8_t flags1, std::uint8_t flags2, common::EventLog& log) {
    if (result == 0) {
        log.append("Done!");
        return;
    }
    for (const auto& f : kFlagLines)
        if (((f.group == 1 ? flags1 : flags2) & f.bit) != 0) log.append(f.line);
}

// The network number is written only after every check has passed, so a damaged packet cannot
// change it. A valid result may still have an empty telegram, as for an announcement or a status
// packet.
Unwrapped unwrapPacket(const common::Bytes& p, int packetCounter, NetworkNumber& network, common::EventLog& log) {
    Unwrapped out;
    if (p.size() != kPacketSize || p[0] != kStart) {
        log.append("Error in START byte of LUMO-2 response...");
        return out;
    }
    // A received header is longer than the one wrapPacket builds: its sum stands at offset 19, not
    // 10.
    if (p[19] != sum(p.data(), 19)) {
        log.append("Error in header CRC of LUMO-2 response...");
        return out;
    }
    if (p[kPacketSize - 2] != sum(p.data(), kPacketSize - 2)) {
        log.append("Error in packet CRC of LUMO-2 response...");
        return out;
    }
    if (p[kPacketSize - 1] != kStop) {
        log.append("Error in STOP byte of LUMO-2 response...");
        return out;
    }
    out.valid = true;
    network = {p[1], p[2], p[3], p[4]};
    if (packetCounter == 1) {
        log.append("Connected LUMO Network number: " + networkNumberText(network));
        return out;
    }
    if (p[21] == kBodyStatus) {
        // The second flag byte comes first in the packet, hence 26 before 25; the same swap
        // applies to the status after a telegram.
        reportPacketStatus(p[24], p[26], p[25], log);
        return out;
    }
    // The length byte counts the telegram and four more; a telegram of 252 to 255 bytes wraps it
    // to 0..3. The status follows the telegram in both cases (at most offset 289, before the sum).
    const std::size_t b = p[22];
    // A byte of 9 means a 5-byte telegram with its result at offset 37. A byte of 1 is read as
    // 257, so 253 bytes with the result at 285.
    const std::size_t length = b >= 4 ? b : 256 + b;
    out.telegram.assign(p.begin() + 25, p.begin() + 25 + static_cast<std::ptrdiff_t>(length - 4));
    reportPacketStatus(p[length + 28], p[length + 30], p[length + 29], log);
    return out;
}

std::string networkNumberText(const NetworkNumber& n) {
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
}

std::vector<NetworkNumber> parseNetworkNumberList(std::string_view text, std::vector<std::string>* rejected) {
    std::vector<NetworkNumber> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(",; \t", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = text.substr(start, end - start);
        if (!entry.empty()) {
            NetworkNumber n{};
            if (parseNetworkNumber(entry, n))
                out.push_back(n);
            else if (rejected)
                rejected->emplace_back(entry);
        }
        start = end + 1;
    }
    return out;
}

void PacketAssembler::clear() {
    bytes_.fill(0);
    count_ = 0;
    skipped_ = 0;
}

// A packet may come in several pieces, or several packets in one piece: 200 bytes wait in the
// window until 100 more complete them. A full window counts as a packet when its last byte is the
// stop byte; the checksums are left to unwrapPacket.
void PacketAssembler::feed(const common::Bytes& piece) {
    std::size_t at = 0;
    while (at < piece.size()) {
        // Between packets only a start byte can begin the next one.
        if (count_ == 0 && piece[at] != kStart) {
            ++skipped_;
            ++at;
            continue;
        }
        const std::size_t take = std::min(kPacketSize - count_, piece.size() - at);
        std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(at), take, bytes_.begin() + static_cast<std::ptrdiff_t>(count_));
        count_ += take;
        at += take;
        if (count_ < kPacketSize) break;
        if (bytes_[kPacketSize - 1] != kStop) {
            // Not a packet: look again from the next start byte inside the window.
            auto next = std::find(bytes_.begin() + 1, bytes_.begin() + static_cast<std::ptrdiff_t>(kPacketSize), kStart);
            const auto drop = static_cast<std::size_t>(next - bytes_.begin());
            std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(drop), bytes_.begin() + static_cast<std::ptrdiff_t>(count_), bytes_.begin());
            count_ -= drop;
            skipped_ += drop;
            std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(count_), bytes_.end(), 0);
            continue;  // what is left of the window completes with the piece's next bytes
        }
        const common::Bytes packet(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(kPacketSize));
        const std::size_t skipped = skipped_;
        // The state is reset before the callbacks run, so a callback may clear the assembler
        // without harm; the packet and the skipped count are already copied.
        clear();
        // Reported before the packet is delivered, because LumoTransport's handler empties the
        // receive buffer and would otherwise erase the new telegram. Seven stray bytes before a
        // packet are reported as 307.
        if (skipped > 0 && onWrongCount) onWrongCount(skipped + kPacketSize);
        if (onPacket) onPacket(packet);
    }
    // Bytes that began no packet are reported at once, so the waiting operation is not kept waiting.
    if (skipped_ > 0 && count_ == 0) {
        const std::size_t skipped = skipped_;
        skipped_ = 0;
        if (onWrongCount) onWrongCount(skipped);
    }
}

// Accepts exactly four decimal parts of 0 to 255. The target is written only on success, so
// callers can keep the previous number when the text is bad.
bool parseNetworkNumber(std::string_view text, NetworkNumber& network) {
    NetworkNumber parsed{};
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        std::size_t dot = text.find('.', start);
        // The first three parts must be followed by a dot and the fourth must not, which rejects
        // both "1.2.3" and "1.2.3.4.5".
        if ((part < 3) != (dot != std::string_view::npos)) return false;
        std::string_view piece = text.substr(start, part < 3 ? dot - start : std::string_view::npos);
        // Allowing at most three digits keeps stoi within range, and signs or blanks are refused.
        // Leading zeros pass: "007" is 7.
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos || piece.size() > 3)
            return false;
        int value = std::stoi(std::string(piece));
        if (value > 255) return false;
        parsed[part] = static_cast<std::uint8_t>(value);
        start = dot + 1;
    }
    network = parsed;
    return true;
}

}  // namespace links
