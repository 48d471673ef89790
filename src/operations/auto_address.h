#pragma once
// Auto addressing ("Auto address", "Stop addr" while it runs): every row of the meter table in
// turn is selected by the ID in its ID cell and given the primary address of its Addr. cell,
// through the set-address command and the selection timer, which reads the meter back into its
// row. Timer_auto_address moves on to the next row.
#include <functional>
#include <string>
#include <vector>

#include "operations/bus_context.h"
#include "operations/device_config.h"

namespace ops {

class AutoAddress {
public:
    // The pause between two rows.
    static constexpr int kIntervalMs = 1000;

    AutoAddress(BusContext& context, BusHooks& hooks, DeviceConfig& config);

    void startOrStop();  // "Auto address", or "Stop addr" while it runs
    void onStepTick();   // Timer_auto_address: the next row
    bool running() const { return running_; }

    // Runs after the last row (not after Stop): the receiver's programming chain goes on here.
    std::function<void()> afterWalk;
    // Runs when the walk is stopped before its end ("Stop addr", or the link lost): the chain ends.
    std::function<void()> afterStop;

private:
    void start();
    void stop();
    void end();
    void prepareRow(int row);
    void sendRow(bool firstRow);

    BusContext& c_;
    BusHooks& hooks_;
    DeviceConfig& config_;
    bool running_ = false;
    int row_ = 0;           // autoAddressRow
    bool rowSent_ = false;  // the row's meter was asked for its new address
    bool rowAnswered_ = false;
    std::vector<std::string> silent_;  // IDs of the meters that were not read back
};

}  // namespace ops
