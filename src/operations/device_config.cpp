/*
 * Sends the telegrams that mbus::config builds, to one meter or to several marked rows in turn. A
 * command started by a click returns while the gate is busy, stores its boxes in in_, checks them
 * where it has a rule for them and only then opens the link. One marked row usually goes through
 * sendSingle, which sends and then starts the respond timer; several go through startBatch, which
 * sends to the first row and leaves the others to onBatchTick. Batch telegrams are built long
 * after the click, so they draw on in_, batchBaud_ and state.batchMode. A refusal after the link
 * is open has to close it again.
 */
#include "operations/device_config.h"

#include <exception>
#include <optional>

#include "link/packet.h"
#include "mbus/config_commands.h"
#include "mbus/config_tables.h"
#include "operations/timer_set_batch.h"

namespace ops {

namespace {

// 254, the M-Bus address that devices answer whatever their own address is. setMedium compares its
// target with it to choose the ID it sends.
constexpr int kBroadcast = 0xFE;
constexpr int kLastGoodAddress = 249;  // 250 and up are warned about but still sent
constexpr const char* kOneRowOnly = "Nothing selected from the table or too many selected...";

// Keeps the low eight bits: 254 becomes 0xFE, and 256 would wrap to 0.
std::uint8_t byte(int a) {
    return static_cast<std::uint8_t>(a & 0xFF);
}

}  // namespace

DeviceConfig::DeviceConfig(BusContext& context, BusHooks& hooks, PrimaryScan& scan, SecondarySearch& search)
    : c_(context), hooks_(hooks), scan_(scan), search_(search) {}

// An empty line closes the link without logging.
void DeviceConfig::closeWith(const std::string& line) {
    if (!line.empty()) c_.log.append(line);
    c_.link.closeLink();
}

// Zero also stands for a link that did not open, where nothing is logged here. A caller can only
// stop on it.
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

// False also follows a batch that was started, so it means that the caller has nothing left to
// send, not that something failed.
bool DeviceConfig::openForOneOrBatch(BatchMode mode) {
    const int marked = openAndCount();
    if (marked == 0) return false;
    if (marked > 1) {
        startBatch(mode, marked);
        return false;
    }
    return true;
}

// The lambda is called before this returns, so callers may capture their locals by reference.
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
    // Callers build their telegram inside the lambda, so an exception from a code or telegram
    // function is logged and closes the link just like one from the send itself.
    try {
        send(target);
    } catch (const std::exception& e) {
        c_.log.append(exceptionLine + std::string(e.what()));
        c_.link.closeLink();
        return false;
    }
    // The gate is taken only after the send has succeeded, so the failure paths above have no gate
    // or timer to undo.
    c_.gate.begin(Activity::SingleRead);
    // Set for the ID, medium, unit, relay and counter value commands, and cleared for baud, pulse
    // width and reset.
    st.rereadPending = reread;
    scan_.beginSingleRead();
    c_.window.setTimer(Timer::Respond, true);
    return true;
}

void DeviceConfig::startBatch(BatchMode mode, int marked) {
    auto& w = c_.window;
    auto& st = c_.state;
    // The search starts at row 0. Without a row nothing has begun yet, so only the link is given
    // back.
    const auto first = c_.table.nextSelectedRow(0);
    if (!first) {
        c_.link.closeLink();
        return;
    }
    c_.gate.begin(Activity::Batch);
    st.batchRow = *first;
    st.retryCount = 0;
    st.scanRunning = false;
    w.setEnabled(Control::GroupSearch, false);
    w.setEnabled(Control::GroupAdvanced, false);
    // sendBatchCommand switches on batchMode, so the mode has to be stored before the first send
    // below.
    st.batchMode = mode;
    // A row whose address gives a negative number is sent nothing, but the timer starts all the
    // same and onBatchTick carries on from there.
    if (const int a = addressNumber(c_.table.cell(kColAddress, *first)); a >= 0) sendBatchCommand(a);
    w.setTimer(Timer::Set, true);
    showBatchProgress(w, marked);
}

