#include "mbus/records.h"

#include <array>
#include <charconv>
#include <span>
#include <stdexcept>

#include "mbus/maker.h"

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

constexpr std::size_t kMaxDifeFields = 10;  // storage, tariff and subunit bits beyond these do not fit

constexpr char kHexDigits[] = "0123456789ABCDEF";

// "84 10 ": two upper-case digits and one blank per byte.
void appendHexLine(std::string& out, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0x0F];
        out += ' ';
    }
}

void appendNumber(std::string& out, unsigned long long n) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

void readDifeFields(Record& rec) {
    rec.storage = (rec.dif >> 6) & 1;
    for (std::size_t i = 1; i < rec.difBytes.size() && i <= kMaxDifeFields; ++i) {
        const std::uint8_t dife = rec.difBytes[i];
        rec.storage |= std::uint64_t{dife & 0x0Fu} << (1 + 4 * (i - 1));
        rec.tariff |= std::uint32_t{(dife >> 4) & 3u} << (2 * (i - 1));
        rec.subunit |= std::uint32_t{(dife >> 6) & 1u} << (i - 1);
    }
}

}  // namespace

std::optional<Record> RecordReader::next() {
    if (done_ || cursor_.atEnd()) return std::nullopt;
    Record rec;
    rec.offset = cursor_.pos();
    rec.dif = *cursor_.peek();
    rec.coding = &codingOf(rec.dif);
    rec.function = (rec.dif >> 4) & 3;
    if (rec.dif == kIdleFiller) {
        rec.kind = Record::Kind::IdleFiller;
        rec.difBytes = *cursor_.take(1);
        return rec;
    }
    if ((rec.dif & 0x0F) == 0x0F) {
        rec.kind = Record::Kind::ManufacturerData;
        rec.difBytes = *cursor_.take(1);
        rec.data = cursor_.takeRest();
        done_ = true;
        return rec;
    }
    done_ = true;  // until the record is known to fit
    const auto difs = cursor_.takeChain();
    if (!difs || cursor_.atEnd()) return std::nullopt;
    rec.difBytes = *difs;
    readDifeFields(rec);

    const std::size_t vifPos = cursor_.pos();
    rec.vif = *cursor_.peek();
    rec.vifRow = vifMeaning(cursor_.bytes(), vifPos);
    if (rec.vifRow.plainText) {
        // Length byte and text come right after the VIF; a 0xFC VIF has its VIFEs after the text.
        if (!cursor_.take(1) || !cursor_.take(1 + rec.vifRow.textLength)) return std::nullopt;
        if (rec.vif & 0x80) {
            if (cursor_.atEnd() || !cursor_.takeChain()) return std::nullopt;
        }
    } else {
        if (!cursor_.takeChain() || cursor_.atEnd()) return std::nullopt;
    }
    rec.vifeBytes = cursor_.bytes().subspan(vifPos + 1, cursor_.pos() - vifPos - 1);

    std::size_t length = rec.coding->length;
    if (rec.coding->kind == Coding::Variable) {
        if (cursor_.atEnd()) return std::nullopt;
        length = variableLength(*cursor_.peek());
    }
    const auto data = cursor_.take(length);  // the data must not run into the checksum
    if (!data) return std::nullopt;
    rec.data = *data;
    if (!isDateTimeVif(rec.vif))
        rec.value = scaledValue(*rec.coding, rec.data, ValueFormat{rec.vifRow.exponent, rec.vif, 0, "."});
    done_ = false;
    return rec;
}

void appendRecordValue(std::string& out, const Record& rec, std::string_view decimalSeparator) {
    if (rec.kind == Record::Kind::ManufacturerData) {
        appendHexLine(out, rec.data);
    } else if (isDateTimeVif(rec.vif)) {
        out += decodeDateTime(rec.data, rec.vif);
    } else {
        appendValue(out, *rec.coding, rec.data,
                    ValueFormat{rec.vifRow.exponent, rec.vif, 0, decimalSeparator});
    }
}

