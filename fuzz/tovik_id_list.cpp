// A block of the meter list (plain data records) through the ID-list decoder. With bit 0 of the first byte
// clear the rest is wrapped into a valid RSP_UD as the records after the receiver's fixed header, so the
// payload is reached; set, the rest is the raw reply. Nothing may read outside it.
#include <cstddef>
#include <cstdint>

#include "common/event_log.h"
#include "mbus/frames.h"
#include "mbus/tovik_commands.h"
#include "tovik/replies.h"

namespace {

common::Bytes replyOf(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const common::Bytes rest(data + 1, data + size);
    if ((data[0] & 0x01) || rest.empty()) return rest;
    // The receiver's fixed header, then the records.
    common::Bytes user(12, 0x00);
    user.insert(user.end(), rest.begin(), rest.end());
    if (user.size() > mbus::kMaxUserData) user.resize(mbus::kMaxUserData);
    return mbus::longFrame(0x08, 0x01, 0x72, user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const common::Bytes reply = replyOf(data, size);
    common::NullLog log;
    if (const auto ids = tovik::decodeIdList(reply, log))
        for (const auto& id : *ids)
            if (id.empty()) __builtin_trap();
    // However the bytes look, the logged copy never holds more bytes than they do.
    const common::SecretSpan secret = mbus::tovik::secretOf(reply);
    if (secret.length > 0 && secret.offset + secret.length > reply.size()) __builtin_trap();
    (void)mbus::tovik::loggedHex(reply);
    return 0;
}