// A single meter gets the ID in hand. A batch and a broadcast pass eight F digits, which M-Bus
// selection treats as wildcards.
void DeviceConfig::sendMedium(int a, const std::string& id) {
    const std::uint8_t medium = mbus::config::mediumCode(in_.medium);
    c_.link.sendWithStyle(
        mbus::config::mediumTelegram(byte(a), id, medium, c_.log),
        {.body = links::kBodyTelegram,
         .purgeFirst = true,
         .gatewayFailure = "Socket exception during changing medium - ",
         .serialFailure = "Can not write to COM port - setting medium to " + std::to_string(a),
         .serialFailureWithText = false});
}

// The unit code comes from the unit and the constant together, both read from in_, while the
// medium is the caller's choice.
void DeviceConfig::sendUnit(int a, std::uint8_t medium) {
    const std::uint8_t unit = mbus::config::unitCode(in_.unit, in_.constant);
    c_.link.sendWithStyle(
        mbus::config::unitTelegram(byte(a), unit, medium),
        {.body = links::kBodyTelegram,
         .purgeFirst = true,
         .gatewayFailure = "Socket exception during changing type and value - ",
         .serialFailure = "Can not write to COM port - setting unit to " + std::to_string(a),
         .serialFailureWithText = false});
}

void DeviceConfig::sendBatchCommand(int a) {
    switch (c_.state.batchMode) {
        case BatchMode::Baud:
            // The baud code was worked out once in setBaud. The other modes derive their codes
            // from in_ again for each row.
            c_.link.sendTelegram(mbus::config::baudTelegram(byte(a), batchBaud_));
            break;
        case BatchMode::PulseWidth:
            c_.link.sendTelegram(mbus::config::pulseWidthTelegram(byte(a), mbus::config::pulseWidthCode(in_.pulseWidth)));
            break;
        case BatchMode::Medium:
            sendMedium(a, "FFFFFFFF");
            break;
        case BatchMode::Unit:
            sendUnit(a, mbus::config::mediumCode(in_.medium));
            break;
        // These modes send nothing from here. Listing them in place of a default lets a compiler
        // warn when a new mode is not handled.
        case BatchMode::None:
        case BatchMode::Read:
        case BatchMode::TovikAdd:
            break;
    }
}

// ---- Set primary address

void DeviceConfig::setPrimaryAddress(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    setAddress(in.newAddress);
}

// Goes past the busy check of setPrimaryAddress, which would refuse the step while the gate is
// held. The other boxes in in_ stay as the last click left them.
void DeviceConfig::setAddressForAutoAddressing(int newAddress) {
    in_.newAddress = newAddress;
    setAddress(newAddress);
}

// Without broadcast the meter is first selected by its ID and the new address waits in the state;
// with broadcast the address telegram goes out at once to 0xFE.
void DeviceConfig::setAddress(int newAddress) {
    auto& w = c_.window;
    auto& st = c_.state;
    // 249 passes without a word; 250 logs this line and the command still goes on.
    if (newAddress > kLastGoodAddress) c_.log.append("Incorrect primary address, must be under 250...");
    if (!c_.link.openLink()) {
        // A walk in progress is told that the link is lost, so that it does not wait for this
        // step.
        if (st.autoAddressing && hooks_.autoAddressLinkLost) hooks_.autoAddressLinkLost();
        return;
    }
    st.scanRunning = false;
    if (!c_.settings().broadcast) {
        if (!st.currentId.empty()) {
            c_.link.purgeSerial(true);
            // Nothing is sent to the new address yet. The selection goes by ID, so it does not
            // depend on the meter's present primary address, and the new one is kept here until
            // the selection is done.
            st.addressPending = true;
            st.newAddress = newAddress;
            st.retryCount = 0;
            // auto addressing has it closed already; a second begin changes nothing
            c_.gate.begin(Activity::Selection);
            search_.selectById(st.currentId);
            w.setTimer(Timer::Secondary, true);
        } else if (st.autoAddressing) {
            // Without an ID there is nothing to select, so the walk's own timer is started
            // instead, through the hook when one is set.
            if (hooks_.startAutoAddressTimer)
                hooks_.startAutoAddressTimer();
            else
                w.setTimer(Timer::AutoAddress, true);
        } else {
            closeWith("No meter in hand: click the row of the meter first");
        }
        return;
    }
    // The telegram itself goes to 0xFE, but a meter in hand is still required.
    if (st.currentAddress == kNoAddress) {
        closeWith("No meter in hand: click the row of the meter first");
        return;
    }
    c_.gate.begin(Activity::SingleRead);
    search_.setAddressSelected(kBroadcast, newAddress);
    scan_.beginSingleRead();
    w.setTimer(Timer::Respond, true);
}

