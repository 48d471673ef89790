/*
 * Reads meters whose addresses are already in the table: a request goes out and a later timer tick
 * collects the answer. One marked row is left to PrimaryScan's respond timer, several are stepped
 * through by onBatchTick, and onReadAllTick walks the whole table. Both ticks here work from
 * batchRow and retryCount in the operation state, so a start sets these before its timer runs. A
 * start checks the gate, then opens the link, and only then takes the gate.
 */
#include "operations/meter_reader.h"

#include <exception>

#include "operations/timer_set_batch.h"

namespace ops {

MeterReader::MeterReader(BusContext& context, PrimaryScan& scan) : c_(context), scan_(scan) {}

std::string MeterReader::addressCell(int row) const {
    return c_.table.cell(kColAddress, row);
}

namespace {

// The controls Read all greys out beside the gate's starters, and gives back at its end.
constexpr Control kHeldByReadAll[] = {Control::GroupSearch, Control::GroupAdvanced, Control::CommandSend,
                                      Control::ReadOnce, Control::AutoAddress};

}  // namespace

// Leaves retryCount alone, so a repeated request still counts towards the limit. A blank cell
// returns before the buffers are touched.
void MeterReader::requestRow(int row) {
    const std::string cell = addressCell(row);
    if (cell.empty()) return;
    c_.link.purgeSerial();
    c_.link.clearArrived();
    if (const int a = addressNumber(cell); a >= 0) c_.link.sendRequest(a);
}

void MeterReader::readSelected() {
    auto& w = c_.window;
    auto& st = c_.state;
    if (c_.gate.busy()) return;
    const int marked = c_.table.countSelectedRows();
    if (!c_.link.openLink()) {
        st.fullReadMode = false;
        return;
    }
    if (marked == 0) {
        c_.log.append("Nothing selected from the table...");
        st.fullReadMode = false;
        c_.link.closeLink();  // nothing started: the port is not kept
        return;
    }
    // The single read goes to the meter in hand, not to the address cell of the marked row, so it
    // needs currentAddress unless broadcast is on.
    if (marked == 1) {
        const BusSettings s = c_.settings();
        if (!s.broadcast && st.currentAddress == kNoAddress) {
            st.fullReadMode = false;
            c_.link.closeLink();
            return;
        }
        scan_.beginSingleRead();
        const int target = scan_.singleTarget();
        if (target >= 0) {
            c_.link.purgeSerial(true);
            // With SND_NKE in use only the reset goes out here; PrimaryScan::onReplyTick sends the
            // data request once 0xE5 has come back.
            if (s.useNke)
                scan_.sendNke(target);
            else
                c_.link.sendRequest(target);
        }
        // While this flag is set, the respond tick would take the answer as a scan step, append a
        // row and ask the next address.
        st.scanRunning = false;
        c_.gate.begin(Activity::SingleRead);
        w.setTimer(Timer::Respond, true);
        return;
    }
    const auto first = c_.table.nextSelectedRow(0);
    if (!first) {
        st.fullReadMode = false;
        c_.link.closeLink();
        return;
    }
    c_.gate.begin(Activity::Batch);
    w.setEnabled(Control::GroupSearch, false);
    st.batchRow = *first;
    st.retryCount = 0;
    if (const int a = addressNumber(addressCell(*first)); a >= 0) {
        c_.link.purgeSerial(true);
        c_.link.sendRequest(a);
    }
    st.batchMode = BatchMode::Read;
    w.setTimer(Timer::Set, true);
    showBatchProgress(w, marked);
}

void MeterReader::onBatchTick() {
    auto& st = c_.state;
    const BatchReply reply = takeBatchReply(c_);
    if (reply == BatchReply::NotYet) return;
    if (reply == BatchReply::Repeat) {
        requestRow(st.batchRow);
        return;
    }
    const auto row = nextBatchRow(c_);
    if (!row) {
        finishTimerSetBatch(c_);
        return;
    }
    // A marked row without an address sends nothing but still counts in the progress bar.
    if (!addressCell(*row).empty()) {
        st.retryCount = 0;
        c_.link.clearArrived();
        c_.link.purgeSerial(true);
        if (const int a = addressNumber(addressCell(*row)); a >= 0) c_.link.sendRequest(a);
    }
    advanceProgress(c_.window);
}

void MeterReader::readAll() {
    auto& w = c_.window;
    auto& st = c_.state;
    if (c_.gate.busy()) return;
    const int rows = c_.table.rowCount();
    // The row count includes the headings, so two rows mean one data row; if that one is blank
    // there is nothing to read.
    if (rows <= 2 && addressCell(1).empty()) return;
    if (!c_.link.openLink()) return;
    st.batchRow = 1;
    st.retryCount = 0;
    c_.gate.begin(Activity::ReadAll);
    for (Control held : kHeldByReadAll) w.setEnabled(held, false);
    if (const int a = addressNumber(addressCell(1)); a >= 0) {
        c_.link.purgeSerial(true);
        c_.link.sendRequest(a);
    }
    w.setTimer(Timer::ReadAll, true);
    try {
        // Ten grid rows give the range 1 to 9; a single data row gives 1 to 2, so the range keeps
        // some width. The timer already runs, so an exception here does not stop the reading.
        w.setProgressRange(1, rows > 2 ? rows - 1 : 2);
        w.setProgress(1);
        w.showProgress(true);
    } catch (const std::exception& e) {
        c_.log.append(std::string("Exception on progressbar ") + e.what());
    }
}

void MeterReader::onReadAllTick() {
    auto& w = c_.window;
    auto& st = c_.state;
    const auto received = c_.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection :) "});
    if (!received) return;
    // The decoder picks the table write from these two flags; with both off the answer rewrites
    // the rows that carry its address.
    st.scanRunning = false;
    st.matchById = false;
    bool next = false;
    // Fewer than two bytes count as no answer. With a retry setting of 1, the first miss raises
    // the count to 1 and asks again, the second raises it to 2 and moves on.
    if (received->size() < 2) {
        next = ++st.retryCount > c_.retry();
        if (!next) requestRow(st.batchRow);
    } else if (c_.decodeReply(*received)) {
        next = true;
    } else if (++st.retryCount > c_.retry()) {
        next = true;
    } else if (!addressCell(st.batchRow).empty()) {
        // A cell that holds no number cannot be asked, so the count is put past the limit and the
        // next tick without a valid reply leaves the row.
        if (addressNumber(addressCell(st.batchRow)) < 0) st.retryCount = c_.retry() + 1;
        requestRow(st.batchRow);
    }
    if (!next) return;
    ++st.batchRow;
    // With ten grid rows the last meter is in row 9, so reaching 10 ends the walk.
    if (st.batchRow >= c_.table.rowCount()) {
        for (Control held : kHeldByReadAll) w.setEnabled(held, true);
        endBatch(c_, Timer::ReadAll);
        return;
    }
    const std::string cell = addressCell(st.batchRow);
    if (!cell.empty()) {
        c_.link.purgeSerial();
        c_.link.clearArrived();
        if (const int a = addressNumber(cell); a >= 0) {
            c_.link.sendRequest(a);
            st.retryCount = 0;
        }
    } else {
        // Nothing is sent for a blank row; a count past the limit makes the next silent tick step
        // over it without retries.
        st.retryCount = c_.retry() + 1;
    }
    advanceProgress(w);
}

}  // namespace ops
