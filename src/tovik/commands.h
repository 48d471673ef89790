#pragma once
// The Tovik receiver's command frames, byte by byte, and the conversions of what the user types
// into their parameters. Pure: values in, frames out; a text that cannot be sent logs why and
// gives nothing.
//
// Every command is a long frame 68 L L 68 53 A 51 0F FF code n parameters CS 16 (L = n + 7) to
// the receiver's primary address; the clock is set with a plain data record instead.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/event_log.h"
#include "platform/clock.h"

namespace tovik {

enum class Command : std::uint8_t {
    Activate = 0x01,       // add a meter to the list
    Delete = 0x81,         // remove a meter from the list
    DeleteSlots = 0x82,    // first slot, slot count, 00, 00
    ReadIds = 0x02,        // first slot, slot count, 00, 00
    ReadAddresses = 0x03,  // first slot, slot count, 00, 00
    Flag = 0x05,           // flag number, 01 set / 00 clear, 00, 00
    StoreKey = 0x0A,       // meter ID, 16 key bytes
    ReadKey = 0x8A,        // meter ID
    WriteIdFilter = 0x16,
    WriteManufacturerFilter = 0x17,
    WriteMediumFilter = 0x18,
    ReadIdFilter = 0x96,
    ReadManufacturerFilter = 0x97,
    ReadMediumFilter = 0x98,
};

inline constexpr int kSlots = 64;
// Above 250 lie the bus's reserved and special addresses (FD selected, FE and FF broadcast).
inline constexpr int kHighestAddress = 250;
inline constexpr int kFilterPositions = 8;

using MeterId = std::array<std::uint8_t, 4>;  // BCD, least significant byte first; F a wildcard nibble
using Key = std::array<std::uint8_t, 16>;

enum class FilterKind { Id, Manufacturer, Medium };

// One flag of the receiver: the entry of Combo_rvnFlags, the number its command carries, the bit
// of the status telegram's flag word that shows it and the status line of that bit.
struct FlagRow {
    std::string_view entry;
    std::uint8_t number;
    int statusBit;
    std::string_view statusLine;
};
// In the order of the combo box, which is also the order of the status lines. "Return RSSI" is
// flag 4 in the command and bit 2 in the flag word: the receiver numbers them so.
inline constexpr std::array<FlagRow, 9> kFlags{{
    {"Search mode", 1, 0, "Search/Activate mode is ON"},
    {"Return timestamp", 2, 1, "Timestamp in each telegram is ON"},
    {"Return RSSI", 4, 2, "RSSI in each telegram is ON"},
    {"DECRYPT AES", 5, 4, "AES-128 decryption is ON"},
    {"Decode Apator", 9, 8, "Decode Apator is ON"},
    {"Decode Techem", 10, 9, "Decode Techem is ON"},
    {"Filter by MFR", 29, 28, "Filter by MFR enabled"},
    {"Filter by ID", 30, 29, "Filter by ID enabled"},
    {"Filter by Medium", 31, 30, "Filter by Medium enabled"},
}};

struct MediumRow {
    std::string_view entry;
    std::uint8_t code;
};
// The entries of Combo_filterMedium and their EN 13757-3 medium codes.
inline constexpr std::array<MediumRow, 14> kFilterMedia{{
    {"Water", 0x07},
    {"Cold water", 0x16},
    {"Hot water", 0x06},
    {"Heat (rt)", 0x04},
    {"Heat (ft)", 0x0C},
    {"Cooling, rt", 0x0A},
    {"Cooling, ft", 0x0B},
    {"Electricity", 0x02},
    {"Steam", 0x05},
    {"H.C.A", 0x08},
    {"Gas", 0x03},
    {"Pressure", 0x18},
    {"Dual water", 0x17},
    {"Other", 0x00},
}};
inline constexpr std::uint8_t kUnknownMedium = 0x0F;

// ---- what the user typed, as command parameters

// Edit_tovikID (exactly 8 characters) and Edit_rvnAddress (0..250); the receiver's address when
// both are usable, else the line that says which is not.
std::optional<std::uint8_t> checkTovikSettings(std::string_view tovikId, std::string_view address,
                                               common::EventLog& log);
// Eight characters, each a digit or F (a wildcard nibble): pairs 7-8, 5-6, 3-4, 1-2 give the four
// bytes, first character high. Else logs "Error in Tovik ID, exception " and the reason.
std::optional<MeterId> encodeMeterId(std::string_view id, common::EventLog& log);
// Exactly 32 characters 0-9 or A-F; the first two are the first byte.
std::optional<Key> keyFromHex(std::string_view text, common::EventLog& log);
// The flag of an entry of Combo_rvnFlags; none for any other text.
const FlagRow* flagOf(std::string_view entry);
// The medium code of an entry of Combo_filterMedium; kUnknownMedium for any other text.
std::uint8_t filterMediumCode(std::string_view entry);
// Three letters A-Z (typed in either case) as the EN 13757-3 manufacturer code, "N/A" as 0.
// Anything else logs and gives none, so no filter entry is cleared by a typing slip.
std::optional<std::uint16_t> manufacturerCode(std::string_view text, common::EventLog& log);
// The four bytes of a type F date-time record (minute, hour, day with year bits 0-2, month with
// year bits 3-6) for the PC's local time. The field holds 0..99: only 2000..2099 fit.
std::optional<std::array<std::uint8_t, 4>> dateTimeRecord(const platform::DateTime& now, common::EventLog& log);

// ---- frames

// 68 L L 68 53 A 51, the start of every command.
common::Bytes tovikHeader(std::uint8_t address, std::uint8_t length);
// Activate, Delete or ReadKey of one meter.
common::Bytes meterCommand(std::uint8_t address, Command command, const MeterId& id);
// DeleteSlots, ReadIds or ReadAddresses of `count` slots from `firstSlot` (1-based).
common::Bytes slotsCommand(std::uint8_t address, Command command, int firstSlot, int count);
common::Bytes flagCommand(std::uint8_t address, std::uint8_t flag, bool set);
// Its key bytes travel as they are; the event log masks them (mbus::tovik::secretOf).
common::Bytes keyCommand(std::uint8_t address, const MeterId& id, const Key& key);
// Filter entries at position 1..8; the manufacturer code goes high byte first.
common::Bytes idFilterCommand(std::uint8_t address, std::uint8_t position, const MeterId& id);
common::Bytes manufacturerFilterCommand(std::uint8_t address, std::uint8_t position, std::uint16_t code);
common::Bytes mediumFilterCommand(std::uint8_t address, std::uint8_t position, std::uint8_t medium);
common::Bytes readFilterCommand(std::uint8_t address, FilterKind kind);
// 68 09 09 68 53 A 51 04 6D m h d M CS 16.
common::Bytes dateTimeCommand(std::uint8_t address, const std::array<std::uint8_t, 4>& record);

}  // namespace tovik
