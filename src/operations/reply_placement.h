#pragma once
// decodeReply of the main window: decodes a meter's reply with the settings in force and places
// it into the meter table, or into the detailed report during a full read.
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include <functional>

#include "mbus/records.h"
#include "mbus/reply.h"
#include "operations/meter_rows.h"
#include "operations/operation_state.h"
#include "platform/clock.h"

namespace ops {

// Where the record rows of every decoded reply and the lines of a full read go.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void addRows(const std::vector<mbus::ReportRow>& rows) = 0;
    virtual void addLines(const std::vector<std::string_view>& lines) = 0;
    virtual void showReport() = 0;
};

class ReplyDecoder {
public:
    // `decodeApator`: the setting "Decode Apator" in force.
    ReplyDecoder(MeterRows& table, OperationState& state, std::function<bool()> decodeApator,
                 const platform::Clock& clock, const platform::Locale& locale, common::EventLog& log);

    // The report window is created after the main window; until it is set, report rows are dropped.
    void setReportWindow(ReportSink* report) { report_ = report; }
    ReportSink* reportWindow() const { return report_; }

    // Runs after every decoded reply, once it has been placed (the command-line master prints
    // each meter from here).
    using Decoded = std::function<void(const mbus::DecodedTelegram& decoded)>;
    void setDecodedHook(Decoded hook) { decoded_ = std::move(hook); }
    // Runs after every usable reply, with the telegram it came from: the readings history.
    using Reading = std::function<void(const common::Bytes& reply, const mbus::DecodedTelegram& decoded)>;
    void setReadingHook(Reading hook) { reading_ = std::move(hook); }

    // True when the reply was usable; the callers retry on false.
    bool decodeReply(const common::Bytes& reply);

    // The hidden record list of the last decoded reply (GridFullTelegram), with the store its
    // texts live in; the Tovik reply decoding refills it too.
    const mbus::RecordList& recordList() const { return recordList_; }
    void setRecordList(mbus::RecordList records) { recordList_ = std::move(records); }

private:
    mbus::DecodeOptions options() const;
    void place(const mbus::DecodedTelegram& decoded);

    MeterRows& table_;
    OperationState& state_;
    std::function<bool()> decodeApator_;
    const platform::Clock& clock_;
    const platform::Locale& locale_;
    common::EventLog& log_;
    ReportSink* report_ = nullptr;
    Decoded decoded_;
    Reading reading_;
    mbus::RecordList recordList_;
};

}  // namespace ops
