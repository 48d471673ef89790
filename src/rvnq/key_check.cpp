/*
 * Decodes the telegram of the selected wireless row and, when it is encrypted, tells in the log
 * whether a known key fits. The row's cells are read back into a telegram, its data is decrypted
 * if need be, and the result is passed to the M-Bus decoder as a reply. Decoder lines reach the
 * event log through a filter, and the decoded rows go to the report window if there is one.
 */
#include "rvnq/key_check.h"

#include "mbus/reply.h"
#include "rvnq/commands.h"
#include "rvnq/row_telegram.h"

namespace rvnq {

namespace {

// The decoder's lines, but for its copy of the frame: it holds the decrypted data, and the
// telegram as it came is in the log already.
class ReportLog : public common::EventLog {
public:
    explicit ReportLog(common::EventLog& log) : log_(log) {}
    void append(std::string line) override {
        // Only lines that begin with "Respond: " are dropped; the rest pass on unchanged.
        if (line.rfind("Respond: ", 0) != 0) log_.append(std::move(line));
    }

private:
    common::EventLog& log_;
};

}  // namespace

KeyCheck::KeyCheck(ops::BusContext& context, WirelessRows& table, RvnPage& page)
    : c_(context), table_(table), page_(page) {}

void KeyCheck::decodeSelected() {
    const int row = table_.selectedRow();
    if (row < 1 || row >= table_.rowCount()) {
        c_.log.append("No row selected from the table...");
        return;
    }
    WirelessRow cells;
    for (int col = 0; col < kWirelessColumns; ++col) cells[static_cast<std::size_t>(col)] = table_.cell(col, row);
    const RowRead read = readRowTelegram(cells);
    if (!read.telegram) {
        c_.log.append("The telegram of row " + std::to_string(row) + " cannot be decoded: " + read.error);
        return;
    }
    const RowTelegram& t = *read.telegram;
    const std::string& id = cells[kWId];

    common::Bytes data = t.data;
    if (t.securityMode() == kModeFive) {
        // Cleared first, so that without a fitting key the decoder gets no data instead of
        // encrypted bytes. Decoding still goes ahead in that case.
        data.clear();
        // The key group's key first, else the meter table's for the same ID.
        const KeyInputs typed = page_.keyInputs();
        // The parse error is ignored on purpose of the fallback: an empty or malformed typed key
        // just leads to the meter table.
        std::optional<Key> key = parseKey(typed.text, typed.hex).key;
        // Stops at the first row with this ID whose key parses; a matching row with an unusable
        // key does not end the search.
        for (int r = 1; !key && r < c_.table.rowCount(); ++r) {
            if (c_.table.cell(ops::kColId, r) != id) continue;
            std::string text = c_.table.cell(ops::kColAesKey, r);
            key = parseKey(text, true).key;
            // The cell's text is a copy of the key in hex, so it is wiped here; Key wipes its own
            // bytes.
            wipe(text.data(), text.size());
        }
        if (!key) {
            c_.log.append("The telegram of meter " + id + " is encrypted and no key is known for it");
        } else if (auto plain = decryptModeFive(t, *key); plain && decryptedRight(*plain)) {
            c_.log.append("Key fits meter " + id);
            data = std::move(*plain);
        } else {
            c_.log.append("Key does not decrypt the telegram of meter " + id);
        }
    } else if (t.securityMode() != 0) {
        c_.log.append("The telegram of meter " + id + " uses security mode " + std::to_string(t.securityMode()) +
                      ", which is not read");
        data.clear();
    }

    const auto now = c_.platform.clock().now();
    const auto& locale = c_.platform.locale();
    ReportLog log(c_.log);
    const auto decoded = mbus::decodeTelegram(asReply(t, data),
                                              {.fullRead = true,
                                               .decimalSeparator = std::string(1, locale.decimalSeparator()),
                                               .timeText = locale.longTime(now),
                                               .dateText = locale.shortDate(now)},
                                              log);
    // Without a report window the decoder's log lines are the only output.
    if (ops::ReportSink* report = c_.replies.reportWindow()) {
        report->addRows(decoded.reportRows.rows());
        report->addLines(decoded.reportLines.rows());
        report->showReport();
    }
}

}  // namespace rvnq
