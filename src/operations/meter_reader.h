#pragma once
// Reading meters already in the table: "Read selected" (one meter on the respond timer, several
// marked ones on Timer_set in its read mode), "Read all meters" (Timer_readall) and "Full read".
#include "operations/bus_context.h"
#include "operations/primary_scan.h"

namespace ops {

class MeterReader {
public:
    static constexpr const char* kReadMode = "read";  // the read mode of Timer_set

    MeterReader(BusContext& context, PrimaryScan& scan);

    void Butt_readonceClick();
    void Butt_readallClick();
    void Timer_readallTimer();
    // Timer_set's tick in the read mode.
    void Timer_setReadTick();

private:
    // Purges the buffers and asks the row's meter again when its Addr. cell holds a number.
    void requestRow(int row);
    std::string addressCell(int row) const;

    BusContext& c_;
    PrimaryScan& scan_;
};

}  // namespace ops
