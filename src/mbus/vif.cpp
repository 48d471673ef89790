#include "mbus/vif.h"

#include "mbus/vif_tables.h"

namespace mbus {

namespace {

constexpr std::uint8_t kPlainText = 0x7C;
constexpr std::uint8_t kPlainTextExt = 0xFC;
constexpr std::uint8_t kExtFb = 0xFB;
constexpr std::uint8_t kExtFd = 0xFD;

template <std::size_t N>
void applyRow(const std::array<vif::Row, N>& table, std::uint8_t code, VifInfo& info, bool scaled) {
    const vif::Row* row = vif::findRow(table, code);
    if (!row) return;
    const int offset = code - row->first;
    info.unit = std::string(row->unit);
    info.quantity = std::string(row->quantity);
    if (row->text == vif::RowText::Duration) info.quantity = std::string(vif::kDurationUnits[offset]);
    if (row->text == vif::RowText::Power) info.unit += std::to_string((code & 0x0F) + row->bias);
    const int exponent = scaled ? row->exponent + row->step * offset : 0;
    info.multiplier = vif::kPowersOfTen[exponent - vif::kMinExponent];
}

}  // namespace

VifInfo lookupVif(std::span<const std::uint8_t> bytes, std::size_t vifPos) {
    VifInfo info;
    if (vifPos >= bytes.size()) return info;
    const std::uint8_t vif = bytes[vifPos];
    const bool hasNext = vifPos + 1 < bytes.size();

    if (vif == 0x7F || vif == 0xFF) {
        info.unit = "Manufacturer specific";
        return info;
    }
    if (vif == kPlainText || vif == kPlainTextExt) {
        info.plainText = true;
        if (!hasNext) return info;
        info.textLength = bytes[vifPos + 1];
        if (info.textLength == 0) return info;
        const std::size_t textStart = vifPos + 2;
        const std::size_t available = textStart < bytes.size() ? bytes.size() - textStart : 0;
        const std::size_t shown = info.textLength < available ? info.textLength : available;
        std::string text(reinterpret_cast<const char*>(bytes.data()) + (shown ? textStart : 0), shown);
        info.unit = vif == kPlainText ? text : "VIF is user ASCII string: " + text;
        info.quantity = std::string(kQuantityText);
        return info;
    }
    if (vif == kExtFb || vif == kExtFd) {
        info.unit = "VIF not supported";
        if (!hasNext) return info;
        const auto code = static_cast<std::uint8_t>(bytes[vifPos + 1] & 0x7F);
        if (vif == kExtFb) {
            info.unit = "Reserved";
            applyRow(vif::kExtensionFb, code, info, true);
        } else {
            applyRow(vif::kExtensionFd, code, info, false);
        }
        return info;
    }
    if (vif == 0x7E || vif == 0xFE) {
        info.unit = "Readout - not supported for now";
        return info;
    }
    if (vif >= 0xF0) return info;  // 0xF0..0xFA: no table
    applyRow(vif::kPrimary, static_cast<std::uint8_t>(vif & 0x7F), info, true);
    return info;
}

}  // namespace mbus
