#pragma once
// The code tables of the configuration commands: baud switches, medium codes, unit VIFs from
// unit and constant, pulse widths and counter types. The texts are the ones the main window's
// combo boxes offer (and, for the medium, the texts the meter table's Medium cell may show).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mbus::config {

struct BaudRow {
    std::string_view text;
    std::uint8_t ci;  // the link layer's baud-switch CI, sent with no data
};
inline constexpr auto kBaudCodes = std::to_array<BaudRow>({
    {"300", 0xB8},
    {"2400", 0xBB},
    {"4800", 0xBC},
});

struct MediumRow {
    std::string_view text;
    std::uint8_t code;  // EN 13757-3 device type
};
// Several texts share a code: the combo box's names and the names the decoder writes.
inline constexpr auto kMediumCodes = std::to_array<MediumRow>({
    {"Other", 0x00},
    {"Oil", 0x01},
    {"Electricity", 0x02},
    {"Gas", 0x03},
    {"Heat meter", 0x04},
    {"Heat (rt)", 0x04},
    {"Steam", 0x05},
    {"Hot water", 0x06},
    {"Water", 0x07},
    {"H.C.A", 0x08},
    {"Heat C.A.", 0x08},
    {"Cooling, rt", 0x0A},
    {"Cold meter", 0x0B},
    {"Cooling, ft", 0x0B},
    {"Heat (ft)", 0x0C},
    {"Cold water", 0x16},
    {"Dual water", 0x17},
    {"Pressure", 0x18},
});
inline constexpr std::uint8_t kUnknownMedium = 0x0F;

// Constants from 0.001 to 10000: the position in this list is the VIF's exponent step.
inline constexpr std::array<std::string_view, 8> kConstants{"0.001", "0.01", "0.1",  "1",
                                                            "10",    "100",  "1000", "10000"};

struct UnitRow {
    std::string_view text;
    std::uint8_t firstVif;  // VIF for the constant "0.001"; each next constant is one more
    bool scaled;            // false: one VIF whatever the constant
};
inline constexpr auto kUnits = std::to_array<UnitRow>({
    {"l", 0x10, true},     // volume, 0.001 l to 10000 l
    {"Wh", 0x00, true},    // energy, 0.001 Wh to 10000 Wh
    {"kJ", 0x08, true},    // energy, 0.001 kJ to 10000 kJ
    {"N/A", 0x6E, false},  // units for H.C.A.
});
inline constexpr std::uint8_t kUnknownUnit = 0x00;

struct PulseWidthRow {
    std::string_view text;
    std::uint8_t code;
};
inline constexpr auto kPulseWidths = std::to_array<PulseWidthRow>({
    {"5ms", 1},
    {"10ms", 2},
    {"20ms", 3},
    {"50ms", 4},
    {"100ms", 5},
});
inline constexpr std::uint8_t kUnknownPulseWidth = 0;

struct CounterTypeRow {
    std::string_view text;
    std::array<std::uint8_t, 2> bytes;  // the last two data bytes of the counter-type telegram
};
inline constexpr auto kCounterTypes = std::to_array<CounterTypeRow>({
    {"Incremental ID for each input", {0xC2, 0x01}},
    {"Single ID for all", {0xC2, 0x00}},
    {"Independent addresses", {0xC3, 0x01}},
});

namespace detail {
template <typename Rows>
constexpr bool uniqueTexts(const Rows& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j)
            if (rows[i].text == rows[j].text) return false;
    return true;
}
}  // namespace detail
static_assert(detail::uniqueTexts(kBaudCodes) && detail::uniqueTexts(kMediumCodes) &&
              detail::uniqueTexts(kUnits) && detail::uniqueTexts(kPulseWidths) &&
              detail::uniqueTexts(kCounterTypes));

// ---- look-ups; texts are compared exactly, as the combo boxes give them

constexpr std::optional<std::uint8_t> baudCode(std::string_view text) {
    for (const auto& row : kBaudCodes)
        if (row.text == text) return row.ci;
    return std::nullopt;
}

constexpr std::uint8_t mediumCode(std::string_view text) {
    for (const auto& row : kMediumCodes)
        if (row.text == text) return row.code;
    return kUnknownMedium;
}

constexpr std::uint8_t unitCode(std::string_view unit, std::string_view constant) {
    for (const auto& row : kUnits) {
        if (row.text != unit) continue;
        if (!row.scaled) return row.firstVif;
        for (std::size_t i = 0; i < kConstants.size(); ++i)
            if (kConstants[i] == constant) return static_cast<std::uint8_t>(row.firstVif + i);
        return kUnknownUnit;
    }
    return kUnknownUnit;
}

constexpr bool isKnownUnit(std::string_view unit) {
    for (const auto& row : kUnits)
        if (row.text == unit) return true;
    return false;
}

constexpr std::uint8_t pulseWidthCode(std::string_view text) {
    for (const auto& row : kPulseWidths)
        if (row.text == text) return row.code;
    return kUnknownPulseWidth;
}

constexpr std::optional<std::array<std::uint8_t, 2>> counterTypeBytes(std::string_view text) {
    for (const auto& row : kCounterTypes)
        if (row.text == text) return row.bytes;
    return std::nullopt;
}

}  // namespace mbus::config
