/*
 * Builds and checks wired M-Bus frames. The reply and selection builders encode their header
 * fields into a data block and pass it to longFrame(), which adds the length, checksum and stop
 * byte. Bad IDs, manufacturer letters or oversized data end in an exception, while isValidFrame()
 * just returns false.
 */
#include "sim/devices/telegrams.h"

#include <stdexcept>
#include <string>

namespace sim {

std::uint8_t sum8(const std::uint8_t* data, std::size_t size) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum);
}

// The sum wraps to one byte: C 53 and A FD add up to 150 hex and give 50.
common::Bytes shortFrame(std::uint8_t c, std::uint8_t a) {
    return {0x10, c, a, static_cast<std::uint8_t>(c + a), 0x16};
}

common::Bytes longFrame(std::uint8_t c, std::uint8_t a, std::uint8_t ci, const common::Bytes& data) {
    // L is one byte and also counts C, A and CI, so 252 data bytes bring it to its limit of 255.
    if (data.size() > 252) throw std::length_error("long frame user data beyond 252 bytes");
    const auto l = static_cast<std::uint8_t>(3 + data.size());
    common::Bytes f{0x68, l, l, 0x68, c, a, ci};
    f.insert(f.end(), data.begin(), data.end());
    // The sum starts at C, after the four head bytes, and is taken before the checksum itself is
    // appended.
    f.push_back(sum8(f.data() + 4, f.size() - 4));
    f.push_back(0x16);
    return f;
}

// True for short and long frames only; a lone E5 fails the size test. That test also comes before
// any indexing, so short input is not read past its end.
bool isValidFrame(const common::Bytes& f) {
    if (f.size() == 5 && f[0] == 0x10) return f[4] == 0x16 && f[3] == static_cast<std::uint8_t>(f[1] + f[2]);
    if (f.size() < 9 || f[0] != 0x68 || f[3] != 0x68 || f[1] != f[2] || f[1] < 3) return false;
    if (f.size() != f[1] + 6u) return false;
    return f.back() == 0x16 && f[f.size() - 2] == sum8(f.data() + 4, f.size() - 6);
}

// Packs each letter as 5 bits with A = 1, first letter highest: "ABC" gives 1 * 1024 + 2 * 32 + 3
// = 1091.
std::uint16_t manufacturerCode(std::string_view letters) {
    if (letters.size() != 3) throw std::invalid_argument("manufacturer must be three letters");
    unsigned code = 0;
    for (char ch : letters) {
        if (ch < 'A' || ch > 'Z') throw std::invalid_argument("manufacturer must be three letters A-Z");
        code = code * 32 + static_cast<unsigned>(ch - 64);
    }
    return static_cast<std::uint16_t>(code);
}

// Packs two digits per byte, lowest pair first: "12345678" becomes 78 56 34 12. A to F are
// accepted too, so a selection mask can hold F as a wildcard digit.
std::array<std::uint8_t, 4> bcdId(std::string_view id) {
    if (id.size() != 8) throw std::invalid_argument("an ID has 8 digits: '" + std::string(id) + "'");
    std::array<std::uint8_t, 4> out{};
    for (std::size_t i = 0; i < 8; ++i) {
        const char ch = id[i];
        int v;
        if (ch >= '0' && ch <= '9')
            v = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            v = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            v = ch - 'a' + 10;
        else
            throw std::invalid_argument("an ID has 8 digits: '" + std::string(id) + "'");
        // Character 0 is the most significant digit; the last byte holds the first two.
        auto& byte = out[3 - i / 2];
        byte = static_cast<std::uint8_t>(i % 2 == 0 ? (byte & 0x0F) | (v << 4) : (byte & 0xF0) | v);
    }
    return out;
}

// The fixed header takes 12 bytes of the data, which leaves at most 240 for the records before
// longFrame() throws.
common::Bytes rspUd(std::uint8_t primary, std::string_view id, std::string_view manufacturer,
                    std::uint8_t version, std::uint8_t medium, std::uint8_t access, std::uint8_t status,
                    const common::Bytes& records) {
    const auto idBytes = bcdId(id);
    const auto man = manufacturerCode(manufacturer);
    common::Bytes data(idBytes.begin(), idBytes.end());
    data.insert(data.end(), {static_cast<std::uint8_t>(man & 0xFF), static_cast<std::uint8_t>(man >> 8),
                             version, medium, access, status, 0x00, 0x00});
    data.insert(data.end(), records.begin(), records.end());
    return longFrame(0x08, primary, 0x72, data);
}

common::Bytes selectionFrame(std::string_view idMask, std::uint16_t manufacturer, std::uint8_t version,
                             std::uint8_t medium) {
    const auto idBytes = bcdId(idMask);
    common::Bytes data(idBytes.begin(), idBytes.end());
    data.insert(data.end(), {static_cast<std::uint8_t>(manufacturer & 0xFF),
                             static_cast<std::uint8_t>(manufacturer >> 8), version, medium});
    return longFrame(0x53, 0xFD, 0x52, data);
}

}  // namespace sim
