#include "mbus/records.h"

#include <array>
#include <span>
#include <stdexcept>

#include "mbus/maker.h"
#include "mbus/values.h"
#include "mbus/vif.h"

namespace mbus {

namespace {

constexpr std::array<std::string_view, 16> kFunctionTexts{
    "Instantenous value ",
    "Maximum value ",
    "Minimum value ",
    "Value during Error state ",
    "Storage number, Instantenous value ",
    "Storage number, Maximum value ",
    "Storage number, Minimum value ",
    "Storage number, Value during Error state ",
    "Instantenous value, Extension ",
    "Maximum value, Extension ",
    "Minimum value, Extension ",
    "Value during error state, Extension ",
    "Storage number, Instantenous value, Extension ",
    "Storage number, Maximum value, Extension ",
    "Storage number, Minimum value, Extension ",
    "Storage number, Value during Error state, Extension ",
};

// Index of the last byte of an extension chain that starts at `pos`, or nullopt when the chain
// runs past `last`.
std::optional<std::size_t> chainEnd(const common::Bytes& r, std::size_t pos, std::size_t last) {
    while (r[pos] & 0x80) {
        if (++pos > last) return std::nullopt;
    }
    return pos;
}

}  // namespace

std::string recordDescription(std::uint8_t dif, std::uint8_t firstDife) {
    std::string text(kFunctionTexts[dif >> 4]);
    if (dif & 0x80) {
        const int storage = firstDife & 0x0F;
        text += "Storage is: " + (storage <= 9 ? std::to_string(storage) : std::string()) +
                ", Tariff is: " + std::to_string((firstDife >> 4) & 3) + " ";
    }
    return text;
}

RecordsResult decodeRecords(const common::Bytes& r, const RecordOptions& options, common::EventLog& log,
                            std::size_t start) {
    RecordsResult result;
    if (r.size() < 3) return result;
    const std::size_t last = r.size() - 3;
    const std::span<const std::uint8_t> userData(r.data(), last + 1);
    int number = 1;
    std::size_t pos = start;

    while (pos <= last) {
        const std::uint8_t dif = r[pos];
        if (dif == kIdleFiller) {
            if (options.fullRead) result.reportLines.push_back("DIF:2F, Idle filtering, skipping...");
            ++pos;
            continue;
        }
        if ((dif & 0x0F) == 0x0F) {
            const std::string text = common::hexLine(r.data() + pos + 1, last - pos);
            result.entries.push_back(
                {std::to_string(number), text, "", std::string(kManufacturerQuantity), "", "", ""});
            result.reportRows.push_back({"", "", std::string(kManufacturerReportUnit), text});
            if (options.fullRead)
                result.reportLines.push_back("DIF:" + common::hexByte(dif) +
                                             ", Manufacturer specific: " + text);
            result.moreRecords = dif == kMoreRecordsDif;
            if (options.decodeApator && isApator(r)) {
                try {
                    if (auto volume = apatorVolume(r, pos, options.decimalSeparator))
                        result.entries.push_back(
                            {std::to_string(number + 1), *volume, "m3", "Apator", "", "", ""});
                } catch (const std::exception& e) {
                    log.append(std::string("Exception Apator - ") + e.what());
                }
            }
            break;
        }

        const auto difeEnd = chainEnd(r, pos, last);
        if (!difeEnd || *difeEnd + 1 > last) break;
        const std::size_t vifPos = *difeEnd + 1;
        const std::uint8_t vif = r[vifPos];
        const VifInfo info = lookupVif(userData, vifPos);

        std::size_t vifeEnd = vifPos;
        if (info.plainText) {
            // Length byte and text come right after the VIF; a 0xFC VIF has its VIFEs after the text.
            vifeEnd = vifPos + 1 + info.textLength;
            if (vifeEnd > last) break;
            if (vif & 0x80) {
                if (vifeEnd + 1 > last) break;
                const auto end = chainEnd(r, vifeEnd + 1, last);
                if (!end) break;
                vifeEnd = *end;
            }
        } else {
            const auto end = chainEnd(r, vifPos, last);
            if (!end || *end + 1 > last) break;
            vifeEnd = *end;
        }
        const std::size_t dataStart = vifeEnd + 1;

        const CodingRow& coding = codingOf(dif);
        std::size_t length = coding.length;
        if (coding.kind == Coding::Variable) {
            if (dataStart > last) break;
            length = variableLength(r[dataStart]);
        }
        if (dataStart + length > last + 1) break;  // the data would run into the checksum
        const auto data = std::span(r).subspan(dataStart, length);

        std::string value;
        if (isDateTimeVif(vif))
            value = decodeDateTime(data, vif);
        else
            value = decodeValue(coding, data, ValueFormat{info.multiplier, vif, 0, options.decimalSeparator});

        RecordEntry entry{std::to_string(number),
                          value,
                          info.unit,
                          info.quantity,
                          common::hexLine(r.data() + pos, vifPos - pos),
                          common::hexByte(vif),
                          common::hexLine(r.data() + vifPos + 1, dataStart - vifPos - 1)};
        const std::string description = recordDescription(dif, vifPos > pos + 1 ? r[pos + 1] : 0);
        if (options.fullRead)
            result.reportLines.push_back("DIF,DIFE=" + entry.dif + "; VIF, VIFE=" + entry.vif + " " +
                                         entry.vife + "; " + description + ", " + value + " " + info.unit +
                                         ", " + info.quantity);
        result.reportRows.push_back({description, value, info.unit, info.quantity});
        result.entries.push_back(std::move(entry));
        ++number;
        pos = dataStart + length;
    }
    return result;
}

}  // namespace mbus
