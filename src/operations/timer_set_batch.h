#pragma once
// The steps that Timer_set's batches over the marked rows share (Read selected and the
// configuration commands): the progress bar, one reply of a row with its retries, the next
// marked row and the end of the batch.
#include <optional>

#include "operations/bus_context.h"

namespace ops {

// The progress bar of a batch over `marked` rows.
void showBatchProgress(WindowPort& window, int marked);
// One step forward, never onto the bar's last position.
void advanceProgress(WindowPort& window);

enum class BatchReply { NotYet, Repeat, Next };
// Takes what arrived for the batch row and decodes it. Repeat when it was no answer (shorter than
// two bytes or not decodable) and the row has retries left; Next once it answered or ran out.
BatchReply takeBatchReply(BusContext& c);

// Moves `batchRow` to the next marked row; nullopt when none is left.
std::optional<int> nextBatchRow(BusContext& c);

// Stops a batch's timer, hides the progress bar, restores the read-all caption and ends the
// operation.
void endBatch(BusContext& c, Timer timer);
// endBatch on Timer_set, whose mode is cleared and whose batches had the groups disabled.
void finishTimerSetBatch(BusContext& c);

}  // namespace ops
