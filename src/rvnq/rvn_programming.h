#pragma once
// Programming the RVN-Q from the marked rows of the wireless table: on Timer_rvn, one command per
// tick, a pass over the marked rows for each ticked option (activate, unit, key, delete, in that
// order); and the key, bind and un-bind commands of the selected row.
#include <deque>
#include <optional>
#include <vector>

#include "operations/bus_context.h"
#include "rvnq/rvn_channel.h"
#include "rvnq/rvn_page.h"
#include "rvnq/wireless_rows.h"

namespace rvnq {

class RvnProgramming {
public:
    RvnProgramming(ops::BusContext& context, RvnChannel& channel, WirelessRows& table, RvnPage& page);

    // BitBtn29Click: starts a run, or stops the one running.
    void startOrStop();
    bool running() const { return c_.gate.activity() == ops::Activity::RvnProgramming; }
    // Timer_rvnTimer: one step of the run.
    void onTick();
    // BitBtn32Click, "Save in RVN": the key of the key group for the selected row.
    void sendKey();
    void bind();    // BitBtn30Click
    void unbind();  // BitBtn31Click

    int currentRow() const { return row_; }

private:
    void start();
    void stop();
    // Unticks the pass that ran; the run ends when none is left.
    void endRvnPass();
    std::optional<Pass> currentPass() const;
    void nextRow();
    // The key commands for a row in the key group's settings, or none after the one line that
    // refuses them.
    std::optional<std::vector<Step>> keySteps(int row);
    bool sendPassCommand(Pass pass, int row, int address);

    ops::BusContext& c_;
    RvnChannel& channel_;
    WirelessRows& table_;
    RvnPage& page_;
    int row_ = 1;
    int retries_ = 0;
    // Pass 1: an activation went out and its answer is awaited.
    bool activationSent_ = false;
    // Pass 3: the row's second key command, sent on the next tick so the two do not merge.
    std::deque<Step> pendingKeys_;
};

}  // namespace rvnq
