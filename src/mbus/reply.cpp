#include "mbus/reply.h"

#include <exception>

#include "mbus/frames.h"
#include "mbus/maker.h"

namespace mbus {

namespace {

void readHeader(const common::Bytes& r, DecodedTelegram& out) {
    out.address = r[5];
    out.version = r[13];
    out.mediumCode = r[14];
    out.accessNumber = r[15];
    out.status = r[16];
    MeterRow& row = out.row;
    // Shown as sent, BCD not validated: a nibble A..F is a letter.
    row.id = common::hexByte(r[10]) + common::hexByte(r[9]) + common::hexByte(r[8]) + common::hexByte(r[7]);
    row.address = std::to_string(out.address);
    row.manufacturer = manufacturerName(r[11], r[12]);
    row.medium = mediumName(out.mediumCode);
    row.model = modelText(out.version);
    if (row.manufacturer == "HLV" && row.model != kUnknownModel) row.pulse = pulseWidthText(out.status);
    row.status = common::hexByte(out.status);
}

void fullReadReport(const common::Bytes& r, const DecodeOptions& options, common::EventLog& log,
                    DecodedTelegram& out) {
    const MeterRow& row = out.row;
    const std::string access = std::to_string(out.accessNumber);
    out.reportLines.push_back("ID:" + row.id + ", Mfr: " + row.manufacturer + ", Main medium: " + row.medium);
    out.reportLines.push_back("Access counter: " + access + ", Status: " + row.status +
                              ", Model: " + row.model);
    out.reportRows.push_back(
        {"ID:" + row.id, "Mfr:" + row.manufacturer, "Main medium: " + row.medium,
         "Access Counter: " + access + ", Status: " + row.status + ", Model: " + row.model});
    try {
        RecordsResult records = decodeRecords(r, {true, options.decodeApator, options.decimalSeparator}, log);
        out.records = std::move(records.entries);
        out.moreRecords = records.moreRecords.value_or(false);
        out.reportLines.insert(out.reportLines.end(), records.reportLines.begin(), records.reportLines.end());
        out.reportRows.insert(out.reportRows.end(), records.reportRows.begin(), records.reportRows.end());
    } catch (const std::exception&) {
        out.reportLines.push_back("Exception decoding all values!!!");
        log.append("Exception decoding all values!!!");
    }
    const std::string decodedAt = "Decoded at " + options.timeText + ", " + options.dateText;
    out.reportLines.push_back(decodedAt);
    out.reportLines.push_back("");
    out.reportRows.push_back({decodedAt, "", "", ""});
    out.reportRows.push_back({});
}

}  // namespace

DecodedTelegram decodeTelegram(const common::Bytes& r, const DecodeOptions& options, common::EventLog& log) {
    DecodedTelegram out;
    log.append("Respond: " + common::hexLine(r));
    if (r.size() < 8 || !checkLongFrame(r, log)) return out;
    if (r.size() < kFixedHeaderEnd) {
        // A valid frame with less than the 12 header bytes (an application error, a bare ACK
        // frame) carries no meter identity to show.
        log.append("Unexpected error in the telegram - " + std::to_string(r.size() - 9) +
                   " bytes of user data are too few for the fixed data header");
        return out;
    }

    readHeader(r, out);
    out.row.time = options.timeText;
    out.row.date = options.dateText;
    out.headerRead = true;

    if (options.fullRead) {
        out.fullRead = true;
        fullReadReport(r, options, log, out);
        out.ok = true;
        return out;
    }

    const MainUnits& mainUnits = *mediumOf(out.mediumCode).mainUnits;
    if (out.row.manufacturer == "ZPA") {
        try {
            const ValueAndUnit main = zpaMainValue(r, options.decimalSeparator, log);
            out.row.value = main.value;
            out.row.unit = main.unit;
        } catch (const std::exception&) {
            log.append("Unknown exception decoding ZPA meter...");
            return out;
        }
    } else {
        try {
            RecordsResult records =
                decodeRecords(r, {false, options.decodeApator, options.decimalSeparator}, log);
            out.records = std::move(records.entries);
            out.moreRecords = records.moreRecords.value_or(false);
            out.reportRows = std::move(records.reportRows);
        } catch (const std::exception& e) {
            log.append(std::string("Unexpected error in the telegram - ") + e.what());
            return out;
        }
        for (const RecordEntry& entry : out.records) {
            if (mainUnits.contains(entry.unit)) {
                out.row.value = entry.value;
                out.row.unit = entry.unit;
                if (out.row.manufacturer == "BMT" && mainUnits.first() == "m3") out.row.model = "MB1/MB2";
                break;
            }
        }
    }
    out.ok = true;
    return out;
}

}  // namespace mbus
