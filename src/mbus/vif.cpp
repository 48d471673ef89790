/*
 * Turns a VIF and, for the 0xFB and 0xFD extensions, the VIFE after it into unit, quantity and
 * power of ten. vifMeaning settles the special codes first and leaves the rest to applyRow, which
 * fills the result from one table row. The result holds views and numbers, from which the text and
 * the multiplier are built on request; lookupVif does so at once and returns owned strings.
 */
#include "mbus/vif.h"

#include <charconv>

#include "common/text.h"
#include "mbus/vif_tables.h"

namespace mbus {

namespace {

constexpr std::uint8_t kPlainText = 0x7C;
constexpr std::uint8_t kPlainTextExt = 0xFC;
constexpr std::uint8_t kExtFb = 0xFB;
constexpr std::uint8_t kExtFd = 0xFD;

// Leaves info untouched when no row covers the code, so the caller's preset text stands. In the
// primary table 0x13 hits the row 0x10..0x17: offset 3 gives exponent -6 + 3 = -3, thousandths of
// m3. In the 0xFD table 0x48 gives (0x48 AND 0x0F) - 9 = -1, shown as "Volts, 10^-1", while the
// exponent stays 0 because scaled is false.
template <std::size_t N>
void applyRow(const vif::IndexedRows<N>& table, std::uint8_t code, VifMeaning& info, bool scaled) {
    const vif::Row* row = table.find(code);
    if (!row) return;
    const int offset = code - row->first;
    info.unit = row->unit;
    info.quantity = row->quantity;
    if (row->text == vif::RowText::Duration) info.quantity = vif::kDurationUnits[offset];
    if (row->text == vif::RowText::Power) {
        info.numberedUnit = true;
        info.unitNumber = (code & 0x0F) + row->bias;
    }
    info.exponent = scaled ? row->exponent + row->step * offset : 0;
}

}  // namespace

void VifMeaning::appendUnit(std::string& out, bool rawText) const {
    out += unitPrefix;
    // A plain-text unit is the meter's own text: its control characters show as \xNN.
    if (plainText && !rawText)
        common::appendEscapedControls(out, unit);
    else
        out += unit;
    if (numberedUnit) {
        char buffer[8];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, unitNumber).ptr);
    }
}

std::string VifMeaning::unitText() const {
    std::string out;
    appendUnit(out);
    return out;
}

// The static_asserts on the tables keep row exponents within -6..6, so the index stays within
// 0..12; the default exponent 0 picks 1e0.
double VifMeaning::multiplier() const {
    return vif::kPowersOfTen[exponent - vif::kMinExponent];
}

VifMeaning vifMeaning(std::span<const std::uint8_t> bytes, std::size_t vifPos) {
    VifMeaning info;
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
        // The view is cut to the bytes present: length 5 with 3 left shows 3.
        const std::size_t shown = info.textLength < available ? info.textLength : available;
        info.unit =
            std::string_view(reinterpret_cast<const char*>(bytes.data()) + (shown ? textStart : 0), shown);
        if (vif == kPlainTextExt) info.unitPrefix = "VIF is user ASCII string: ";
        info.quantity = kQuantityText;
        return info;
    }
    if (vif == kExtFb || vif == kExtFd) {
        info.unit = "VIF not supported";
        if (!hasNext) return info;
        const auto code = static_cast<std::uint8_t>(bytes[vifPos + 1] & 0x7F);
        if (vif == kExtFb) {
            info.unit = "Reserved";
            applyRow(vif::kExtensionFbRows, code, info, true);
        } else {
            applyRow(vif::kExtensionFdRows, code, info, false);
        }
        return info;
    }
    if (vif == 0x7E || vif == 0xFE) {
        info.unit = "Readout - not supported for now";
        return info;
    }
    // Must come before the mask below: 0xF8 would turn into 0x78 and read as "Fabr. No.".
    if (vif >= 0xF0) return info;  // 0xF0..0xFA: no table
    applyRow(vif::kPrimaryRows, static_cast<std::uint8_t>(vif & 0x7F), info, true);
    return info;
}

VifInfo lookupVif(std::span<const std::uint8_t> bytes, std::size_t vifPos) {
    const VifMeaning m = vifMeaning(bytes, vifPos);
    return {m.unitText(), std::string(m.quantity), m.multiplier(), m.exponent, m.plainText, m.textLength};
}

}  // namespace mbus