// ---- Set secondary ID

void DeviceConfig::setSecondaryId(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    const std::string id = in.newId;
    // Only the length is tested, before the link is opened: "1234567" ends here.
    if (id.size() != 8) return;
    if (!openForOne(kOneRowOnly)) return;
    sendSingle("Exception changing address - ", true,
               [&](int a) { c_.link.sendTelegram(mbus::config::secondaryIdTelegram(byte(a), id)); });
}

// ---- Set baud

void DeviceConfig::setBaud(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    const std::string text = in.baud;
    const auto code = mbus::config::baudCode(text);
    // 9600 is let through although it has no code, so that it gets its own message below. Other
    // text without a code ends here, before the link is opened.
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
    // Has to be set before startBatch, which sends the first row's telegram at once.
    batchBaud_ = *code;
    if (marked == 1) {
        sendSingle("Exception changing baud - ", false,
                   [&](int a) { c_.link.sendTelegram(mbus::config::baudTelegram(byte(a), *code)); });
        return;
    }
    startBatch(BatchMode::Baud, marked);
}

// ---- Set medium

void DeviceConfig::setMedium(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    if (in.medium.empty()) {
        c_.log.append("Incomplete data entered to program medium ...");
        return;
    }
    if (!openForOneOrBatch(BatchMode::Medium)) return;
    sendSingle("Exception changing medium - ", true,
               [&](int a) { sendMedium(a, a == kBroadcast ? std::string("FFFFFFFF") : c_.state.currentId); });
}

// ---- Set unit and constant, and a relay's unit

void DeviceConfig::setUnit(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    // "Relay" runs the relay command in place of the unit command: its own boxes are checked first.
    if (in.relay) {
        if (const char* error = relayInputError()) {
            c_.log.append(error);
            return;
        }
    }
    if (!mbus::config::isKnownUnit(in.unit)) {
        c_.log.append("Incorrect unit. Allowable units are l,Wh,kJ,N/A...");
        return;
    }
    if (!openForOneOrBatch(BatchMode::Unit)) return;
    // "Relay" changes only what a single meter is sent; several marked rows get the unit batch.
    if (in.relay) {
        sendRelayUnit();
        return;
    }
    // The medium of a single meter is read from its table row; the medium box is used only by the
    // batch.
    sendSingle("Exception setting type - ", true,
               [&](int a) { sendUnit(a, mbus::config::mediumCode(c_.table.cell(kColMedium, c_.table.selectedRow()))); });
}

// Reads in_, so the click's boxes must be stored first. The unit is tested before the constant, so
// with both empty only the unit is asked for.
const char* DeviceConfig::relayInputError() const {
    if (in_.unit.empty()) return "Enter unit - l,Wh,kJ,N/A...";
    if (in_.constant.empty()) return "Enter constant - 0.001,0.01,0.1,1,etc...";
    return nullptr;
}

// The marked rows are not counted here: the command goes to the meter in hand, as sendSingle finds
// it.
void DeviceConfig::setRelayUnit(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    if (const char* error = relayInputError()) {
        c_.log.append(error);
        return;
    }
    if (!c_.link.openLink()) return;
    sendRelayUnit();
}

void DeviceConfig::sendRelayUnit() {
    // Both callers have made this check before opening the link; a refusal at this point has to
    // close it as well.
    if (const char* error = relayInputError()) {
        closeWith(error);
        return;
    }
    // A broadcast is not aimed at the selected row, so that row's manufacturer is tested only
    // without it.
    if (!c_.settings().broadcast && c_.table.cell(kColManufacturer, c_.table.selectedRow()) != "REL") {
        closeWith("This m-bus device is NOT Relay! Skipping...");
        return;
    }
    sendSingle("Exception changing counter - ", true, [&](int a) {
        const std::uint8_t unit = mbus::config::unitCode(in_.unit, in_.constant);
        c_.link.sendTelegram(mbus::config::relayTelegram(byte(a), unit, mbus::config::padToEight(in_.relayValue)));
    });
}

