#pragma once
// The walk over the variable data block of an RSP_UD (DIF, DIFEs, VIF, VIFEs, data), one
// record-list entry per data record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include "mbus/cursor.h"
#include "mbus/texts.h"
#include "mbus/values.h"
#include "mbus/vif.h"

namespace mbus {

inline constexpr std::size_t kRecordsOffset = 19;  // right after the 12-byte fixed header
inline constexpr std::uint8_t kIdleFiller = 0x2F;
inline constexpr std::uint8_t kMoreRecordsDif = 0x1F;
inline constexpr std::string_view kManufacturerQuantity = "Manf. secific";  // the record list's own spelling
inline constexpr std::string_view kManufacturerReportUnit = "Manf. specific";

// One data record of any telegram's data part, as read; texts are made from it by the functions
// below and nowhere else.
struct Record {
    enum class Kind : std::uint8_t { Data, IdleFiller, ManufacturerData };
    Kind kind = Kind::Data;
    std::size_t offset = 0;  // of the DIF in the walked span
    std::uint8_t dif = 0;
    const CodingRow* coding = nullptr;
    std::uint8_t function = 0;  // DIF bits 5..4
    // From the whole DIFE chain (EN 13757-3): the description text shows only the first DIFE.
    std::uint64_t storage = 0;
    std::uint32_t tariff = 0;
    std::uint32_t subunit = 0;
    std::span<const std::uint8_t> difBytes;  // DIF and DIFEs
    std::uint8_t vif = 0;
    std::span<const std::uint8_t> vifeBytes;  // for a plain-text VIF the length byte and text first
    VifMeaning vifRow;
    // The data bytes (LVAR byte first); for manufacturer data every byte after the DIF.
    std::span<const std::uint8_t> data;
    ScaledValue value;  // Kind::None for dates, texts, hex forms and failures

    std::uint8_t firstDife() const { return difBytes.size() > 1 ? difBytes[1] : 0; }
};

// Walks records from `start` of `data` (a reply's user data up to its last byte). Each call gives
// the next record, an idle filler or the manufacturer data (after which nothing follows); nullopt
// at the end or at a record whose VIF, text or data would run past the end.
class RecordReader {
public:
    RecordReader(std::span<const std::uint8_t> data, std::size_t start) : cursor_(data, start) {}
    std::optional<Record> next();

private:
    bool read(Record& rec);

    ByteCursor cursor_;
    bool done_ = false;
};

// The texts of a record, made in this one place.
void appendRecordValue(std::string& out, const Record& record, std::string_view decimalSeparator,
                       bool rawText = false);
void appendDescription(std::string& out, std::uint8_t dif, std::uint8_t firstDife);

// One row of the record list, every field as the list shows it. The texts are views into the
// static tables or into the TextStore of the result that made the row; the row lists below
// (StoredRows) hold that store with their rows.
struct RecordEntry {
    std::string_view number;  // from 1
    std::string_view value;
    std::string_view unit;
    std::string_view quantity;
    std::string_view dif;   // DIF and DIFEs, "84 10 "
    std::string_view vif;   // "13"
    std::string_view vife;  // "FF 01 "; for a plain-text VIF also the length byte and the text

    bool operator==(const RecordEntry&) const = default;
};

// One row of the report grid (its columns 0 to 3; column 4 stays empty); views as above.
struct ReportRow {
    std::string_view description;
    std::string_view value;
    std::string_view unit;
    std::string_view quantity;

    bool operator==(const ReportRow&) const = default;
};

using RecordList = StoredRows<RecordEntry>;
using ReportRowList = StoredRows<ReportRow>;
using ReportLineList = StoredRows<std::string_view>;

struct RecordOptions {
    bool fullRead = false;      // also produce the report memo lines
    bool decodeApator = false;  // "Decode Apator wMbus from RVN"
    std::string decimalSeparator = ".";
    bool rawTexts = false;  // a meter's texts as sent; else their control characters as \xNN
};

struct RecordsResult {
    std::shared_ptr<TextStore> texts;  // holds every text the lists below point to, and they hold it
    RecordList entries;
    ReportRowList reportRows;         // written for every decode
    ReportLineList reportLines;       // full read only
    std::optional<bool> moreRecords;  // set only by manufacturer-specific data (true for DIF 0x1F)
};

// Function text of the DIF's high nibble, then (DIF bit 7) storage and tariff of the first DIFE.
std::string recordDescription(std::uint8_t dif, std::uint8_t firstDife);

// Walks the records from `start` to the last user-data byte (reply size - 3). A record whose
// VIF, data or text would run past that byte ends the walk without an entry. Per-record
// conversion failures become the record's failure text. Logs only the Apator failure line. The
// texts go into `texts` when given (a new store otherwise).
RecordsResult decodeRecords(const common::Bytes& reply, const RecordOptions& options, common::EventLog& log,
                            std::size_t start = kRecordsOffset, std::shared_ptr<TextStore> texts = {});

}  // namespace mbus
