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
    c_.form.Timer_auto_address.setInterval(kIntervalMs);
    hooks_.startAutoAddressTimer = [this] { c_.form.Timer_auto_address.setEnabled(true); };
    hooks_.autoAddressAnswered = [this] { rowAnswered_ = true; };
    hooks_.autoAddressLinkLost = [this] {
        c_.log.append("Auto addressing stopped: the link could not be opened");
        stop();
    };
}

void AutoAddress::BitBtn22Click() {
    if (running_)
        stop();
    else
        start();
}

void AutoAddress::setControls(bool enabled) {
    auto& f = c_.form;
    if (!enabled) {
        saved_.clear();
        std::vector<ui::Control*> controls{&f.Butt_find_primary, &f.Butt_readall,  &f.Butt_readonce,
                                           &f.Butt_find_id,      &f.Butt_find_all, &f.Butt_command_send};
        for (ui::Control* child : f.Group_advanced.children())
            if (child != &f.BitBtn22) controls.push_back(child);
        for (ui::Control* ctl : controls) {
            saved_.push_back({ctl, ctl->enabled()});
            ctl->setEnabled(false);
        }
        return;
    }
    // Each control comes back as it was (a ticked "Relay" keeps the new ID disabled).
    for (const Saved& s : saved_) s.control->setEnabled(s.enabled);
    saved_.clear();
}

void AutoAddress::start() {
    auto& f = c_.form;
    if (c_.gate.busy()) return;
    if (f.Grid_bmeters.rowCount() <= 2) {
        c_.log.append("Nothing to auto address...");
        return;
    }
    if (!c_.link.openLink()) return;
    running_ = true;
    silent_.clear();
    c_.gate.begin(&f.BitBtn22);
    setControls(false);
    f.Check_broadcast.setChecked(false);
    row_ = 1;
    f.BitBtn22.setCaption("Stop addr");
    prepareRow(row_);
    sendRow(true);
}

void AutoAddress::prepareRow(int row) {
    bool canSelect = true;
    c_.form.Grid_bmeters.setRow(row);
    c_.table.Grid_bmetersSelectCell(kColId, row, canSelect);
    c_.table.selectMeterRow();
}

void AutoAddress::sendRow(bool firstRow) {
    auto& f = c_.form;
    auto& st = c_.state;
    rowSent_ = rowAnswered_ = false;
    const std::string address = f.Grid_bmeters.cell(kColAddress, row_);
    if (st.currentId.empty()) {
        f.Timer_auto_address.setEnabled(true);  // the trailing empty row costs one tick
        return;
    }
    const auto target = targetOf(address);
    if (!target) {
        c_.log.append("Row " + std::to_string(row_) + " skipped: meter " + st.currentId +
                      " has no primary address 0 to 250 in its Addr. cell (\"" + address + "\")");
        f.Timer_auto_address.setEnabled(true);
        return;
    }
    if (firstRow) c_.log.append("Setting primary address " + address + " to meter " + st.currentId);
    st.autoAddressing = true;
    f.UD_new_address.setPosition(*target);
    st.retryCount = 0;
    rowSent_ = true;
    config_.setAddressForAutoAddressing();
}

void AutoAddress::Timer_auto_addressTimer() {
    auto& f = c_.form;
    f.Timer_auto_address.setEnabled(false);
    if (!running_) return;
    if (rowSent_ && !rowAnswered_) silent_.push_back(c_.state.currentId);
    ++row_;
    if (row_ > f.Grid_bmeters.rowCount() - 1) {
        c_.state.autoAddressing = false;
        c_.log.append("Auto addressing has finished!");
        if (!silent_.empty()) {
            std::string line = "Not read back after auto addressing:";
            for (const auto& id : silent_) line += " " + id;
            c_.log.append(line);
        }
        end();
        if (afterWalk) afterWalk();
        return;
    }
    prepareRow(row_);
    sendRow(false);
}

void AutoAddress::stop() {
    auto& f = c_.form;
    f.Timer_secondary.setEnabled(false);
    f.Timer_auto_address.setEnabled(false);
    c_.state.autoAddressing = false;
    c_.state.addressPending = false;
    end();
}

void AutoAddress::end() {
    auto& f = c_.form;
    running_ = false;
    setControls(true);
    f.BitBtn22.setCaption("Auto address");
    // The walk is one bus operation: the link goes when it ends, as after every other one.
    c_.finish();
}

}  // namespace ops