// ---- Set pulse width

void DeviceConfig::setPulseWidth(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    const std::string width = in.pulseWidth;
    if (width.empty()) {
        c_.log.append("Wrong pulse width...");
        return;
    }
    if (!openForOneOrBatch(BatchMode::PulseWidth)) return;
    sendSingle("Exception setting pulse width - ", false, [&](int a) {
        c_.link.sendTelegram(mbus::config::pulseWidthTelegram(byte(a), mbus::config::pulseWidthCode(width)));
    });
}

// ---- Set counter value and type

void DeviceConfig::setCounterValue(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    const std::string text = in.pulses;
    if (text.empty()) {
        c_.log.append("Pulse value is not entered...");
        return;
    }
    if (!openForOne("Not or too much counters/inputs selected. Setting value is for one input at a time!"))
        return;
    sendSingle("Exception setting counter value - ", true, [&](int a) {
        c_.link.sendTelegram(mbus::config::counterValueTelegram(byte(a), mbus::config::counterValue(text)));
    });
}

void DeviceConfig::setCounterType(const ConfigInputs& in) {
    if (c_.gate.busy()) return;
    in_ = in;
    const std::string text = in.counterType;
    if (text.empty()) {
        c_.log.append("Nothing selected to do...");
        return;
    }
    // The choice is turned into its bytes before the link is opened, so an unknown text has
    // nothing to close.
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
    // Sent here and not through sendSingle, whose target can be 0xFE, so the exception handling is
    // repeated.
    try {
        c_.link.sendTelegram(mbus::config::counterTypeTelegram(byte(a), *type));
    } catch (const std::exception& e) {
        closeWith(std::string("Exception changing counter property - ") + e.what());
        return;
    }
    // From here on it runs like a custom command: the free command timer picks up the answer for
    // the event log, and no single read is begun.
    c_.gate.begin(Activity::Command);
    c_.window.showHexCommand();
    c_.window.setTimer(Timer::FreeCommand, true);
}

// ---- Reset

void DeviceConfig::reset() {
    // There are no boxes to store, so in_ keeps the values of the last click. SND_NKE is the M-Bus
    // link reset.
    if (c_.gate.busy()) return;
    if (!openForOne(kOneRowOnly)) return;
    sendSingle("Exception during SND_NKE - ", false, [&](int a) { scan_.sendNke(a); });
}

void DeviceConfig::relayTicked(bool relay) {
    c_.window.setEnabled(Control::NewId, !relay);
    c_.window.setEnabled(Control::SetId, !relay);
}

// ---- the batch

void DeviceConfig::repeatBatchRow() {
    const std::string address = c_.table.cell(kColAddress, c_.state.batchRow);
    if (address.empty()) return;
    // Old bytes are dropped first, so that a late answer to the earlier try is not taken for the
    // answer to this one.
    c_.link.purgeSerial();
    c_.link.clearArrived();
    if (const int a = addressNumber(address); a >= 0) sendBatchCommand(a);
}

// With three marked rows, startBatch sends to the first, and each reply that is settled leads to
// the next row. After the third, nextBatchRow gives nothing and the batch is finished. A tick that
// finds no settled reply returns and leaves everything to the next one.
void DeviceConfig::onBatchTick() {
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
    auto& w = c_.window;
    try {
        const std::string address = c_.table.cell(kColAddress, *row);
        if (!address.empty()) {
            // The new row starts with a full set of retries and without bytes left from the row
            // before. A row with an empty address is sent nothing but still advances the progress.
            st.retryCount = 0;
            c_.link.clearArrived();
            if (const int a = addressNumber(address); a >= 0) sendBatchCommand(a);
        }
    } catch (const std::exception&) {
        // A row whose send throws still counts in the progress bar. The timer is not stopped here,
        // so one failing row does not end the batch.
        w.setProgress(w.progress() + 1);
        return;
    }
    advanceProgress(w);
}

}  // namespace ops
