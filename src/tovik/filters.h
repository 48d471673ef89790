#pragma once
// The Tovik receiver's flags and its three filter tables: setting one flag (answered on
// Timer_readTovik), writing one entry of a table (answered on the respond timer, which then reads
// the table back through its follow-up hooks) and reading a whole table (Timer_filterRVN) into
// Grid_filters.
#include "operations/bus_context.h"
#include "operations/primary_scan.h"
#include "tovik/commands.h"
#include "tovik/session.h"

namespace tovik {

class Filters {
public:
    // Fills the respond timer's follow-up hooks with the read-backs of the three tables.
    Filters(Session& session, ops::BusHooks& hooks, ops::PrimaryScan& scan);

    void setFlag(const Inputs& in);                 // BitBtn44
    void write(FilterKind kind, const Inputs& in);  // BitBtn47, BitBtn45, BitBtn46
    void read(FilterKind kind, const Inputs& in);   // BitBtn49, BitBtn50, BitBtn48
    void onTableTick();                             // Timer_filterRVN

private:
    void sendRead();

    Session& s_;
    ops::PrimaryScan& scan_;
    FilterKind reading_ = FilterKind::Id;
    Inputs written_;  // the inputs of the last write, for its read-back
};

}  // namespace tovik
