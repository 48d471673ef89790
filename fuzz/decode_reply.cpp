// Whole RSP_UD replies through the decoder, as the link hands them over. The first input byte
// picks the options; the rest is wrapped into a valid long frame (so the record walk is reached)
// or, with bit 0 set, used as the raw reply.
#include <cstddef>
#include <cstdint>

#include "common/event_log.h"
#include "mbus/frames.h"
#include "mbus/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const common::Bytes body(data + 1, data + size);

    mbus::DecodeOptions options;
    options.fullRead = flags & 0x02;
    options.decodeApator = flags & 0x04;
    options.decimalSeparator = (flags & 0x08) ? "," : ".";
    options.timeText = "12:00:00";
    options.dateText = "01.01.2025";

    common::Bytes reply = body;
    if (!(flags & 0x01) && body.size() >= 2 && body.size() - 2 <= mbus::kMaxUserData) {
        const common::Bytes userData(body.begin() + 2, body.end());
        reply = mbus::longFrame(body[0], body[1], 0x72, userData);
    }
    common::NullLog log;
    const mbus::DecodedTelegram t = mbus::decodeTelegram(reply, options, log);
    // Every record entry is numbered in order from 1.
    for (std::size_t i = 0; i < t.records.size(); ++i)
        if (t.records[i].number != std::to_string(i + 1)) __builtin_trap();
    if (t.ok && !t.headerRead) __builtin_trap();
    return 0;
}
