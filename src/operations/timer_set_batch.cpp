/*
 * Holds the steps shared by operations that walk the marked rows; advanceProgress also serves the
 * secondary search. A batch's position and retries live in the shared state: takeBatchReply judges
 * the current row, nextBatchRow moves on, and endBatch closes the operation.
 */
#include "operations/timer_set_batch.h"

namespace ops {

void showBatchProgress(WindowPort& window, int marked) {
    // Five marked rows give a range of 1 to 6, and advanceProgress stops at 5.
    window.setProgressRange(1, marked + 1);
    window.setProgress(1);
    window.showProgress(true);
}

void advanceProgress(WindowPort& window) {
    if (window.progress() < window.progressMaximum() - 1) window.setProgress(window.progress() + 1);
}

BatchReply takeBatchReply(BusContext& c) {
    auto& st = c.state;
    const auto received = c.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection :) "});
    if (!received) return BatchReply::NotYet;
    c.link.clearArrived();
    st.scanRunning = false;
    st.matchById = false;
    // A reply shorter than two bytes (a configuration command's acknowledgement) counts as no
    // answer, so each row of a configuration batch is sent Retry + 1 times.
    const bool answered = received->size() >= 2 && c.decodeReply(*received);
    // With a retry count of 2, the third failure gives Next. The counter isn't reset here, so the
    // caller must do that for each new row.
    if (!answered && ++st.retryCount <= c.retry()) return BatchReply::Repeat;
    return BatchReply::Next;
}

std::optional<int> nextBatchRow(BusContext& c) {
    const auto row = c.table.nextSelectedRow(c.state.batchRow);
    // When no row is left, batchRow keeps its last value.
    if (!row || *row >= c.table.rowCount()) return std::nullopt;
    c.state.batchRow = *row;
    return row;
}

void endBatch(BusContext& c, Timer timer) {
    auto& w = c.window;
    w.setTimer(timer, false);
    w.showProgress(false);
    w.setProgress(0);
    w.setCaption(Control::ReadAll, c.italian() ? "Leggi tutti i dispositivi" : "Read all meters");
    c.finish();
}

void finishTimerSetBatch(BusContext& c) {
    auto& w = c.window;
    // The mode and groups are restored first, because endBatch finishes the operation.
    c.state.batchMode = BatchMode::None;
    w.setEnabled(Control::GroupSearch, true);
    w.setEnabled(Control::GroupAdvanced, true);
    endBatch(c, Timer::Set);
}

}  // namespace ops
