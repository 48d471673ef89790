#include "mbus/tovik_commands.h"

#include <algorithm>
#include <cstring>

namespace mbus::tovik {

namespace {

constexpr std::uint8_t kStart = 0x68;
constexpr std::uint8_t kKeyCommand = 0x0A;
constexpr std::uint8_t kKeyRead = 0x8A;

bool isKeyCommand(const common::Bytes& t) {
    return t.size() > kKeyCommandKeyOffset && t[0] == kStart && t[6] == 0x51 && t[7] == 0x0F && t[8] == 0xFF &&
           t[9] == kKeyCommand;
}

// A key reply starting at `at`: a long frame's start and the block 0F FF 8A after its header.
bool keyReplyAt(const common::Bytes& b, std::size_t at) {
    return b.size() > at + kKeyReplyKeyOffset && b[at] == kStart && b[at + 3] == kStart &&
           b[at + 1] == b[at + 2] && b[at + 19] == 0x0F && b[at + 20] == 0xFF && b[at + 21] == kKeyRead;
}

}  // namespace

common::SecretSpan secretOf(const common::Bytes& b) {
    // The command's key and its checksum; a cut copy is masked as far as it goes.
    if (isKeyCommand(b))
        return {kKeyCommandKeyOffset, std::min(kKeyLength + 1, b.size() - kKeyCommandKeyOffset)};
    if (b.size() <= kKeyReplyKeyOffset) return {};
    // Every reply passes here on its way to the log: only its start bytes are looked at closely.
    const std::uint8_t* const data = b.data();
    const std::size_t starts = b.size() - kKeyReplyKeyOffset;  // the starts that leave room for a key
    for (std::size_t at = 0; at < starts; ++at) {
        const void* start = std::memchr(data + at, kStart, starts - at);
        if (!start) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(start) - data);
        if (!keyReplyAt(b, at)) continue;
        // Everything after the length byte up to the frame's stop byte. When the length byte
        // does not frame the key and its checksum, or more bytes follow (a second key reply),
        // everything to the end: one span must cover them all.
        const std::size_t from = at + kKeyReplyKeyOffset;
        const std::size_t stop = at + b[at + 1] + 5u;
        const bool framed = stop + 1 == b.size() && stop >= from + kKeyLength + 1;
        return {from, (framed ? stop : b.size()) - from};
    }
    return {};
}

}  // namespace mbus::tovik
