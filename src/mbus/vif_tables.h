#pragma once
// The VIF code tables: primary VIFs and the 0xFD and 0xFB extension tables. Each row is a
// range of codes with its display unit, quantity and the power of ten that converts the raw
// value into that unit (every Wh energy shows as kWh, every volume as m3 and so on).
#include <array>
#include <cstdint>
#include <string_view>

namespace mbus::vif {

enum class RowText : std::uint8_t {
    Plain,     // unit and quantity as written
    Duration,  // quantity from kDurationUnits by (code - first)
    Power,     // unit followed by (code AND 0x0F) + bias in decimal
};

struct Row {
    std::uint8_t first;
    std::uint8_t last;
    std::string_view unit;
    std::string_view quantity = {};
    std::int8_t exponent = 0;  // power of ten of the multiplier at `first`
    std::int8_t step = 0;      // added to the exponent for each code above `first`
    RowText text = RowText::Plain;
    std::int8_t bias = 0;
};

inline constexpr std::array<std::string_view, 4> kDurationUnits{"seconds", "minutes", "hours", "days"};

// Code = VIF with bit 7 cleared.
inline constexpr std::array kPrimary{
    Row{0x00, 0x07, "kWh", {}, -6, 1},
    Row{0x08, 0x0D, "kJ", {}, -3, 1},
    Row{0x0E, 0x0F, "MJ", {}, 0, 1},
    Row{0x10, 0x17, "m3", {}, -6, 1},
    Row{0x20, 0x23, "On Time", {}, 0, 0, RowText::Duration},
    Row{0x24, 0x27, "Operating Time", {}, 0, 0, RowText::Duration},
    Row{0x28, 0x2D, "W", {}, -3, 1},
    Row{0x2E, 0x2F, "kW", {}, 0, 1},
    Row{0x30, 0x36, "J/h", {}, 0, 1},
    Row{0x38, 0x3F, "l/h", "Debit", -3, 1},
    Row{0x58, 0x5B, "deg. C", "Flow Temp.", -3, 1},
    Row{0x5C, 0x5F, "deg. C", "Return Temp.", -3, 1},
    Row{0x60, 0x63, "deg. K", "TDiff", -3, 1},
    Row{0x64, 0x67, "deg. C", "External Temperature", -3, 1},
    Row{0x68, 0x6A, "mbar", {}, 0, 1},
    Row{0x6C, 0x6C, "Time point", "Date (dd.mm.yyyy)"},
    Row{0x6D, 0x6D, "Time point", "Date and time (hh:mm, dd.mm.yyyy)"},
    Row{0x6E, 0x6E, "N/A"},
    Row{0x70, 0x70, "Average duration"},
    Row{0x74, 0x74, "Actuality Duration"},
    Row{0x78, 0x78, "Fabr. No."},
};

// Code = first VIFE AND 0x7F. The powers of ten of currency, volts and amperes are only named.
inline constexpr std::array kExtensionFd{
    Row{0x00, 0x03, "Credit in currency units"},
    Row{0x04, 0x07, "Debit in currency units"},
    Row{0x08, 0x08, "Access Number"},
    Row{0x09, 0x09, "Medium"},
    Row{0x0A, 0x0A, "Manufacturer"},
    Row{0x0B, 0x0B, "Enhanced identification"},
    Row{0x0C, 0x0C, "Model/Version"},
    Row{0x0D, 0x0D, "Hardware version No."},
    Row{0x0E, 0x0E, "Firmware version No."},
    Row{0x0F, 0x0F, "Software version No."},
    Row{0x10, 0x10, "Customer location"},
    Row{0x11, 0x11, "Customer"},
    Row{0x12, 0x12, "Access code user"},
    Row{0x13, 0x13, "Access code operator"},
    Row{0x16, 0x16, "Password"},
    Row{0x17, 0x17, "Error flags"},
    Row{0x18, 0x18, "Error mask"},
    Row{0x19, 0x19, "Reserved"},
    Row{0x1A, 0x1A, "Digitial Output (binary)"},
    Row{0x1B, 0x1B, "Digitial Input (binary)"},
    Row{0x1C, 0x1C, "Baudrate"},
    Row{0x1D, 0x1D, "Response Delay time"},
    Row{0x1E, 0x1E, "Retry"},
    Row{0x1F, 0x1F, "Reserved"},
    Row{0x3A, 0x3A, "Dimensionless"},
    Row{0x40, 0x4F, "Volts, 10^", {}, 0, 0, RowText::Power, -9},
    Row{0x50, 0x55, "Ampers, 10^", {}, 0, 0, RowText::Power, -12},
};

// Code = first VIFE AND 0x7F. Codes in no row are "Reserved".
inline constexpr std::array kExtensionFb{
    Row{0x00, 0x01, "kWh", {}, 2, 1},
    Row{0x08, 0x09, "GJ", {}, -1, 1},
    Row{0x10, 0x11, "m3", {}, 2, 1},
    Row{0x12, 0x27, "VIF not supported"},
    Row{0x28, 0x29, "kW", {}, 2, 1},
    Row{0x30, 0x57, "VIF not supported"},
    Row{0x58, 0x5A, "Flow Temperature, deg. F", {}, -3, 1},
    Row{0x5B, 0x5B, "Flow Temperature, F"},
    Row{0x5C, 0x5F, "Return Temperature, deg. F", {}, -3, 1},
    Row{0x60, 0x62, "Temp. difference, deg. F", {}, -3, 1},
    Row{0x63, 0x63, "Temp. difference, F"},
    Row{0x64, 0x67, "External temperature, deg. F", {}, -3, 1},
    Row{0x70, 0x7F, "VIF not supported"},
};

// Multipliers as exact literals rather than pow(), indexed by exponent + 6.
inline constexpr std::array<double, 13> kPowersOfTen{1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                                                     1e1,  1e2,  1e3,  1e4,  1e5,  1e6};
inline constexpr int kMinExponent = -6;
inline constexpr int kMaxExponent = 6;

template <std::size_t N>
constexpr bool sortedAndDisjoint(const std::array<Row, N>& rows) {
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].first > rows[i].last || rows[i].last > 0x7F) return false;
        if (i > 0 && rows[i - 1].last >= rows[i].first) return false;
        const int lowest = rows[i].exponent;
        const int highest = rows[i].exponent + rows[i].step * (rows[i].last - rows[i].first);
        if (lowest < kMinExponent || highest > kMaxExponent) return false;
    }
    return true;
}

