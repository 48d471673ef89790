/*
 * Turns one long-frame reply into meter-table cells, a record list and report rows. decodeTelegram
 * checks the frame and its length first, because readHeader indexes fixed positions without checks
 * of its own. After the header the path splits: a full read goes through fullReadReport, which
 * puts identity and end texts around the decoded records, while other reads look for one main
 * value, in the record list or through zpaMainValue. Standard exceptions from decoding the records
 * or that value become log lines instead of reaching the caller.
 */
#include "mbus/reply.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>

#include "mbus/frames.h"
#include "mbus/maker.h"
#include "mbus/tovik_commands.h"

namespace mbus {

namespace {

// Reads up to r[16], so the caller must have checked the size against kFixedHeaderEnd.
void readHeader(const common::Bytes& r, DecodedTelegram& out) {
    out.address = r[5];
    out.version = r[13];
    out.mediumCode = r[14];
    out.accessNumber = r[15];
    out.status = r[16];
    MeterRow& row = out.row;
    // Shown as sent, BCD not validated: a nibble A..F is a letter.
    constexpr char kDigits[] = "0123456789ABCDEF";
    row.id.resize(8);
    // The ID arrives lowest byte first and is read backwards from r[10]: 78 56 34 12 in r[7] to
    // r[10] gives "12345678".
    for (int i = 0; i < 4; ++i) {
        row.id[2 * i] = kDigits[r[10 - i] >> 4];
        row.id[2 * i + 1] = kDigits[r[10 - i] & 0x0F];
    }
    row.address = std::to_string(out.address);
    row.manufacturer = manufacturerName(r[11], r[12]);
    row.medium = mediumOf(out.mediumCode).text;
    row.model = modelText(out.version);
    // Without a matching rule for this maker, version and medium the pulse cell stays empty.
    if (makerRule(MakerRule::PulseWidth, makerCode(r[11], r[12]), out.version, out.mediumCode))
        row.pulse = pulseWidthText(out.status);
    row.status = {kDigits[out.status >> 4], kDigits[out.status & 0x0F]};
}

// One text of the store, made of pieces: sized first, then written in place.
std::string_view concat(TextStore& texts, std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    // Exactly the summed size, with no terminating zero; the returned view depends on the store
    // staying alive.
    char* const text = texts.allocate(size);
    char* p = text;
    for (std::string_view piece : pieces) p = std::copy(piece.begin(), piece.end(), p);
    return {text, size};
}

// A failed record walk still yields a report: identity, the failure line and the time, with the
// record list left empty.
void fullReadReport(const common::Bytes& r, const DecodeOptions& options, common::EventLog& log,
                    DecodedTelegram& out) {
    const MeterRow& row = out.row;
    auto store = std::make_shared<TextStore>();
    TextStore& texts = *store;
    // An eight-bit counter needs at most three digits (255). `access` points into this local
    // buffer, so it must go through concat, which copies it, before it reaches a list.
    char accessDigits[4];
    const std::string_view access(
        accessDigits, std::to_chars(accessDigits, accessDigits + sizeof accessDigits, out.accessNumber).ptr);
    std::optional<RecordsResult> records;
    try {
        // Sharing the store lets the identity and end texts join the record lists, which already
        // hold it.
        records = decodeRecords(r, {true, options.decodeApator, options.decimalSeparator, options.rawTexts}, log, kRecordsOffset,
                                store);
    } catch (const std::exception&) {
        log.append("Exception decoding all values!!!");
    }
    const std::string_view identity[] = {
        concat(texts, {"ID:", row.id, ", Mfr: ", row.manufacturer, ", Main medium: ", row.medium}),
        concat(texts, {"Access counter: ", access, ", Status: ", row.status, ", Model: ", row.model})};
    const ReportRow identityRow{
        concat(texts, {"ID:", row.id}), concat(texts, {"Mfr:", row.manufacturer}),
        concat(texts, {"Main medium: ", row.medium}),
        concat(texts, {"Access Counter: ", access, ", Status: ", row.status, ", Model: ", row.model})};
    if (records) {
        // The record walk reserved room for more records than it found: the head goes in front.
        out.records = std::move(records->entries);
        out.moreRecords = records->moreRecords.value_or(false);
        out.reportLines = std::move(records->reportLines);
        out.reportLines.insert(out.reportLines.begin(), std::begin(identity), std::end(identity));
        out.reportRows = std::move(records->reportRows);
        out.reportRows.insert(out.reportRows.begin(), identityRow);
    } else {
        // No lists came back, so new ones are tied to the store here; it is otherwise held only by
        // this function and the texts would dangle after the return.
        out.reportLines = ReportLineList(store);
        // Two identity lines, the failure line, the time line and the empty line.
        out.reportLines.reserve(5);
        out.reportLines.insert(out.reportLines.end(), std::begin(identity), std::end(identity));
        out.reportLines.emplace_back("Exception decoding all values!!!");
        out.reportRows = ReportRowList(store);
        // The identity, time and empty rows.
        out.reportRows.reserve(3);
        out.reportRows.push_back(identityRow);
    }
    const std::string_view decodedAt = concat(texts, {"Decoded at ", options.timeText, ", ", options.dateText});
    out.reportLines.push_back(decodedAt);
    out.reportLines.emplace_back();
    out.reportRows.push_back({decodedAt, {}, {}, {}});
    out.reportRows.emplace_back();
}

}  // namespace

DecodedTelegram decodeTelegram(const common::Bytes& r, const DecodeOptions& options, common::EventLog& log) {
    DecodedTelegram out;
    if (log.keepsLines()) {
        // a key read answered late is masked here too
        log.append(common::telegramLine("Respond: ", r, tovik::secretOf(r)));
    }
    // The size test comes first, and a rejected frame returns with ok and headerRead both false.
    if (r.size() < 8 || !checkLongFrame(r, log)) return out;
    if (r.size() < kFixedHeaderEnd) {
        // A valid frame with less than the 12 header bytes (an application error, a bare ACK
        // frame) carries no meter identity to show. Seven link bytes and the two closing ones
        // frame the user data; an eight-byte frame (L = 2) has none.
        const std::size_t userData = r.size() > 9 ? r.size() - 9 : 0;
        log.append("Unexpected error in the telegram - " + std::to_string(userData) +
                   " bytes of user data are too few for the fixed data header");
        return out;
    }

    // From here on headerRead is true even if decoding the values fails; only ok tells the two
    // outcomes apart.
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
    const std::uint16_t maker = makerCode(r[11], r[12]);
    // Meters under this rule get their value straight from the reply; the records are not walked,
    // so the record list and report rows stay empty.
    if (makerRule(MakerRule::FixedRecordSum, maker, out.version, out.mediumCode)) {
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
                decodeRecords(r, {false, options.decodeApator, options.decimalSeparator, options.rawTexts}, log);
            out.records = std::move(records.entries);
            out.moreRecords = records.moreRecords.value_or(false);
            out.reportRows = std::move(records.reportRows);
        } catch (const std::exception& e) {
            log.append(std::string("Unexpected error in the telegram - ") + e.what());
            return out;
        }
        // The first record with one of the medium's main units wins and later ones are ignored.
        // Without a match, value and unit stay empty, the model from the header remains, and the
        // reply still counts as ok.
        for (const RecordEntry& entry : out.records) {
            if (mainUnits.contains(entry.unit)) {
                out.row.value = entry.value;
                out.row.unit = entry.unit;
                if (const MakerRow* rule = makerRule(MakerRule::Model, maker, out.version, out.mediumCode))
                    out.row.model = rule->model;
                break;
            }
        }
    }
    out.ok = true;
    return out;
}

}  // namespace mbus
