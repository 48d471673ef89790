/*
 * Sends configuration commands to meters: primary address, secondary ID, baud, medium, unit, pulse
 * width, counter value and type, and reset. A click handler checks the gate and its input, opens
 * the link, and then sends to one meter, mostly through sendSingle, or starts a batch over several
 * marked rows that Timer_setConfigTick carries on row by row. After a send the link stays open and
 * a form timer is left running for the reply; a command refused after opening normally closes the
 * link again. The batch keeps its mode, row and retry count in the shared state.
 */
#include "network/device_config.h"

#include <exception>
#include <optional>

#include "link/packet.h"
#include "mbus/config_commands.h"
#include "mbus/config_tables.h"
#include "network/timer_set_batch.h"

namespace network {

namespace {

constexpr int kBroadcast = 0xFE;
constexpr int kLastGoodAddress = 249;  // 250 and up are warned about but still sent
constexpr const char* kOneRowOnly = "Nothing selected from the table or too many selected...";

std::uint8_t byte(int a) {
    return static_cast<std::uint8_t>(a & 0xFF);
}

}  // namespace

DeviceConfig::DeviceConfig(BusContext& context, BusHooks& hooks, PrimaryScan& scan, SecondarySearch& search)
    : c_(context), hooks_(hooks), scan_(scan), search_(search) {}

// Row 0 and rows beyond the grid read as empty text, so a stale row number yields no address
// instead of an out-of-range read.
std::string DeviceConfig::cell(int col, int row) const {
    const auto& g = c_.form.Grid_bmeters;
    if (row < 1 || row >= g.rowCount()) return {};
    return g.cell(col, row);
}

// The way out for a command refused after openLink; an empty line closes without logging.
void DeviceConfig::closeWith(const std::string& line) {
    if (!line.empty()) c_.log.append(line);
    c_.link.closeLink();
}

// Returns 0 both when the link would not open and when no row is marked. In the second case the
// link is closed here, so a caller that gets 0 has nothing left to undo.
int DeviceConfig::openAndCount() {
    if (!c_.link.openLink()) return 0;
    const int marked = c_.table.countSelectedRows();
    if (marked == 0) closeWith("Nothing selected from the table...");
    return marked;
}

bool DeviceConfig::openForOne(const char* notOneLine) {
    if (!c_.link.openLink()) return false;
    // These commands' own lines name both "none" and "too many" marked rows.
    if (c_.table.countSelectedRows() != 1) {
        closeWith(notOneLine);
        return false;
    }
    return true;
}

// True means that one row is marked and the link is open for the caller to send. False covers a
// failed open, no marked row and a batch already started, so the caller must return without
// sending or closing.
bool DeviceConfig::openForOneOrBatch(const char* mode) {
    const int marked = openAndCount();
    if (marked == 0) return false;
    if (marked > 1) {
        startBatch(mode, marked);
        return false;
    }
    return true;
}

// Needs an open link. The target is settled first, then send runs inside the try, so a
// std::exception is logged, closes the link and leaves the gate as it was. Once the command is
// out, the gate is taken and Timer_respond is enabled with the link still open. The callable is
// used before this returns, so lambdas may capture the caller's locals by reference.
template <typename Send>
bool DeviceConfig::sendSingle(const char* exceptionLine, bool reread, Send&& send) {
    auto& st = c_.state;
    st.scanRunning = false;
    const int target = scan_.singleTarget();
    if (target < 0) {
        // Nothing would answer: the port is not kept for a command that was never sent.
        closeWith("No meter in hand: click the row of the meter first");
        return false;
    }
    try {
        send(target);
    } catch (const std::exception& e) {
        c_.log.append(exceptionLine + std::string(e.what()));
        c_.link.closeLink();
        return false;
    }
    c_.gate.begin();
    st.rereadPending = reread;
    scan_.beginSingleRead();
    c_.form.Timer_respond.setEnabled(true);
    return true;
}

// Sends the first marked row's command itself; the later rows follow from the timer tick.
// timerSetMode has to be set before that send, since sendBatchCommand picks the telegram by it. A
// first row without a usable address sends nothing, but Timer_set starts all the same.
void DeviceConfig::startBatch(const char* mode, int marked) {
    auto& f = c_.form;
    auto& st = c_.state;
    const auto first = c_.table.nextSelectedRow(0);
    if (!first) {
        c_.link.closeLink();
        return;
    }
    c_.gate.begin();
    st.batchRow = *first;
    st.retryCount = 0;
    st.scanRunning = false;
    f.Group_search.setEnabled(false);
    f.Group_advanced.setEnabled(false);
    st.timerSetMode = mode;
    if (const int a = addressNumber(cell(kColAddress, *first)); a >= 0) sendBatchCommand(a);
    f.Timer_set.setEnabled(true);
    showBatchProgress(f, marked);
}

// The ID travels in the telegram next to the medium: a single meter gets the current ID, a batch
// row or a broadcast gets FFFFFFFF.
void DeviceConfig::sendMedium(int a, const std::string& id) {
    const std::uint8_t medium = mbus::config::mediumCode(c_.form.Combo_medium.text());
    c_.link.sendWithStyle(
        mbus::config::mediumTelegram(byte(a), id, medium, c_.log),
        {.body = links::kBodyTelegram,
         .purgeFirst = true,
         .gatewayFailure = "Socket exception during changing medium - ",
         .serialFailure = "Can not write to COM port - setting medium to " + std::to_string(a),
         .serialFailureWithText = false});
}

// The medium goes out along with the unit, so the caller has to supply it: for a single meter it
// comes from the selected table row, for a batch from Combo_medium.
void DeviceConfig::sendUnit(int a, std::uint8_t medium) {
    const auto& f = c_.form;
    const std::uint8_t unit = mbus::config::unitCode(f.Combo_unit.text(), f.Combo_constant.text());
    c_.link.sendWithStyle(
        mbus::config::unitTelegram(byte(a), unit, medium),
        {.body = links::kBodyTelegram,
         .purgeFirst = true,
         .gatewayFailure = "Socket exception during changing type and value - ",
         .serialFailure = "Can not write to COM port - setting unit to " + std::to_string(a),
         .serialFailureWithText = false});
}

// Baud was fixed in batchBaud_ at the click, while pulse width, medium and unit are read from the
// form again at each send. A mode that matches none of the four sends nothing.
void DeviceConfig::sendBatchCommand(int a) {
    const auto& f = c_.form;
    const std::string& mode = c_.state.timerSetMode;
    if (mode == kBaudMode) {
        c_.link.sendTelegram(mbus::config::baudTelegram(byte(a), batchBaud_));
    } else if (mode == kPulseWidthMode) {
        c_.link.sendTelegram(mbus::config::pulseWidthTelegram(
            byte(a), mbus::config::pulseWidthCode(f.Combo_pulse_width.text())));
    } else if (mode == kMediumMode) {
        sendMedium(a, "FFFFFFFF");
    } else if (mode == kUnitMode) {
        sendUnit(a, mbus::config::mediumCode(f.Combo_medium.text()));
    }
}

// ---- Set primary address

void DeviceConfig::Butt_set_addressClick() {
    if (c_.gate.busy()) return;
    setAddress();
}

// Enters past the gate check: auto addressing already holds the gate, so the click handler would
// return at once.
void DeviceConfig::setAddressForAutoAddressing() {
    setAddress();
}

// Without broadcast this sends just a selection by ID. addressPending then tells
// Timer_secondaryTimer to send the address telegram to 0xFD once the meter acknowledges, with the
// new address read from the form again at that point. With broadcast the address telegram goes
// straight to 0xFE, and the reply is awaited as for a single read.
void DeviceConfig::setAddress() {
    auto& f = c_.form;
    auto& st = c_.state;
    const int newAddress = f.UD_new_address.position();
    if (newAddress > kLastGoodAddress) c_.log.append("Incorrect primary address, must be under 250...");
    if (!c_.link.openLink()) {
        if (st.autoAddressing && hooks_.autoAddressLinkLost) hooks_.autoAddressLinkLost();
        return;
    }
    st.scanRunning = false;
    if (!f.Check_broadcast.checked()) {
        if (!st.currentId.empty()) {
            c_.link.purgeSerial(true);
            st.addressPending = true;
            st.retryCount = 0;
            c_.gate.begin();  // auto addressing has it closed already; a second begin changes nothing
            search_.selectById(st.currentId);
            // With no ID to select, auto addressing goes on through its timer instead of stopping
            // here with a message.
            f.Timer_secondary.setEnabled(true);
        } else if (st.autoAddressing) {
            if (hooks_.startAutoAddressTimer)
                hooks_.startAutoAddressTimer();
            else
                f.Timer_auto_address.setEnabled(true);
        } else {
            closeWith("No meter in hand: click the row of the meter first");
        }
        return;
    }
    // A broadcast needs no ID, but it is still refused unless an address is in hand.
    if (st.currentAddress == forms::kNoAddress) {
        closeWith("No meter in hand: click the row of the meter first");
        return;
    }
    c_.gate.begin();
    search_.setAddressSelected(kBroadcast, newAddress);
    scan_.beginSingleRead();
    f.Timer_respond.setEnabled(true);
}

// ---- Set secondary ID

void DeviceConfig::Butt_set_idClick() {
    if (c_.gate.busy()) return;
    const std::string id = c_.form.Edit_new_id.text();
    // An ID of another length is dropped silently, before the link is opened; the characters
    // themselves are not checked here.
    if (id.size() != 8) return;
    if (!openForOne(kOneRowOnly)) return;
    sendSingle("Exception changing address - ", true,
               [&](int a) { c_.link.sendTelegram(mbus::config::secondaryIdTelegram(byte(a), id)); });
}

// ---- Set baud

void DeviceConfig::Butt_set_baudClick() {
    if (c_.gate.busy()) return;
    const std::string text = c_.form.Combo_set_baud.text();
    const auto code = mbus::config::baudCode(text);
    // 9600 has no code but passes this test, so it is refused with its own line after the link
    // opens. Other unknown texts stop here with the link untouched.
    if (!code && text != "9600") {
        c_.log.append("Wrong baud...");
        return;
    }
    if (!c_.link.openLink()) return;
    if (!code) {
        // 9600 is offered by some meters but these commands have no switch for it.
        closeWith("Incorrect baud selected, permitted are 300,2400,4800...");
        return;
    }
    const int marked = c_.table.countSelectedRows();
    if (marked == 0) {
        closeWith("Nothing selected from the table...");
        return;
    }
    // Has to be set before startBatch, which already sends the first row's telegram with it.
    batchBaud_ = *code;
    if (marked == 1) {
        sendSingle("Exception changing baud - ", false,
                   [&](int a) { c_.link.sendTelegram(mbus::config::baudTelegram(byte(a), *code)); });
        return;
    }
    startBatch(kBaudMode, marked);
}

// ---- Set medium

void DeviceConfig::Butt_set_mediumClick() {
    if (c_.gate.busy()) return;
    if (c_.form.Combo_medium.text().empty()) {
        c_.log.append("Incomplete data entered to program medium ...");
        return;
    }
    if (!openForOneOrBatch(kMediumMode)) return;
    sendSingle("Exception changing medium - ", true,
               [&](int a) { sendMedium(a, a == kBroadcast ? std::string("FFFFFFFF") : c_.state.currentId); });
}

// ---- Set unit and constant, and a relay's unit

void DeviceConfig::Butt_set_unitClick() {
    if (c_.gate.busy()) return;
    const auto& f = c_.form;
    if (!mbus::config::isKnownUnit(f.Combo_unit.text())) {
        c_.log.append("Incorrect unit. Allowable units are l,Wh,kJ,N/A...");
        return;
    }
    if (!openForOneOrBatch(kUnitMode)) return;
    // "Relay" changes only what a single meter is sent; several marked rows get the unit batch.
    if (f.Check_halvik.checked()) {
        sendRelayUnit();
        return;
    }
    sendSingle("Exception setting type - ", true,
               [&](int a) { sendUnit(a, mbus::config::mediumCode(cell(kColMedium, c_.state.selectedRow))); });
}

// Returns a string literal to log, or null when both fields are filled. BitBtn19Click asks before
// opening the link, and sendRelayUnit asks again because Butt_set_unitClick reaches it without
// this check.
const char* DeviceConfig::relayInputError() const {
    const auto& f = c_.form;
    if (f.Combo_unit.text().empty()) return "Enter unit - l,Wh,kJ,N/A...";
    if (f.Combo_constant.text().empty()) return "Enter constant - 0.001,0.01,0.1,1,etc...";
    return nullptr;
}

// Unlike Butt_set_unitClick, this does not count the marked rows; the target is the one sendSingle
// gets from the scan.
void DeviceConfig::BitBtn19Click() {
    if (c_.gate.busy()) return;
    if (const char* error = relayInputError()) {
        c_.log.append(error);
        return;
    }
    if (!c_.link.openLink()) return;
    sendRelayUnit();
}

// Expects an open link and closes it on each refusal. Outside broadcast the selected row must show
// the manufacturer REL; with broadcast that test is skipped.
void DeviceConfig::sendRelayUnit() {
    const auto& f = c_.form;
    if (const char* error = relayInputError()) {
        closeWith(error);
        return;
    }
    if (!f.Check_broadcast.checked() && cell(kColManufacturer, c_.state.selectedRow) != "REL") {
        closeWith("This m-bus device is NOT Relay! Skipping...");
        return;
    }
    sendSingle("Exception changing counter - ", true, [&](int a) {
        const std::uint8_t unit = mbus::config::unitCode(f.Combo_unit.text(), f.Combo_constant.text());
        c_.link.sendTelegram(
            mbus::config::relayTelegram(byte(a), unit, mbus::config::padToEight(f.Edit_liter_rel.text())));
    });
}

// ---- Set pulse width

void DeviceConfig::Butt_set_pulseClick() {
    if (c_.gate.busy()) return;
    const std::string width = c_.form.Combo_pulse_width.text();
    if (width.empty()) {
        c_.log.append("Wrong pulse width...");
        return;
    }
    // For one meter the width read above is used; a batch reads Combo_pulse_width again for each
    // row it sends to.
    if (!openForOneOrBatch(kPulseWidthMode)) return;
    sendSingle("Exception setting pulse width - ", false, [&](int a) {
        c_.link.sendTelegram(mbus::config::pulseWidthTelegram(byte(a), mbus::config::pulseWidthCode(width)));
    });
}

// ---- Set counter value and type

void DeviceConfig::Butt_setValueClick() {
    if (c_.gate.busy()) return;
    const std::string text = c_.form.Edit_valuePulses.text();
    if (text.empty()) {
        c_.log.append("Pulse value is not entered...");
        return;
    }
    // A counter value belongs to one input, so there is no batch path: several marked rows are
    // refused.
    if (!openForOne("Not or too much counters/inputs selected. Setting value is for one input at a time!"))
        return;
    sendSingle("Exception setting counter value - ", true, [&](int a) {
        c_.link.sendTelegram(mbus::config::counterValueTelegram(byte(a), mbus::config::counterValue(text)));
    });
}

// Does its own sending instead of using sendSingle: the target is the current address alone, and
// the reply is left to Timer_free_command with Check_hex switched on. A missing address or a
// failed send closes the link, and the gate is taken after a successful send.
void DeviceConfig::Butt_counterTypeClick() {
    if (c_.gate.busy()) return;
    auto& f = c_.form;
    const std::string text = f.Combo_counterType.text();
    if (text.empty()) {
        c_.log.append("Nothing selected to do...");
        return;
    }
    const auto type = mbus::config::counterTypeBytes(text);
    if (!type) {
        c_.log.append("Not a proper selection from Combo box...");
        return;
    }
    if (!openForOne("Not or too much counters/inputs selected. Select only FIRST input of a counter!"))
        return;
    // Never broadcast: the counter's inputs are told apart by their own addresses.
    const int a = addressNumber(c_.state.currentAddress);
    if (a < 0) {
        closeWith("No meter in hand: click the row of the meter first");
        return;
    }
    c_.state.scanRunning = false;
    try {
        c_.link.sendTelegram(mbus::config::counterTypeTelegram(byte(a), *type));
    } catch (const std::exception& e) {
        closeWith(std::string("Exception changing counter property - ") + e.what());
        return;
    }
    c_.gate.begin();
    f.Check_hex.setChecked(true);
    f.Timer_free_command.setEnabled(true);
}

// ---- Reset

void DeviceConfig::Butt_resetClick() {
    if (c_.gate.busy()) return;
    if (!openForOne(kOneRowOnly)) return;
    sendSingle("Exception during SND_NKE - ", false, [&](int a) { scan_.sendNke(a); });
}

// Relay mode locks the secondary ID field and its button; clearing the box frees them again.
void DeviceConfig::Check_halvikClick() {
    auto& f = c_.form;
    const bool relay = f.Check_halvik.checked();
    f.Edit_new_id.setEnabled(!relay);
    f.Butt_set_id.setEnabled(!relay);
}

// ---- the batch

void DeviceConfig::repeatBatchRow() {
    const std::string address = cell(kColAddress, c_.state.batchRow);
    if (address.empty()) return;
    c_.link.purgeSerial();
    c_.link.clearXportBuffer();
    c_.link.clearGatewayBuffer();
    if (const int a = addressNumber(address); a >= 0) sendBatchCommand(a);
}

// One step of the batch per tick: wait while the reply is not settled, repeat the row when asked
// to, otherwise go on to the next row or finish. A row with an empty address sends nothing but
// still moves the progress bar.
void DeviceConfig::Timer_setConfigTick() {
    auto& st = c_.state;
    const BatchReply reply = takeBatchReply(c_);
    if (reply == BatchReply::NotYet) return;
    if (reply == BatchReply::Repeat) {
        repeatBatchRow();
        return;
    }
    const auto row = nextBatchRow(c_);
    if (!row) {
        finishTimerSetBatch(c_);
        return;
    }
    auto& bar = c_.form.ProgressBar1;
    try {
        const std::string address = cell(kColAddress, *row);
        if (!address.empty()) {
            // Retries are counted per row, so the count restarts before the new row's first send.
            st.retryCount = 0;
            c_.link.clearGatewayBuffer();
            if (const int a = addressNumber(address); a >= 0) sendBatchCommand(a);
        }
    } catch (const std::exception&) {
        // A throwing send skips advanceProgress below, so the bar is moved here. The timer is left
        // as it is, and a later tick carries on with the batch.
        bar.setPosition(bar.position() + 1);
        return;
    }
    advanceProgress(bar);
}

}  // namespace network