static_assert(sortedAndDisjoint(kPrimary));
static_assert(sortedAndDisjoint(kExtensionFd));
static_assert(sortedAndDisjoint(kExtensionFb));

template <std::size_t N>
constexpr const Row* findRow(const std::array<Row, N>& rows, std::uint8_t code) {
    for (const Row& row : rows)
        if (code >= row.first && code <= row.last) return &row;
    return nullptr;
}

// Every record looks its VIF up: a table's rows by code, one step instead of a walk.
inline constexpr std::uint8_t kNoRow = 0xFF;

template <std::size_t N>
constexpr std::array<std::uint8_t, 128> rowIndex(const std::array<Row, N>& rows) {
    static_assert(N < kNoRow);
    std::array<std::uint8_t, 128> index{};
    index.fill(kNoRow);
    for (std::size_t i = 0; i < N; ++i)
        for (unsigned code = rows[i].first; code <= rows[i].last; ++code)
            index[code] = static_cast<std::uint8_t>(i);
    return index;
}

template <std::size_t N>
struct IndexedRows {
    const std::array<Row, N>& rows;
    std::array<std::uint8_t, 128> index = rowIndex(rows);

    constexpr const Row* find(std::uint8_t code) const {
        return code < index.size() && index[code] != kNoRow ? &rows[index[code]] : nullptr;
    }
    constexpr bool sameAsWalk() const {
        for (unsigned code = 0; code < 256; ++code)
            if (find(static_cast<std::uint8_t>(code)) != findRow(rows, static_cast<std::uint8_t>(code)))
                return false;
        return true;
    }
};

inline constexpr IndexedRows<kPrimary.size()> kPrimaryRows{kPrimary};
inline constexpr IndexedRows<kExtensionFd.size()> kExtensionFdRows{kExtensionFd};
inline constexpr IndexedRows<kExtensionFb.size()> kExtensionFbRows{kExtensionFb};
static_assert(kPrimaryRows.sameAsWalk() && kExtensionFdRows.sameAsWalk() && kExtensionFbRows.sameAsWalk());

}  // namespace mbus::vif
