// A block of the meter list (plain data records) through the ID-list decoder. With bit 0 of the first byte
// clear the rest is wrapped into a valid RSP_UD as the records after the receiver's fixed header, so the
// payload is reached; set, the rest is the raw reply. Nothing may read outside it.
#include <cstddef>
#include <cstdint>

#include "common/event_log.h"
#include "mbus/tovik_commands.h"
#include "fuzz/tovik_reply.h"
#include "tovik/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const common::Bytes reply = fuzz_tovik::replyOf(data, size, false);
    common::NullLog log;
    if (const auto ids = tovik::decodeIdList(reply, log))
        for (const auto& id : *ids)
            if (id.empty()) __builtin_trap();
    fuzz_tovik::checkLoggedLine(reply);
    return 0;
}
