// The primary addresses of the meter list through their decoder. With bit 0 of the first byte clear the rest
// is wrapped into a valid RSP_UD behind the receiver's block (0F FF, the reply code from the second byte, a
// length byte), so the payload is reached; set, the rest is the raw reply. Nothing may read outside it.
#include <cstddef>
#include <cstdint>

#include "common/event_log.h"
#include "mbus/tovik_commands.h"
#include "fuzz/tovik_reply.h"
#include "tovik/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const common::Bytes reply = fuzz_tovik::replyOf(data, size);
    common::NullLog log;
    if (const auto addresses = tovik::decodeAddresses(reply, log))
        if (addresses->size() + 25 > reply.size()) __builtin_trap();
    fuzz_tovik::checkLoggedLine(reply);
    return 0;
}
