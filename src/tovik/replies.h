#pragma once
// The Tovik receiver's answers: the status telegram, its meter list (IDs and primary addresses),
// one meter's key and the three filter tables. Pure: a decoder takes the bytes exactly as
// received, checks the frame and the length it reads before reading, and gives values (none
// when the reply is not one it reads); frame faults go to the log as checkLongFrame writes them.
//
// Layout after the 7 link bytes and the 12-byte fixed header: 0F FF, the reply code, a length
// byte and the payload from offset 23, then CS 16. The ID list is plain data records instead.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include "tovik/commands.h"

namespace tovik {

// Reply codes at offset 21.
enum class Reply : std::uint8_t {
    Status = 0x06,  // to REQ_UD2, length byte 04
    Addresses = 0x03,
    Key = 0x8A,
    IdFilter = 0xA6,
    ManufacturerFilter = 0xA7,
    MediumFilter = 0xA8,
};

// The counts and flags end at offset 34, the clock (type F) at 40: with CS and stop byte a status
// telegram holds at least 37 bytes, and 43 with the clock.
inline constexpr std::size_t kStatusSize = 37;
inline constexpr std::size_t kStatusWithClockSize = 43;

struct Status {
    int activated = 0;   // currently activated devices
    int read = 0;        // currently read devices
    int allowed = 0;     // devices allowed
    std::uint32_t flags = 0;
    std::optional<std::string> clock;  // "h:mm, d.m.y"
};
// "Not a Tovik status telegram..." for anything else.
std::optional<Status> decodeStatus(const common::Bytes& reply, common::EventLog& log);
// The lines the event log shows for a status.
std::vector<std::string> statusLines(const Status& status);
// decodeStatus, and the lines of a status into the log.
void logStatus(const common::Bytes& reply, common::EventLog& log);

// The meter IDs of one block of the list: every data record's value text, in order.
std::optional<std::vector<std::string>> decodeIdList(const common::Bytes& reply, common::EventLog& log);
// The primary address of each slot asked for: every payload byte up to the checksum.
std::optional<std::vector<int>> decodeAddresses(const common::Bytes& reply, common::EventLog& log);

struct FilterTable {
    FilterKind kind = FilterKind::Id;
    std::array<std::string, kFilterPositions> entries;  // positions 1..8
};
// One of the three filter tables; none for another reply code. The ID filter shows its F digits,
// the manufacturer filter the letters ("N/A" for 0), the medium filter the medium names.
std::optional<FilterTable> decodeFilters(const common::Bytes& reply, common::EventLog& log);

// The key as 32 upper-case hex digits. Only one whole valid frame of exactly 41 bytes with the
// key reply's code is a key, so a late reply joined to the next one can never be taken for it.
std::optional<std::string> decodeKey(const common::Bytes& reply, common::EventLog& log);

// The name shown for a medium code of the medium filter; "Unknown" for codes without one.
std::string_view filterMediumName(std::uint8_t code);
// The three letters of a manufacturer code, "N/A" for 0.
std::string manufacturerLetters(std::uint16_t code);

}  // namespace tovik
