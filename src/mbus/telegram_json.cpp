/*
 * Writes JSON by appending to one string. telegramJson lays down the fixed keys and punctuation
 * and passes each text value through jsonString, which adds the quotes and escapes, so a text
 * cannot end its own literal early. Flags and the access number are written bare. Keys and their
 * order are literals here, so a reader of the output depends on them.
 */
#include "mbus/telegram_json.h"

#include <cstdio>

namespace mbus {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    // Taken as unsigned so that bytes from 0x80 up compare as 128 to 255; a negative char would be
    // sign-extended, and 0xB0 would format as FFFFFFB0 instead of 00B0.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string telegramJson(const DecodedTelegram& t, const std::vector<std::string>& log, bool withReport) {
    std::string out = "{\"ok\": ";
    out += t.ok ? "true" : "false";
    out += ", \"log\": [";
    for (std::size_t i = 0; i < log.size(); ++i) out += (i ? ", " : "") + jsonString(log[i]);
    const MeterRow& r = t.row;
    out += "], \"row\": {\"ID\": " + jsonString(r.id) + ", \"Addr.\": " + jsonString(r.address) +
           ", \"Mfr.\": " + jsonString(r.manufacturer) + ", \"Value\": " + jsonString(r.value) +
           ", \"Unit\": " + jsonString(r.unit) + ", \"Medium\": " + jsonString(r.medium) +
           ", \"Status\": " + jsonString(r.status) + ", \"Pulse\": " + jsonString(r.pulse) +
           ", \"Model\": " + jsonString(r.model) + "}";
    // null marks a header that was not read, so it cannot be mistaken for a real access number 0.
    out += ", \"access\": " + (t.headerRead ? std::to_string(t.accessNumber) : std::string("null"));
    out += ", \"moreRecords\": ";
    out += t.moreRecords ? "true" : "false";
    out += ", \"records\": [";
    for (std::size_t i = 0; i < t.records.size(); ++i) {
        const RecordEntry& e = t.records[i];
        out += (i ? ", " : "");
        out += "{\"number\": " + jsonString(e.number) + ", \"value\": " + jsonString(e.value) +
               ", \"unit\": " + jsonString(e.unit) + ", \"quantity\": " + jsonString(e.quantity) +
               ", \"dif\": " + jsonString(e.dif) + ", \"vif\": " + jsonString(e.vif) +
               ", \"vife\": " + jsonString(e.vife) + "}";
    }
    out += "]";
    // Without the flag the key is absent; with it, a telegram without report rows still gets an
    // empty list.
    if (withReport) {
        out += ", \"report\": [";
        for (std::size_t i = 0; i < t.reportRows.size(); ++i) {
            const ReportRow& row = t.reportRows[i];
            out += (i ? ", " : "");
            out += "{\"description\": " + jsonString(row.description) +
                   ", \"value\": " + jsonString(row.value) + ", \"unit\": " + jsonString(row.unit) +
                   ", \"quantity\": " + jsonString(row.quantity) + "}";
        }
        out += "]";
    }
    return out + "}";
}

}  // namespace mbus
