#pragma once
// What the Tovik's reply fuzz targets feed their decoder. With bit 0 of the first byte clear the
// rest is wrapped into a valid RSP_UD behind the receiver's fixed header (and its block 0F FF with
// `block`), so the payload is reached; set, the rest is the raw reply.
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "mbus/frames.h"
#include "mbus/tovik_commands.h"

namespace fuzz_tovik {

inline common::Bytes replyOf(const std::uint8_t* data, std::size_t size, bool block = true) {
    if (size == 0) return {};
    const common::Bytes rest(data + 1, data + size);
    if ((data[0] & 0x01) || rest.empty()) return rest;
    common::Bytes user(12, 0x00);
    if (block) user.insert(user.end(), {0x0F, 0xFF});
    user.insert(user.end(), rest.begin(), rest.end());
    if (user.size() > mbus::kMaxUserData) user.resize(mbus::kMaxUserData);
    return mbus::longFrame(0x08, 0x01, 0x72, user);
}

// However the bytes look, the masked span stays inside them and the logged line can be made.
inline void checkLoggedLine(const common::Bytes& reply) {
    const common::SecretSpan secret = mbus::tovik::secretOf(reply);
    if (secret.length > 0 && secret.offset + secret.length > reply.size()) __builtin_trap();
    (void)common::telegramLine("Respond: ", reply, secret);
}

}  // namespace fuzz_tovik
