// One meter's key reply through its decoder. With bit 0 of the first byte clear the rest is wrapped into a
// valid RSP_UD behind the receiver's block (0F FF, then the reply code, length byte and payload from the
// input), so the payload is reached; set, the rest is the raw reply. Nothing may read outside it.
#include <cstddef>
#include <cstdint>

#include "common/event_log.h"
#include "mbus/tovik_commands.h"
#include "fuzz/tovik_reply.h"
#include "tovik/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const common::Bytes reply = fuzz_tovik::replyOf(data, size);
    common::NullLog log;
    if (const auto key = tovik::decodeKey(reply, log)) {
        if (key->size() != 32 || reply.size() != mbus::tovik::kKeyReplySize) __builtin_trap();
        // What is taken as a key is always masked in the log.
        if (mbus::tovik::secretOf(reply).length < 17) __builtin_trap();
    }
    fuzz_tovik::checkLoggedLine(reply);
    return 0;
}
