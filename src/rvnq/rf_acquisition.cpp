#include "rvnq/rf_acquisition.h"

#include "rvnq/commands.h"

namespace rvnq {

RfAcquisition::RfAcquisition(ops::BusContext& context, WirelessRows& table, RvnPage& page)
    : c_(context), table_(table), page_(page) {}

void RfAcquisition::startOrStop() {
    if (running())
        stop();
    else
        start();
}

void RfAcquisition::holdPage(bool hold) {
    // The gate greys out every starter; the two groups go with them, so no other command
    // reaches the receiver while it relays.
    c_.window.setEnabled(ops::Control::RvnKeyGroup, !hold);
    c_.window.setEnabled(ops::Control::RvnProgrammingGroup, !hold);
}

void RfAcquisition::start() {
    if (c_.gate.busy()) return;
    if (!c_.link.openLink()) return;
    // The relaying is asked for over the link in use, like every command of the receiver.
    if (!c_.link.sendText(relayCommand(true).bytes())) {
        c_.link.closeLink();
        return;
    }
    framer_.reset();
    fullReported_ = false;
    c_.window.setCaption(ops::Control::RvnAcquire, "Stop acquire");
    c_.gate.begin(ops::Activity::RvnAcquisition, &c_.window.control(ops::Control::RvnAcquire));
    holdPage(true);
    c_.window.setTimer(ops::Timer::Acquire, true);
}

void RfAcquisition::stop() {
    c_.window.setCaption(ops::Control::RvnAcquire, "Acquire RF meters");
    c_.window.setTimer(ops::Timer::Acquire, false);
    if (c_.link.linkUp()) {
        // Said twice: the first may drown in the telegrams still being relayed.
        c_.link.sendText(relayCommand(false).bytes());
        c_.platform.scheduler().sleep(kStopPauseMs);
        c_.link.sendText(relayCommand(false).bytes());
    }
    c_.link.clearArrived();
    framer_.reset();
    holdPage(false);
    c_.finish();
}

void RfAcquisition::onTick() {
    if (!running()) return;
    const common::Bytes arrived = c_.link.takeArrived();
    if (arrived.empty()) return;
    // The answers to "set rtra=" hold no start byte; the framer drops them with any other text.
    for (const auto& frame : framer_.feed(arrived)) decodeRadioTelegram(frame);
}

void RfAcquisition::decodeRadioTelegram(const common::Bytes& frame) {
    if (!longEnough(frame)) return;
    const std::string id = radioId(frame);
    if (page_.excludeIdentical())
        for (int r = 1; r < table_.rowCount(); ++r)
            if (table_.cell(kWId, r) == id) return;
    int row = 1;
    if (table_.dataRows() > 1 || !table_.cell(kWId, 1).empty()) {
        if (!table_.addRow()) {
            if (!fullReported_)
                c_.log.append("The wireless table is full (" + std::to_string(kMaxWirelessRows) +
                              " meters): telegrams of further meters are not added");
            fullReported_ = true;
            return;
        }
        row = table_.rowCount() - 1;
    }
    const auto now = c_.platform.clock().now();
    const auto& locale = c_.platform.locale();
    const WirelessRow cells = rvnq::decodeRadioTelegram(frame, locale.longTime(now) + ", " + locale.shortDate(now));
    for (int col = 0; col < kWirelessColumns; ++col)
        if (col != kWAddress) table_.setCell(col, row, cells[static_cast<std::size_t>(col)]);
    c_.log.append(common::hexLine(frame));
}

void RfAcquisition::fillFromMeterTable() {
    table_.clear();
    int row = 0;
    for (int r = 1; r < c_.table.rowCount(); ++r) {
        const std::string id = c_.table.cell(ops::kColId, r), address = c_.table.cell(ops::kColAddress, r);
        const std::string maker = c_.table.cell(ops::kColManufacturer, r), medium = c_.table.cell(ops::kColMedium, r);
        // The meter table's empty rows (its last one) hold no meter.
        if (id.empty() && address.empty() && maker.empty() && medium.empty()) continue;
        if (row > 0 && !table_.addRow()) break;
        ++row;
        table_.setCell(kWId, row, id);
        table_.setCell(kWAddress, row, address);
        table_.setCell(kWManufacturer, row, maker);
        table_.setCell(kWMedium, row, medium);
    }
}

}  // namespace rvnq
