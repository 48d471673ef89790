#pragma once
// Unit, quantity and multiplier of one data record, from its VIF (and first VIFE).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mbus {

inline constexpr std::string_view kQuantityText = "text";  // marks a plain-text VIF

struct VifInfo {
    std::string unit = "Not supported";
    std::string quantity;
    double multiplier = 1.0;
    // Plain-text VIFs (0x7C, 0xFC): a length byte follows the VIF, then that many text bytes.
    bool plainText = false;
    std::size_t textLength = 0;
};

// `bytes` ends with the last byte the caller allows to be read (the last user-data byte of a
// reply); nothing past it is read. A plain-text VIF whose text runs past that end keeps its
// full textLength, so the caller can see that the record does not fit. Never fails.
VifInfo lookupVif(std::span<const std::uint8_t> bytes, std::size_t vifPos);

}  // namespace mbus
