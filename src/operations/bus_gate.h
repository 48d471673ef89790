#pragma once
// One bus operation at a time: while an operation runs, every control that could start another
// one is disabled, and each comes back in the state it had when the operation began.
#include <functional>
#include <vector>

#include "ui/control.h"

namespace ops {

class BusGate {
public:
    // A control that starts a bus operation; the later operation areas add theirs.
    void addStarter(ui::Control& control);

    bool busy() const { return busy_ || (alsoBusy && alsoBusy()); }
    // Another wait that an operation must not cut into (a link's connect wait).
    std::function<bool()> alsoBusy;
    // Disables every starter except `keep` (the control that stops the running operation).
    // A second begin while busy changes nothing.
    void begin(const ui::Control* keep = nullptr);
    // Gives every starter back the state it had at begin.
    void end();

private:
    struct Saved {
        ui::Control* control;
        bool enabled;
    };
    std::vector<ui::Control*> starters_;
    std::vector<Saved> saved_;
    bool busy_ = false;
};

}  // namespace ops
