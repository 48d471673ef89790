/*
 * Walks the meter table one row per timer tick, giving each row's meter its new primary address. A
 * row is taken in hand and then sent; sendRow either hands the row to the set-address command or
 * arms the step timer itself when there is nothing to send. The hooks report back a read meter,
 * restart the step timer or stop the walk on a lost link. Both ways out, the last row and a stop,
 * pass through end().
 */
#include "operations/auto_address.h"

#include <optional>

#include "common/text.h"

namespace ops {

namespace {

constexpr int kHighestAddress = 250;

// The primary address of an Addr. cell; none for an empty cell, a text or a number above 250,
// which must never reach a meter as 0 or 250.
std::optional<int> targetOf(const std::string& cell) {
    const auto n = common::parseInt(common::trim(cell));
    if (!n || *n < 0 || *n > kHighestAddress) return std::nullopt;
    return static_cast<int>(*n);
}

}  // namespace

AutoAddress::AutoAddress(BusContext& context, BusHooks& hooks, DeviceConfig& config)
    : c_(context), hooks_(hooks), config_(config) {
    hooks_.startAutoAddressTimer = [this] { c_.window.setTimer(Timer::AutoAddress, true); };
    hooks_.autoAddressAnswered = [this] { rowAnswered_ = true; };
    hooks_.autoAddressLinkLost = [this] {
        c_.log.append("Auto addressing stopped: the link could not be opened");
        stop();
    };
}

void AutoAddress::startOrStop() {
    if (running_)
        stop();
    else
        start();
}

void AutoAddress::start() {
    auto& w = c_.window;
    if (c_.gate.busy()) return;
    if (c_.table.rowCount() <= 2) {
        c_.log.append("Nothing to auto address...");
        return;
    }
    // Opened before any state changes, so a failure leaves the window and the gate as they were.
    if (!c_.link.openLink()) return;
    running_ = true;
    silent_.clear();
    // The gate records the starters' states before the hold greys more controls; end() undoes the
    // two in reverse order. The walk's own button stays enabled because it is also the stop
    // button.
    c_.gate.begin(Activity::AutoAddress, &w.control(Control::AutoAddress));
    w.holdForAutoAddress(true);
    w.clearBroadcast();
    row_ = 1;
    w.setCaption(Control::AutoAddress, "Stop addr");
    prepareRow(row_);
    sendRow(true);
}

void AutoAddress::prepareRow(int row) {
    c_.table.takeInHand(row);
}

void AutoAddress::sendRow(bool firstRow) {
    auto& w = c_.window;
    auto& st = c_.state;
    rowSent_ = rowAnswered_ = false;
    const std::string address = c_.table.cell(kColAddress, row_);
    if (st.currentId.empty()) {
        w.setTimer(Timer::AutoAddress, true);  // the trailing empty row costs one tick
        return;
    }
    const auto target = targetOf(address);
    if (!target) {
        c_.log.append("Row " + std::to_string(row_) + " skipped: meter " + st.currentId +
                      " has no primary address 0 to 250 in its Addr. cell (\"" + address + "\")");
        w.setTimer(Timer::AutoAddress, true);
        return;
    }
    if (firstRow) c_.log.append("Setting primary address " + address + " to meter " + st.currentId);
    st.autoAddressing = true;
    w.showNewAddress(*target);
    st.retryCount = 0;
    rowSent_ = true;
    config_.setAddressForAutoAddressing(*target);
}

void AutoAddress::onStepTick() {
    c_.window.setTimer(Timer::AutoAddress, false);
    // A tick that arrives after a stop must not move the walk on.
    if (!running_) return;
    // Judged before prepareRow takes the next row in hand, while currentId still names the meter
    // just asked. Skipped rows have rowSent_ false and are not listed.
    if (rowSent_ && !rowAnswered_) silent_.push_back(c_.state.currentId);
    ++row_;
    // With rowCount 3 the walk visits rows 1 and 2, and the tick that makes row_ 3 ends it.
    if (row_ > c_.table.rowCount() - 1) {
        c_.state.autoAddressing = false;
        c_.log.append("Auto addressing has finished!");
        if (!silent_.empty()) {
            std::string line = "Not read back after auto addressing:";
            for (const auto& id : silent_) line += " " + id;
            c_.log.append(line);
        }
        // The link and the gate are released first, so afterWalk can start another operation.
        end();
        if (afterWalk) afterWalk();
        return;
    }
    prepareRow(row_);
    sendRow(false);
}

void AutoAddress::stop() {
    c_.window.setTimer(Timer::Secondary, false);
    c_.window.setTimer(Timer::AutoAddress, false);
    c_.state.autoAddressing = false;
    c_.state.addressPending = false;
    end();
    if (afterStop) afterStop();
}

void AutoAddress::end() {
    running_ = false;
    c_.window.holdForAutoAddress(false);
    c_.window.setCaption(Control::AutoAddress, "Auto address");
    // The walk is one bus operation: the link goes when it ends, as after every other one.
    c_.finish();
}

}  // namespace ops
