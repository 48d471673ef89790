#pragma once
// Unit, quantity and multiplier of one data record, from its VIF (and first VIFE).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mbus {

inline constexpr std::string_view kQuantityText = "text";  // marks a plain-text VIF

// What a VIF says, as views into the static tables (or, for a plain-text VIF, into the telegram):
// nothing is copied until a text is made.
struct VifMeaning {
    std::string_view unitPrefix;  // "VIF is user ASCII string: " before a 0xFC text
    std::string_view unit = "Not supported";
    bool numberedUnit = false;  // unit followed by `unitNumber` in decimal ("Volts, 10^-3")
    int unitNumber = 0;
    std::string_view quantity;
    int exponent = 0;  // power of ten of the multiplier
    // Plain-text VIFs (0x7C, 0xFC): a length byte follows the VIF, then that many text bytes.
    bool plainText = false;
    std::size_t textLength = 0;

    // A plain-text unit shows its control characters as \xNN unless rawText.
    void appendUnit(std::string& out, bool rawText = false) const;
    std::string unitText() const;
    double multiplier() const;
};

struct VifInfo {
    std::string unit = "Not supported";
    std::string quantity;
    double multiplier = 1.0;
    int exponent = 0;
    bool plainText = false;
    std::size_t textLength = 0;
};

// `bytes` ends with the last byte the caller allows to be read (the last user-data byte of a
// reply); nothing past it is read. A plain-text VIF whose text runs past that end keeps its
// full textLength, so the caller can see that the record does not fit. Never fails.
VifMeaning vifMeaning(std::span<const std::uint8_t> bytes, std::size_t vifPos);
VifInfo lookupVif(std::span<const std::uint8_t> bytes, std::size_t vifPos);

}  // namespace mbus
