// Any bytes as what the RVN-Q relays, cut into reads at places taken from the input: every
// telegram the framer finds is long enough for its fields and decodes into a row, and what it
// keeps between reads stays bounded; the row is read again, decrypted and put into a reply as
// "Decode telegram" does.
#include "common/event_log.h"
#include "mbus/reply.h"
#include "rvnq/radio_telegram.h"
#include "rvnq/row_telegram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    rvnq::RelayFramer framer;
    // The first byte says how long the reads are (1 to 64 bytes).
    const std::size_t step = (data[0] & 0x3F) + 1;
    for (std::size_t at = 1; at < size; at += step) {
        const common::Bytes read(data + at, data + std::min(size, at + step));
        for (const auto& frame : framer.feed(read)) {
            if (!rvnq::longEnough(frame) || frame.front() != rvnq::kRelayStart || frame.back() != rvnq::kRelayEnd)
                std::abort();
            const auto row = rvnq::decodeRadioTelegram(frame, "t");
            if (row[rvnq::kWId].size() != 8) std::abort();
            const auto read = rvnq::readRowTelegram(row);
            if (!read.telegram) continue;
            common::Bytes data = read.telegram->data;
            if (const auto plain = rvnq::decryptModeFive(*read.telegram, rvnq::Key{})) data = *plain;
            common::NullLog log;
            (void)mbus::decodeTelegram(rvnq::asReply(*read.telegram, data), {.fullRead = true}, log);
        }
        if (framer.pending() > rvnq::kMaxPending) std::abort();
    }
    (void)rvnq::decodeRadioTelegram(common::Bytes(data, data + size), "t");
    return 0;
}
