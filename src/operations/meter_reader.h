#pragma once
// Reading meters already in the table: "Read selected" (one meter on the respond timer, several
// marked ones on Timer_set in its read mode), "Read all meters" (Timer_readall) and "Full read".
#include "operations/bus_context.h"
#include "operations/primary_scan.h"

namespace ops {

class MeterReader {
public:
    MeterReader(BusContext& context, PrimaryScan& scan);

    // "Read selected": the meter in hand, or every marked row as a batch.
    void readSelected();
    // "Read all meters": every row of the table on Timer_readall.
    void readAll();
    void onReadAllTick();
    // Timer_set's tick in the read mode.
    void onBatchTick();

private:
    // Purges the buffers and asks the row's meter again when its Addr. cell holds a number.
    void requestRow(int row);
    std::string addressCell(int row) const;

    BusContext& c_;
    PrimaryScan& scan_;
};

}  // namespace ops
