/*
 * Builds the link-layer frames to send and tests the ones received. Both directions use the same
 * modulo-256 sum, taken from the C field to the last data byte. checkLongFrame judges a whole
 * reply and logs what failed, while leadingDataFrame silently measures a frame that other bytes
 * may follow. parseHex8 is independent of the frames.
 */
#include "mbus/frames.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace mbus {

std::uint8_t frameChecksum(const std::uint8_t* data, std::size_t size) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
    return sum;
}

std::uint8_t frameChecksum(const common::Bytes& bytes) {
    return frameChecksum(bytes.data(), bytes.size());
}

common::Bytes shortFrame(std::uint8_t c, std::uint8_t a) {
    // The sum wraps to one byte: C 40 and A FD give CS 3D.
    return {0x10, c, a, static_cast<std::uint8_t>(c + a), 0x16};
}

common::Bytes longFrame(std::uint8_t c, std::uint8_t a, std::uint8_t ci, const common::Bytes& userData) {
    if (userData.size() > kMaxUserData)
        throw std::length_error("Long frame user data of " + std::to_string(userData.size()) +
                                " bytes exceeds 252 bytes");
    // The limit above keeps this in one byte: 3 + 252 = 255.
    const auto l = static_cast<std::uint8_t>(3 + userData.size());
    // Sized once and filled in place (gcc 12 misreads an insert after a brace-initialised vector).
    common::Bytes frame(userData.size() + 9);
    const std::uint8_t head[] = {0x68, l, l, 0x68, c, a, ci};
    std::copy(std::begin(head), std::end(head), frame.begin());
    std::copy(userData.begin(), userData.end(), frame.begin() + 7);
    // The size less 6 equals L, as 68 L L 68, CS and 16 are not summed. Without user data the
    // frame has 9 bytes and the sum covers 3.
    frame[frame.size() - 2] = frameChecksum(frame.data() + 4, frame.size() - 6);
    frame[frame.size() - 1] = 0x16;
    return frame;
}

bool checkLongFrame(const common::Bytes& reply, common::EventLog& log) {
    const std::size_t n = reply.size();
    if (n < 8) return false;
    bool valid = true;
    if (frameChecksum(reply.data() + 4, n - 6) != reply[n - 2]) {
        log.append("Wrong CRC");
        valid = false;
    }
    if (reply[n - 1] != 0x16) {
        log.append("Wrong STOP byte");
        valid = false;
    }
    if (n != static_cast<std::size_t>(reply[1]) + 6) {
        log.append("Wrong length in the header");
        valid = false;
    }
    return valid;
}

std::int32_t parseHex8(std::string_view text) {
    auto fail = [&] {
        return std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
    };
    if (text.size() != 8) throw fail();
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = common::hexDigit(c);
        if (digit < 0) throw fail();
        // Unsigned arithmetic, so a first digit of 8 or more does not overflow a signed value.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::size_t leadingDataFrame(const common::Bytes& b) {
    if (b.size() < 9 || b[0] != 0x68 || b[1] != b[2] || b[3] != 0x68) return 0;
    // L plus the six bytes it does not count; bytes beyond this length are ignored.
    const std::size_t length = b[1] + 6u;
    if (b[1] < 3 || b.size() < length || b[length - 1] != 0x16) return 0;
    // The mask drops bits 4 and 5, so C fields 08, 18, 28 and 38 pass.
    if ((b[4] & 0xCF) != 0x08) return 0;
    return frameChecksum(b.data() + 4, b[1]) == b[length - 2] ? length : 0;
}

}  // namespace mbus