void appendDescription(std::string& out, std::uint8_t dif, std::uint8_t firstDife) {
    out += kFunctionTexts[dif >> 4];
    if (dif & 0x80) {
        const unsigned storage = firstDife & 0x0F;
        out += "Storage is: ";
        if (storage <= 9) appendNumber(out, storage);
        out += ", Tariff is: ";
        appendNumber(out, (firstDife >> 4) & 3u);
        out += ' ';
    }
}

std::string recordDescription(std::uint8_t dif, std::uint8_t firstDife) {
    std::string text;
    appendDescription(text, dif, firstDife);
    return text;
}

RecordsResult decodeRecords(const common::Bytes& r, const RecordOptions& options, common::EventLog& log,
                            std::size_t start) {
    RecordsResult result;
    if (r.size() < 3) return result;
    const std::size_t last = r.size() - 3;
    const std::span<const std::uint8_t> userData(r.data(), last + 1);
    // A record takes at least three bytes: one reservation covers nearly every reply.
    const std::size_t expected = start <= last ? (last - start) / 3 + 2 : 1;
    result.entries.reserve(expected);
    result.reportRows.reserve(expected);
    if (options.fullRead) result.reportLines.reserve(expected);
    int number = 1;

    RecordReader reader(userData, start);
    while (const auto rec = reader.next()) {
        if (rec->kind == Record::Kind::IdleFiller) {
            if (options.fullRead) result.reportLines.emplace_back("DIF:2F, Idle filtering, skipping...");
            continue;
        }
        if (rec->kind == Record::Kind::ManufacturerData) {
            RecordEntry& entry = result.entries.emplace_back();
            entry.number = std::to_string(number);
            appendRecordValue(entry.value, *rec, options.decimalSeparator);
            entry.quantity = kManufacturerQuantity;
            result.reportRows.push_back({"", "", std::string(kManufacturerReportUnit), entry.value});
            if (options.fullRead) {
                std::string line = "DIF:";
                line.reserve(line.size() + 26 + entry.value.size());
                appendHexLine(line, rec->difBytes);
                line.pop_back();
                line += ", Manufacturer specific: ";
                line += entry.value;
                result.reportLines.push_back(std::move(line));
            }
            bool apatorFailed = false;
            if (options.decodeApator && isApator(r)) {
                try {
                    if (auto volume = apatorVolume(r, rec->offset, options.decimalSeparator))
                        result.entries.push_back(
                            {std::to_string(number + 1), std::move(*volume), "m3", "Apator", "", "", ""});
                } catch (const std::exception& e) {
                    log.append(std::string("Exception Apator - ") + e.what());
                    apatorFailed = true;
                }
            }
            // A failed Apator step ends the walk with the flag as it was.
            if (!apatorFailed) result.moreRecords = rec->dif == kMoreRecordsDif;
            break;
        }

        RecordEntry& entry = result.entries.emplace_back();
        entry.number = std::to_string(number);
        appendRecordValue(entry.value, *rec, options.decimalSeparator);
        rec->vifRow.appendUnit(entry.unit);
        entry.quantity = rec->vifRow.quantity;
        appendHexLine(entry.dif, rec->difBytes);
        entry.vif = {kHexDigits[rec->vif >> 4], kHexDigits[rec->vif & 0x0F]};
        appendHexLine(entry.vife, rec->vifeBytes);

        ReportRow& row = result.reportRows.emplace_back();
        appendDescription(row.description, rec->dif, rec->firstDife());
        if (options.fullRead) {
            std::string line;
            line.reserve(40 + entry.dif.size() + entry.vife.size() + row.description.size() +
                         entry.value.size() + entry.unit.size() + entry.quantity.size());
            line += "DIF,DIFE=";
            line += entry.dif;
            line += "; VIF, VIFE=";
            line += entry.vif;
            line += ' ';
            line += entry.vife;
            line += "; ";
            line += row.description;
            line += ", ";
            line += entry.value;
            line += ' ';
            line += entry.unit;
            line += ", ";
            line += entry.quantity;
            result.reportLines.push_back(std::move(line));
        }
        row.value = entry.value;
        row.unit = entry.unit;
        row.quantity = entry.quantity;
        ++number;
    }
    return result;
}

}  // namespace mbus
