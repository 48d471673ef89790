// A reply's reading for the history: whatever the bytes, the reading's records are those of the
// record list, text for text (the walk is the same), and none holds a byte of a Tovik key. The
// first input byte picks the options; the rest is wrapped into a valid long frame or, with bit 0
// set, used as the raw reply.
#include <cstddef>
#include <cstdint>

#include "common/event_log.h"
#include "history/history.h"
#include "mbus/frames.h"
#include "mbus/reply.h"
#include "mbus/tovik_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const common::Bytes body(data + 1, data + size);
    common::Bytes reply = body;
    if (!(flags & 0x01) && body.size() >= 2 && body.size() - 2 <= mbus::kMaxUserData) {
        const common::Bytes userData(body.begin() + 2, body.end());
        reply = mbus::longFrame(body[0], body[1], 0x72, userData);
    }
    mbus::DecodeOptions options;
    options.decimalSeparator = (flags & 0x08) ? "," : ".";
    common::NullLog log;
    const mbus::DecodedTelegram t = mbus::decodeTelegram(reply, options, log);
    const history::Reading r = history::readingOf(reply, t, 0, "COM1");
    if (r.id != t.row.id || r.value != t.row.value) __builtin_trap();
    // A key reply from the first byte on: its key block is the first record, and none is kept.
    const common::SecretSpan secret = mbus::tovik::secretOf(reply);
    if (secret.length > 0 && secret.offset == mbus::tovik::kKeyReplyKeyOffset && !r.records.empty())
        __builtin_trap();
    // The record list is made only where the maker's rule does not sum fixed records instead.
    if (t.records.empty() || secret.length > 0 || options.decimalSeparator != ".") return 0;
    if (r.records.size() != t.records.size()) __builtin_trap();
    for (std::size_t i = 0; i < r.records.size(); ++i)
        if (r.records[i].text != t.records[i].value || r.records[i].unit != t.records[i].unit) __builtin_trap();
    return 0;
}
