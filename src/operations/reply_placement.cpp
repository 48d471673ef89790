/*
 * Decodes one reply and passes the result on to the record list, the report, the meter table and
 * the callbacks, in that order. The table write depends on the run state, so scanRunning and
 * matchById must be right before decodeReply is called. Its result tells the caller whether the
 * telegram was valid, which the scan and the read-all walk use for their retries.
 */
#include "operations/reply_placement.h"

#include <utility>

namespace ops {

ReplyDecoder::ReplyDecoder(MeterRows& table, OperationState& state, std::function<bool()> decodeApator,
                           const platform::Clock& clock, const platform::Locale& locale,
                           common::EventLog& log)
    : table_(table),
      state_(state),
      decodeApator_(std::move(decodeApator)),
      clock_(clock),
      locale_(locale),
      log_(log) {}

mbus::DecodeOptions ReplyDecoder::options() const {
    // Read once, so the time and date texts belong to the same moment even around midnight.
    const platform::DateTime now = clock_.now();
    return {.fullRead = state_.fullReadMode,
            .decodeApator = decodeApator_ && decodeApator_(),
            .decimalSeparator = std::string(1, locale_.decimalSeparator()),
            .timeText = locale_.longTime(now),
            .dateText = locale_.shortDate(now)};
}

bool ReplyDecoder::decodeReply(const common::Bytes& reply) {
    const mbus::DecodedTelegram decoded = mbus::decodeTelegram(reply, options(), log_);
    // Without a readable header the record list and moreRecords keep their earlier values.
    if (decoded.headerRead) {
        setRecordList(decoded.records);
        state_.moreRecords = decoded.moreRecords;
    }
    if (report_) {
        report_->addRows(decoded.reportRows.rows());
        if (decoded.fullRead) {
            report_->addLines(decoded.reportLines.rows());
            report_->showReport();
        }
    }
    // The table comes before the callbacks, so they already find the new meter in hand.
    if (decoded.writesTable()) place(decoded);
    if (decoded.ok && reading_) reading_(reply, decoded);
    if (decoded_) decoded_(decoded);
    return decoded.ok;
}

void ReplyDecoder::place(const mbus::DecodedTelegram& decoded) {
    const mbus::MeterRow& row = decoded.row;
    // Every row written becomes the meter in hand, one after the other.
    auto written = [this, &row](int) {
        state_.currentId = row.id.substr(0, 8);
        state_.currentAddress = row.address.substr(0, 8);
        table_.selectMeterRow();
    };
    // A scan appends even if matchById is set. When an address matches no row, nothing is written
    // and the meter in hand stays.
    if (state_.scanRunning)
        table_.appendMeterRow(row, written);
    else if (state_.matchById)
        table_.updateRowsById(row.id, row, written);
    else
        table_.updateRowsByAddress(decoded.address, row, written);
}

}  // namespace ops
