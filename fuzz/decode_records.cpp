// The pieces of the record decoder on raw bytes, with no frame check in front: the record walk
// from every start, the typed record reader on the bare bytes, the VIF lookup, every data field
// coding, dates, the fixed ZPA records and the Apator counter. None may read outside the input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "common/event_log.h"
#include "mbus/maker.h"
#include "mbus/records.h"
#include "mbus/values.h"
#include "mbus/vif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    const common::Bytes reply(data, data + size);
    common::NullLog log;

    for (const bool apator : {false, true}) {
        mbus::RecordOptions options;
        options.fullRead = true;
        options.decodeApator = apator;
        (void)mbus::decodeRecords(reply, options, log);
    }
    (void)mbus::decodeRecords(reply, {}, log, 0);

    const std::span<const std::uint8_t> bytes(reply);
    for (std::size_t start = 0; start < bytes.size() && start < 8; ++start) {
        mbus::RecordReader reader(bytes, start);
        std::size_t end = start;
        while (const auto rec = reader.next()) {
            // Records follow each other inside the input, and their texts can be made.
            if (rec->offset < end || rec->offset >= bytes.size()) __builtin_trap();
            end = rec->offset + 1;
            std::string text;
            mbus::appendRecordValue(text, *rec, ",");
            rec->vifRow.appendUnit(text);
            (void)rec->value.number();
        }
    }
    for (std::size_t pos = 0; pos < bytes.size() && pos < 64; ++pos) (void)mbus::lookupVif(bytes, pos);
    (void)mbus::lookupVif(bytes, bytes.size() + 1);

    if (!reply.empty()) {
        const auto& coding = mbus::codingOf(reply[0]);
        mbus::ValueFormat format;
        format.vif = reply.size() > 1 ? reply[1] : 0;
        (void)mbus::decodeValue(coding, bytes.subspan(reply.size() > 2 ? 2 : reply.size()), format);
        (void)mbus::decodeDateTime(bytes.subspan(1), reply[0]);
    }

    try {
        (void)mbus::zpaMainValue(reply, ".", log);
    } catch (const std::out_of_range&) {
    }
    try {
        (void)mbus::apatorVolume(reply, reply.empty() ? 0 : reply[0], ".");
    } catch (const std::out_of_range&) {
    }
    return 0;
}
