#include "operations/timer_set_batch.h"

namespace ops {

void showBatchProgress(forms::MainForm& f, int marked) {
    f.ProgressBar1.minimum = 1;
    f.ProgressBar1.maximum = marked + 1;
    f.ProgressBar1.setPosition(1);
    f.ProgressBar1.setVisible(true);
}

void advanceProgress(ui::ProgressBar& bar) {
    if (bar.position() < bar.maximum - 1) bar.setPosition(bar.position() + 1);
}

BatchReply takeBatchReply(BusContext& c) {
    auto& st = c.state;
    const auto received = c.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection :) "});
    if (!received) return BatchReply::NotYet;
    c.link.clearGatewayBuffer();
    st.scanRunning = false;
    st.matchById = false;
    // A reply shorter than two bytes (a configuration command's acknowledgement) counts as no
    // answer, so each row of a configuration batch is sent Retry + 1 times.
    const bool answered = received->size() >= 2 && c.decodeReply(*received);
    if (!answered && ++st.retryCount <= c.retry()) return BatchReply::Repeat;
    return BatchReply::Next;
}

std::optional<int> nextBatchRow(BusContext& c) {
    const auto row = c.table.nextSelectedRow(c.state.batchRow);
    if (!row || *row >= c.form.Grid_bmeters.rowCount()) return std::nullopt;
    c.state.batchRow = *row;
    return row;
}

void endBatch(BusContext& c, ui::Timer& timer) {
    auto& f = c.form;
    timer.setEnabled(false);
    f.ProgressBar1.setVisible(false);
    f.ProgressBar1.setPosition(0);
    f.Butt_readall.setCaption(c.italian() ? "Leggi tutti i dispositivi" : "Read all meters");
    c.finish();
}

void finishTimerSetBatch(BusContext& c) {
    auto& f = c.form;
    c.state.timerSetMode.clear();
    f.Group_search.setEnabled(true);
    f.Group_advanced.setEnabled(true);
    endBatch(c, f.Timer_set);
}

}  // namespace ops
