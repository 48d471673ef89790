#pragma once
// One bus operation at a time: while an operation runs, every control that could start another
// one is disabled, and each comes back in the state it had when the operation began. What runs
// now is kept beside the gate.
#include <functional>
#include <vector>

#include "operations/operation_state.h"

namespace ops {

// A control the gate greys out (a button or a menu item), as the operations see it.
class Switch {
public:
    virtual ~Switch() = default;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool on) = 0;
};

class BusGate {
public:
    // A control that starts a bus operation; the later operation areas add theirs.
    void addStarter(Switch& control);

    bool busy() const { return busy_ || (alsoBusy && alsoBusy()); }
    // Another wait that an operation must not cut into (a link's connect wait).
    std::function<bool()> alsoBusy;
    // Disables every starter except `keep` (the control that stops the running operation) and
    // records what runs. A second begin while busy changes nothing.
    void begin(Activity activity, const Switch* keep = nullptr);
    // Gives every starter back the state it had at begin; nothing runs any more.
    void end();
    // Runs after each end of an operation, once its starters are back.
    std::function<void()> ended;
    Activity activity() const { return activity_; }

private:
    struct Saved {
        Switch* control;
        bool enabled;
    };
    std::vector<Switch*> starters_;
    std::vector<Saved> saved_;
    bool busy_ = false;
    Activity activity_ = Activity::Idle;
};

}  // namespace ops
