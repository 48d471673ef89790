#pragma once
// The telegrams of the configuration commands, built from their inputs. Pure: the handlers
// choose the target address and the codes (config_tables.h) and send what these return.
// A text that cannot be converted raises std::invalid_argument with the conversion's message,
// which the handlers put after their "Exception ... - " prefixes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/event_log.h"

namespace mbus::config {

// Eight decimal digits d1..d8 as the BCD bytes d7d8 d5d6 d3d4 d1d2.
std::array<std::uint8_t, 4> bcd8(std::string_view digits);

// 68 06 06 68 73 A 51 01 7A new CS 16.
common::Bytes primaryAddressTelegram(std::uint8_t a, std::uint8_t newAddress);
// 68 09 09 68 73 A 51 0C 79 ID CS 16; the ID must be eight decimal digits.
common::Bytes secondaryIdTelegram(std::uint8_t a, std::string_view id);
// 68 03 03 68 53 A code CS 16.
common::Bytes baudTelegram(std::uint8_t a, std::uint8_t code);
// 68 0D 0D 68 53 A 51 07 79 ID FF FF FF medium CS 16. "FFFFFFFF" gives the wildcard ID; an ID
// that is not eight decimal digits does too, with the line "ID overrided with FFFFFFFF, exception...".
common::Bytes mediumTelegram(std::uint8_t a, std::string_view id, std::uint8_t medium, common::EventLog& log);
// 68 09 09 68 53 A 51 0F unit 03 medium 01 01 CS 16 (the maker's pulse counters).
common::Bytes unitTelegram(std::uint8_t a, std::uint8_t unit, std::uint8_t medium);
// 68 09 09 68 53 A 51 0C unit value CS 16, the value as eight BCD digits (the maker's relays).
common::Bytes relayTelegram(std::uint8_t a, std::uint8_t unit, std::string_view value);
// 68 0B 0B 68 53 A 51 0F FD 0B 04 00 00 00 width CS 16.
common::Bytes pulseWidthTelegram(std::uint8_t a, std::uint8_t width);
// 68 09 09 68 53 A 51 04 13 value CS 16, the 32-bit value least significant byte first.
common::Bytes counterValueTelegram(std::uint8_t a, std::uint32_t value);
// 68 0B 0B 68 53 A 51 0F FF 00 04 FF FE t1 t2 CS 16.
common::Bytes counterTypeTelegram(std::uint8_t a, const std::array<std::uint8_t, 2>& type);

// A text of 1 to 8 characters padded on the left with "0" to eight; any other length gives "".
std::string padToEight(std::string_view text);
// The counter value typed in its box (at most eight digits, so it fits 32 bits).
std::uint32_t counterValue(std::string_view text);

}  // namespace mbus::config
