#pragma once
// Decoding of one RSP_UD reply (CI 0x72 layout) into the meter table's texts, the record list
// and the detailed report. Pure: the caller supplies the settings and clock texts, and places
// the result into its windows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include "mbus/records.h"

namespace mbus {

inline constexpr std::size_t kFixedHeaderEnd = 21;  // 7 link bytes, 12 header bytes, CS, stop

struct DecodeOptions {
    bool fullRead = false;               // fullReadMode: the result goes to the report, not to the table
    bool decodeApator = false;           // "Decode Apator wMbus from RVN"
    std::string decimalSeparator = ".";  // the system's, not the "Decimal separator" setting
    std::string timeText;                // the PC's time in the system's long time format
    std::string dateText;                // the PC's date in the system's short date format
    // A meter's texts as sent (the decode tool's JSON escapes them itself); else their control
    // characters show as \xNN, so no cell or line holds a line break or a terminal command.
    bool rawTexts = false;
};

// The eleven meter-table cells a reply writes (the AES-128 key column is never written).
struct MeterRow {
    std::string id;
    std::string address;
    std::string manufacturer;
    std::string value;
    std::string unit;
    std::string medium;
    std::string time;
    std::string date;
    std::string status;
    std::string pulse;
    std::string model;

    bool operator==(const MeterRow&) const = default;
};

struct DecodedTelegram {
    // decodeReply's result: the reply was usable (drives the callers' retries).
    bool ok = false;
    // The frame passed its checks and the fixed header was read. Only then do `records` and
    // `moreRecords` replace the record list and the flag; otherwise both stay as they were.
    bool headerRead = false;
    // The full-read branch ran: report only, the meter table is not touched.
    bool fullRead = false;

    MeterRow row;
    std::uint8_t address = 0;  // A field
    std::uint8_t version = 0;
    std::uint8_t mediumCode = 0;
    std::uint8_t accessNumber = 0;
    std::uint8_t status = 0;

    bool moreRecords = false;
    // The texts of the lists are views into one TextStore per telegram (or into the static
    // tables); each list holds that store, so a list copied or moved out of the result stays valid.
    RecordList records;

    // Rows for the report grid, each written into its last row before one row is added. Every
    // decode brings the record rows; a full read also the identity, end and separator rows.
    ReportRowList reportRows;
    // Lines for the report text: a full read's whole paragraph, empty line included.
    ReportLineList reportLines;

    // The row goes into the meter table (by scan, by ID or by address, as the caller decides).
    bool writesTable() const { return ok && !fullRead; }
};

// Logs "Respond: " and the reply, checks the frame, reads the fixed header and the records and
// picks the main value, logging every line decodeReply logs.
DecodedTelegram decodeTelegram(const common::Bytes& reply, const DecodeOptions& options,
                               common::EventLog& log);

}  // namespace mbus
