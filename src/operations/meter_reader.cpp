#include "operations/meter_reader.h"

#include <exception>

#include "operations/timer_set_batch.h"

namespace ops {

MeterReader::MeterReader(BusContext& context, PrimaryScan& scan) : c_(context), scan_(scan) {}

std::string MeterReader::addressCell(int row) const {
    const auto& g = c_.form.Grid_bmeters;
    if (row < 1 || row >= g.rowCount()) return {};
    return g.cell(kColAddress, row);
}

void MeterReader::requestRow(int row) {
    const std::string cell = addressCell(row);
    if (cell.empty()) return;
    c_.link.purgeSerial();
    c_.link.clearXportBuffer();
    c_.link.clearGatewayBuffer();
    if (const int a = addressNumber(cell); a >= 0) c_.link.sendRequest(a);
}

void MeterReader::Butt_readonceClick() {
    auto& f = c_.form;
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
    if (marked == 1) {
        if (!f.Check_broadcast.checked() && st.currentAddress == "256") {
            st.fullReadMode = false;
            c_.link.closeLink();
            return;
        }
        scan_.beginSingleRead();
        const int target = scan_.singleTarget();
        if (target >= 0) {
            c_.link.purgeSerial(true);
            if (f.Check_nke.checked())
                scan_.sendNke(target);
            else
                c_.link.sendRequest(target);
        }
        st.scanRunning = false;
        c_.gate.begin();
        f.Timer_respond.setEnabled(true);
        return;
    }
    const auto first = c_.table.nextSelectedRow(0);
    if (!first) {
        st.fullReadMode = false;
        c_.link.closeLink();
        return;
    }
    c_.gate.begin();
    f.Group_search.setEnabled(false);
    st.batchRow = *first;
    st.retryCount = 0;
    if (const int a = addressNumber(addressCell(*first)); a >= 0) {
        c_.link.purgeSerial(true);
        c_.link.sendRequest(a);
    }
    st.timerSetMode = kReadMode;
    f.Timer_set.setEnabled(true);
    showBatchProgress(f, marked);
}

void MeterReader::Timer_setReadTick() {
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
    if (!addressCell(*row).empty()) {
        st.retryCount = 0;
        c_.link.clearGatewayBuffer();
        c_.link.purgeSerial(true);
        if (const int a = addressNumber(addressCell(*row)); a >= 0) c_.link.sendRequest(a);
    }
    advanceProgress(c_.form.ProgressBar1);
}

void MeterReader::Butt_readallClick() {
    auto& f = c_.form;
    auto& st = c_.state;
    auto& g = f.Grid_bmeters;
    if (c_.gate.busy()) return;
    if (g.rowCount() <= 2 && addressCell(1).empty()) return;
    if (!c_.link.openLink()) return;
    st.batchRow = 1;
    st.retryCount = 0;
    c_.gate.begin();
    for (ui::Control* ctl :
         {static_cast<ui::Control*>(&f.Group_search), static_cast<ui::Control*>(&f.Group_advanced),
          static_cast<ui::Control*>(&f.Butt_command_send), static_cast<ui::Control*>(&f.Butt_readonce)})
        ctl->setEnabled(false);
    f.BitBtn22.setEnabled(false);
    if (const int a = addressNumber(addressCell(1)); a >= 0) {
        c_.link.purgeSerial(true);
        c_.link.sendRequest(a);
    }
    f.Timer_readall.setEnabled(true);
    try {
        f.ProgressBar1.minimum = 1;
        f.ProgressBar1.maximum = g.rowCount() > 2 ? g.rowCount() - 1 : 2;
        f.ProgressBar1.setPosition(1);
        f.ProgressBar1.setVisible(true);
    } catch (const std::exception& e) {
        c_.log.append(std::string("Exception on progressbar ") + e.what());
    }
}

void MeterReader::Timer_readallTimer() {
    auto& f = c_.form;
    auto& st = c_.state;
    const auto received = c_.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection :) "});
    if (!received) return;
    st.scanRunning = false;
    st.matchById = false;
    bool next = false;
    if (received->size() < 2) {
        next = ++st.retryCount > c_.retry();
        if (!next) requestRow(st.batchRow);
    } else if (c_.decodeReply(*received)) {
        next = true;
    } else if (++st.retryCount > c_.retry()) {
        next = true;
    } else if (!addressCell(st.batchRow).empty()) {
        if (addressNumber(addressCell(st.batchRow)) < 0) st.retryCount = c_.retry() + 1;
        requestRow(st.batchRow);
    }
    if (!next) return;
    ++st.batchRow;
    if (st.batchRow >= f.Grid_bmeters.rowCount()) {
        for (ui::Control* ctl :
             {static_cast<ui::Control*>(&f.Group_search), static_cast<ui::Control*>(&f.Group_advanced),
              static_cast<ui::Control*>(&f.Butt_command_send), static_cast<ui::Control*>(&f.Butt_readonce)})
            ctl->setEnabled(true);
        f.BitBtn22.setEnabled(true);
        endBatch(c_, f.Timer_readall);
        return;
    }
    const std::string cell = addressCell(st.batchRow);
    if (!cell.empty()) {
        c_.link.purgeSerial();
        c_.link.clearGatewayBuffer();
        c_.link.clearXportBuffer();
        if (const int a = addressNumber(cell); a >= 0) {
            c_.link.sendRequest(a);
            st.retryCount = 0;
        }
    } else {
        st.retryCount = c_.retry() + 1;
    }
    advanceProgress(f.ProgressBar1);
}

}  // namespace ops
