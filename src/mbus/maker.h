#pragma once
// Manufacturer and medium codes, and the few makers whose telegrams get special treatment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/event_log.h"

namespace mbus {

// Units whose record is taken as a medium's main value.
struct MainUnits {
    std::array<std::string_view, 3> units;
    std::size_t count;

    bool contains(std::string_view unit) const {
        for (std::size_t i = 0; i < count; ++i)
            if (units[i] == unit) return true;
        return false;
    }
    std::string_view first() const { return units[0]; }
};

inline constexpr MainUnits kVolumeUnits{{"m3"}, 1};
inline constexpr MainUnits kEnergyUnits{{"kWh", "kJ", "MJ"}, 3};
inline constexpr MainUnits kPressureUnits{{"mbar"}, 1};
inline constexpr MainUnits kOtherUnits{{"N/A", "Other", "Unknown"}, 3};

struct MediumRow {
    std::uint8_t code;
    std::string_view text;
    const MainUnits* mainUnits;
};

inline constexpr std::array kMedia{
    MediumRow{0x00, "Other", &kOtherUnits},        MediumRow{0x01, "Oil", &kVolumeUnits},
    MediumRow{0x02, "Electricity", &kEnergyUnits}, MediumRow{0x03, "Gas", &kVolumeUnits},
    MediumRow{0x04, "Heat (rt)", &kEnergyUnits},   MediumRow{0x05, "Steam", &kOtherUnits},
    MediumRow{0x06, "Hot water", &kVolumeUnits},   MediumRow{0x07, "Water", &kVolumeUnits},
    MediumRow{0x08, "Heat C.A.", &kOtherUnits},    MediumRow{0x09, "Compr. Air", &kOtherUnits},
    MediumRow{0x0A, "Cooling, rt", &kEnergyUnits}, MediumRow{0x0B, "Cooling, ft", &kEnergyUnits},
    MediumRow{0x0C, "Heat (ft)", &kEnergyUnits},   MediumRow{0x0D, "H/C load meter", &kEnergyUnits},
    MediumRow{0x0E, "Bus/System", &kOtherUnits},   MediumRow{0x0F, "Unknown", &kOtherUnits},
    MediumRow{0x16, "Cold water", &kVolumeUnits},  MediumRow{0x17, "Dual water", &kVolumeUnits},
    MediumRow{0x18, "Pressure", &kPressureUnits},  MediumRow{0x19, "A/D converter", &kOtherUnits},
};
inline constexpr MediumRow kUnknownMedium{0xFF, "Unknown", &kOtherUnits};

static_assert([] {
    for (std::size_t i = 1; i < kMedia.size(); ++i)
        if (kMedia[i - 1].code >= kMedia[i].code) return false;
    return true;
}());

const MediumRow& mediumOf(std::uint8_t code);
inline std::string mediumName(std::uint8_t code) {
    return std::string(mediumOf(code).text);
}

// The 16-bit manufacturer code of three letters (EN 13757-3: 'A' is 1).
constexpr std::uint16_t makerCode(const char (&letters)[4]) {
    return static_cast<std::uint16_t>(((letters[0] - 64) << 10) | ((letters[1] - 64) << 5) |
                                      (letters[2] - 64));
}
constexpr std::uint16_t makerCode(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | high << 8);
}

// The makers whose telegrams get treatment of their own, as rows keyed by manufacturer code,
// version and medium.
enum class MakerRule : std::uint8_t {
    PulseWidth,      // pulse width from the status byte's high nibble
    Model,           // model text when the main value is found
    FixedRecordSum,  // main value = sum of two records at fixed places, no record walk
    ApatorVolume,    // litre counter inside the manufacturer-specific data
};
enum class VersionMatch : std::uint8_t { Any, KnownModel };  // KnownModel: modelText is not "Unknown"
enum class MediumMatch : std::uint8_t { Any, VolumeMain };   // VolumeMain: the medium's main unit is m3

struct MakerRow {
    std::uint16_t manufacturer;
    VersionMatch version;
    MediumMatch medium;
    MakerRule rule;
    std::string_view model = {};
};

inline constexpr std::array kMakerRules{
    MakerRow{makerCode("HLV"), VersionMatch::KnownModel, MediumMatch::Any, MakerRule::PulseWidth},
    MakerRow{makerCode("BMT"), VersionMatch::Any, MediumMatch::VolumeMain, MakerRule::Model, "MB1/MB2"},
    MakerRow{makerCode("ZPA"), VersionMatch::Any, MediumMatch::Any, MakerRule::FixedRecordSum},
    MakerRow{makerCode("APA"), VersionMatch::Any, MediumMatch::Any, MakerRule::ApatorVolume},
};
static_assert(makerCode("APA") == 0x0601);

// The row of that rule for this meter, or nullptr.
const MakerRow* makerRule(MakerRule rule, std::uint16_t manufacturer, std::uint8_t version,
                          std::uint8_t medium);

// Three letters of EN 13757-3 (code 1 is "A"); bit 15 is not masked, and the letter code 127
// shows as the byte 0x90.
std::string manufacturerName(std::uint8_t low, std::uint8_t high);

// "KVA-5" style model of the version byte, or "Unknown".
std::string modelText(std::uint8_t version);
inline constexpr std::string_view kUnknownModel = "Unknown";
// Pulse width of the maker's own pulse counters, from the status byte's high nibble.
std::string pulseWidthText(std::uint8_t status);

// ZPA meters: the value whose data start at byte `offset` (DIF at offset - 4, VIF at offset - 2),
// with its energy unit. Undecodable codings log "Unrecognizable DIF value - not decoded, 1..."
// and give empty texts, as does a conversion failure. Raises std::out_of_range when the record
// does not lie inside the user data.
struct ValueAndUnit {
    std::string value;
    std::string unit;
};
ValueAndUnit decodeRecordAt(const common::Bytes& reply, std::size_t offset, std::string_view decimalSeparator,
                            common::EventLog& log);

// The ZPA main value: the sum of the two values at bytes 23 and 33, with the second one's unit.
ValueAndUnit zpaMainValue(const common::Bytes& reply, std::string_view decimalSeparator,
                          common::EventLog& log);

// Apator (manufacturer bytes 01 06): the litre counter inside the manufacturer-specific block
// whose DIF is at `difPos`, as an m3 text; nullopt when the L field places no counter.
// Raises std::out_of_range when the counter lies past the user data.
bool isApator(const common::Bytes& reply);  // by the rows, on the fixed header's bytes
std::optional<std::string> apatorVolume(const common::Bytes& reply, std::size_t difPos,
                                        std::string_view decimalSeparator);

}  // namespace mbus
