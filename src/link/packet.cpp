#include "link/packet.h"

#include <numeric>
#include <string>

#include "common/text.h"

namespace links {

namespace {
std::uint8_t sum(const common::Bytes& bytes, std::size_t from, std::size_t to) {
    return static_cast<std::uint8_t>(
        std::accumulate(bytes.begin() + from, bytes.begin() + to, 0u, [](unsigned a, std::uint8_t b) { return a + b; }));
}
}  // namespace

common::Bytes wrapPacket(const common::Bytes& telegram, std::uint8_t body, int packetCounter,
                         const NetworkNumber& network) {
    common::Bytes p{0x01, network[0], network[1], network[2], network[3], 0x00,
                    static_cast<std::uint8_t>((packetCounter / 256) & 0xFF), static_cast<std::uint8_t>(packetCounter % 256),
                    0x00, 0x01};
    p.push_back(sum(p, 0, p.size()));
    p.push_back(0x04);
    std::size_t bodyStart = p.size();
    p.push_back(body);
    p.push_back(static_cast<std::uint8_t>((telegram.size() + 2) % 256));
    p.push_back(body == kBodyTelegram ? 0x10 : 0x00);
    p.push_back(0x00);
    p.insert(p.end(), telegram.begin(), telegram.end());
    p.push_back(sum(p, bodyStart + 1, p.size()));
    p.push_back(0xAA);
    if (p.size() > kPacketSize - 2) return {};
    p.resize(kPacketSize - 2, 0x00);
    p.push_back(sum(p, 0, p.size()));
    p.push_back(0x04);
    return p;
}

bool parseNetworkNumber(std::string_view text, NetworkNumber& network) {
    NetworkNumber parsed{};
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        std::size_t dot = text.find('.', start);
        if ((part < 3) != (dot != std::string_view::npos)) return false;
        std::string_view piece = text.substr(start, part < 3 ? dot - start : std::string_view::npos);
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
