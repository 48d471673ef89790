/*
 * Records each starter's enabled state on begin and restores it on end, so a control already
 * disabled stays so.
 */
#include "operations/bus_gate.h"

#include <algorithm>

namespace ops {

void BusGate::addStarter(Switch& control) {
    if (std::find(starters_.begin(), starters_.end(), &control) == starters_.end())
        starters_.push_back(&control);
}

void BusGate::begin(Activity activity, const Switch* keep) {
    if (busy_) return;
    busy_ = true;
    activity_ = activity;
    saved_.clear();
    for (Switch* c : starters_) {
        if (c == keep) continue;
        saved_.push_back({c, c->enabled()});
        c->setEnabled(false);
    }
}

void BusGate::end() {
    if (!busy_) return;
    busy_ = false;
    activity_ = Activity::Idle;
    for (const auto& s : saved_) s.control->setEnabled(s.enabled);
    saved_.clear();
    // Called last, with busy_ and saved_ already reset, so a begin from inside the callback keeps
    // its own records.
    if (ended) ended();
}

}  // namespace ops
