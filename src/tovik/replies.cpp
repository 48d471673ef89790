/*
 * Turns the receiver's raw reply bytes into values, and a status also into the text lines shown in
 * the event log. A decoder first tests the size, the start bytes and, except for the ID list, the
 * reply code, and only then has checkLongFrame judge the frame, so a reply of another kind is
 * turned away before any frame fault can be logged for it. Payload bytes are read only after both
 * steps have passed. Nothing is kept between calls, so the decoders may run in any order.
 */
#include "tovik/replies.h"

#include <exception>

#include "mbus/frames.h"
#include "mbus/records.h"
#include "mbus/tovik_commands.h"
#include "mbus/values.h"

namespace tovik {

namespace {

constexpr std::size_t kBlock = 19;    // 0F FF, then the reply code and the length byte
constexpr std::size_t kPayload = 23;  // the payload's first byte
constexpr std::size_t kClockAt = 37;
constexpr std::size_t kFrameEnd = 2;  // CS and stop byte

// 68 L L 68: checkLongFrame leaves the start bytes to the callers.
bool longFrameStart(const common::Bytes& r) {
    // The size test comes first because r[3] is read after it. The length byte is sent twice and
    // both copies have to agree.
    return r.size() >= 4 && r[0] == 0x68 && r[3] == 0x68 && r[1] == r[2];
}

bool blockWith(const common::Bytes& r, Reply code) {
    // More than 23 bytes means that offsets 19 to 23 exist, so the marker and the payload's first
    // byte can be read. Anything further on needs the caller's own size test.
    return r.size() > kPayload && longFrameStart(r) && r[kBlock] == 0x0F && r[kBlock + 1] == 0xFF &&
           r[kBlock + 2] == static_cast<std::uint8_t>(code);
}

struct MediumName {
    std::uint8_t code;
    std::string_view name;
};
constexpr std::array<MediumName, 20> kMediumNames{{
    {0x00, "Other"},       {0x01, "Oil"},          {0x02, "Electricity"},    {0x03, "Gas"},
    {0x04, "Heat (rt)"},   {0x05, "Steam"},        {0x06, "Hot water"},      {0x07, "Water"},
    {0x08, "Heat C.A."},   {0x09, "Compr. Air"},   {0x0A, "Cooling, rt"},    {0x0B, "Cooling, ft"},
    {0x0C, "Heat (ft)"},   {0x0D, "H/C load meter"}, {0x0E, "Bus/System"},   {0x0F, "Unknown"},
    {0x16, "Cold water"},  {0x17, "Dual water"},   {0x18, "Pressure"},       {0x19, "A/D converter"},
}};
// The comparison is strict, so a repeated code stops the build as well as a misplaced one.
// filterMediumName returns the first match, and a second row with the same code would never be
// reached.
static_assert([] {
    for (std::size_t i = 1; i < kMediumNames.size(); ++i)
        if (kMediumNames[i - 1].code >= kMediumNames[i].code) return false;
    return true;
}(), "medium names are sorted by code, each once");

}  // namespace

std::optional<Status> decodeStatus(const common::Bytes& r, common::EventLog& log) {
    // The size test guarantees offsets up to 36, which covers the last flag byte at 34. The byte
    // at 22 is the length byte that marks a status.
    const bool marked = r.size() >= kStatusSize && blockWith(r, Reply::Status) && r[kBlock + 3] == 0x04;
    if (!marked) {
        log.append("Not a Tovik status telegram...");
        return std::nullopt;
    }
    if (!mbus::checkLongFrame(r, log)) return std::nullopt;
    Status s;
    s.activated = r[23];
    s.read = r[24];
    s.allowed = r[25];
    // The lowest byte comes first: 01 02 00 00 at offsets 31 to 34 gives 0x00000201, which
    // statusLines prints as 00000201.
    s.flags = static_cast<std::uint32_t>(r[31]) | static_cast<std::uint32_t>(r[32]) << 8 |
              static_cast<std::uint32_t>(r[33]) << 16 | static_cast<std::uint32_t>(r[34]) << 24;
    // The clock takes offsets 37 to 40, with CS and the stop byte at 41 and 42. A shorter status
    // is still valid and just leaves the clock unset.
    if (r.size() >= kStatusWithClockSize)
        s.clock = mbus::decodeDateTime(std::span<const std::uint8_t>(r.data() + kClockAt, 4), 0x6D);
    return s;
}

std::vector<std::string> statusLines(const Status& s) {
    const std::string separator(32, '-');
    std::vector<std::string> lines{"Tovik  devices info: ",
                                   "Devices allowed: " + std::to_string(s.allowed),
                                   "Currently activated devices: " + std::to_string(s.activated),
                                   "Currently read devices: " + std::to_string(s.read),
                                   separator};
    std::string flags = "Flag status: ";
    // Shifts of 24, 16, 8 and 0 print the highest byte first; the cast drops the bits above each
    // byte.
    for (int shift = 24; shift >= 0; shift -= 8) flags += common::hexByte(static_cast<std::uint8_t>(s.flags >> shift));
    lines.push_back(flags);
    lines.emplace_back("Active flags: ");
    // The lines follow the order of kFlags, not the bit order. A statusBit has to stay below 32
    // for the shift to be defined.
    for (const FlagRow& f : kFlags)
        if (s.flags & (1u << f.statusBit)) lines.emplace_back(f.statusLine);
    if (s.clock) {
        lines.push_back(separator);
        lines.push_back("Date and Time of Tovik: " + *s.clock);
        lines.emplace_back();
    }
    return lines;
}

void logStatus(const common::Bytes& reply, common::EventLog& log) {
    if (const auto s = decodeStatus(reply, log))
        for (auto& line : statusLines(*s)) log.append(std::move(line));
}

std::optional<std::vector<std::string>> decodeIdList(const common::Bytes& r, common::EventLog& log) {
    // No reply code is tested here, since the list comes as plain data records. The tests run left
    // to right, so checkLongFrame sees only a frame with matching length bytes.
    if (r.size() < mbus::kRecordsOffset + kFrameEnd || !longFrameStart(r) || !mbus::checkLongFrame(r, log))
        return std::nullopt;
    std::vector<std::string> ids;
    try {
        const mbus::RecordsResult records = mbus::decodeRecords(r, {}, log);
        // Records without a value text are skipped, so the result can be shorter than the record
        // list. A valid frame without IDs gives an empty vector, while none means that the block
        // could not be read.
        for (const auto& entry : records.entries)
            if (!entry.value.empty()) ids.emplace_back(entry.value);
    } catch (const std::exception& e) {
        log.append(std::string("Exception reading meter IDs - ") + e.what());
        return std::nullopt;
    }
    return ids;
}

std::optional<std::vector<int>> decodeAddresses(const common::Bytes& r, common::EventLog& log) {
    if (r.size() < kPayload + kFrameEnd || !blockWith(r, Reply::Addresses)) return std::nullopt;
    if (!mbus::checkLongFrame(r, log)) return std::nullopt;
    std::vector<int> addresses;
    // The loop stops before CS and the stop byte: a 28-byte reply gives the addresses at offsets
    // 23, 24 and 25, and a 25-byte reply gives an empty list.
    for (std::size_t i = kPayload; i + kFrameEnd < r.size(); ++i) addresses.push_back(r[i]);
    return addresses;
}

std::optional<FilterTable> decodeFilters(const common::Bytes& r, common::EventLog& log) {
    FilterTable t;
    std::size_t width = 0;
    if (blockWith(r, Reply::IdFilter)) {
        t.kind = FilterKind::Id;
        width = 4;
    } else if (blockWith(r, Reply::ManufacturerFilter)) {
        t.kind = FilterKind::Manufacturer;
        width = 2;
    } else if (blockWith(r, Reply::MediumFilter)) {
        t.kind = FilterKind::Medium;
        width = 1;
    } else {
        return std::nullopt;
    }
    // All 8 entries must be there before any is read: 57 bytes for IDs (23 + 8 * 4 + 2), 41 for
    // manufacturers and 33 for media.
    if (r.size() < kPayload + kFilterPositions * width + kFrameEnd) {
        log.append("Exception reading filter mask - the reply ends before its 8th entry");
        return std::nullopt;
    }
    if (!mbus::checkLongFrame(r, log)) return std::nullopt;
    for (std::size_t k = 0; k < kFilterPositions; ++k) {
        const std::uint8_t* e = r.data() + kPayload + width * k;
        std::string& text = t.entries[k];
        switch (t.kind) {
            case FilterKind::Id:
                // The byte at the highest offset first, so the ID reads as it was typed.
                for (int b = 3; b >= 0; --b) text += common::hexByte(e[b]);
                break;
            case FilterKind::Manufacturer:
                // The high byte comes first here, the reverse of the ID's order: 04 43 is 0x0443,
                // which reads as ABC.
                text = manufacturerLetters(static_cast<std::uint16_t>(e[0] << 8 | e[1]));
                break;
            case FilterKind::Medium:
                text = filterMediumName(e[0]);
                break;
        }
    }
    return t;
}

std::optional<std::string> decodeKey(const common::Bytes& r, common::EventLog& log) {
    // A wrong size or code returns none without a log line; only a frame fault is logged.
    if (r.size() != mbus::tovik::kKeyReplySize || !blockWith(r, Reply::Key)) return std::nullopt;
    if (!mbus::checkLongFrame(r, log)) return std::nullopt;
    std::string key;
    for (std::size_t i = 0; i < mbus::tovik::kKeyLength; ++i) key += common::hexByte(r[kPayload + i]);
    return key;
}

// The view points at a string literal, so it stays valid after the call.
std::string_view filterMediumName(std::uint8_t code) {
    for (const auto& m : kMediumNames)
        if (m.code == code) return m.name;
    return "Unknown";
}

// Each letter takes 5 bits, the first one in bits 10 to 14, and 1 stands for A because 64 + 1 is
// its character code. The top bit is ignored, and values outside 1 to 26 give characters that are
// not letters.
std::string manufacturerLetters(std::uint16_t code) {
    if (code == 0) return "N/A";
    return {static_cast<char>(64 + ((code >> 10) & 0x1F)), static_cast<char>(64 + ((code >> 5) & 0x1F)),
            static_cast<char>(64 + (code & 0x1F))};
}

}  // namespace tovik
