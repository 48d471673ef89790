/*
 * Programs the receiver from the table's marked rows, driven by a timer that sends at most one
 * command a tick. start checks the page, opens the link and takes the gate; onTick then reads the
 * last answer and sends the next command. The page's tick boxes hold the passes still to do:
 * endRvnPass unticks the finished one and the next ticked box becomes current, until none is left
 * and stop releases everything. The single-click operations work on the selected row instead and
 * go through the channel, which takes the gate itself.
 */
#include "rvnq/rvn_programming.h"

#include "common/text.h"
#include "operations/custom_command.h"

namespace rvnq {

namespace {

constexpr const char* kNoRow = "No row selected from the table...";
constexpr const char* kNoAddress = "Not correct Primary address...";
constexpr const char* kBindAddress = "Max primary address for de-binding is 64...";
constexpr const char* kNeitherWay = "Tick \"Address\" or \"Use ID\" to send the AES-128 key, nothing sent";

// The order here is the order of the run, as currentPass and endRvnPass both take the first ticked
// entry.
constexpr Pass kPasses[] = {Pass::Activate, Pass::SaveUnit, Pass::SaveKey, Pass::Delete};

// A whole number within [low, high], or none.
std::optional<int> addressIn(const std::string& text, long long low, long long high) {
    // The range is tested before the narrowing to int, so a huge number is refused and not
    // wrapped.
    const auto n = common::parseInt(text);
    if (!n || *n < low || *n > high) return std::nullopt;
    return static_cast<int>(*n);
}

}  // namespace

RvnProgramming::RvnProgramming(ops::BusContext& context, RvnChannel& channel, WirelessRows& table, RvnPage& page)
    : c_(context), channel_(channel), table_(table), page_(page) {}

// Read from the page at each call, so a box changed during the run changes the pass.
std::optional<Pass> RvnProgramming::currentPass() const {
    for (Pass p : kPasses)
        if (page_.ticked(p)) return p;
    return std::nullopt;
}

void RvnProgramming::startOrStop() {
    if (running())
        stop();
    else
        start();
}

void RvnProgramming::start() {
    if (c_.gate.busy()) return;
    // A single data row without an address counts as an empty table.
    if (table_.dataRows() < 1 || (table_.dataRows() == 1 && table_.cell(kWAddress, 1).empty())) return;
    const auto first = currentPass();
    if (!first) return;
    const KeyInputs keys = page_.keyInputs();
    if (page_.ticked(Pass::SaveKey) && !keys.byAddress && !keys.byId) {
        // The key pass would send nothing for every row.
        c_.log.append(kNeitherWay);
        return;
    }
    // Every refusal comes before the link is opened, so none has to release it.
    if (!c_.link.openLink()) return;

    row_ = 1;
    retries_ = 0;
    activationSent_ = false;
    pendingKeys_.clear();
    int passes = 0;
    for (Pass p : kPasses) passes += page_.ticked(p) ? 1 : 0;
    // Two passes over 5 rows give 10 steps. Unmarked rows are counted too although they take no
    // tick.
    c_.window.setProgressRange(0, passes * table_.dataRows());
    c_.window.setProgress(0);
    c_.window.showProgress(true);

    c_.window.setCaption(ops::Control::RvnProgram, "Stop programming");
    c_.gate.begin(ops::Activity::RvnProgramming, &c_.window.control(ops::Control::RvnProgram));
    c_.window.setEnabled(ops::Control::RvnKeyGroup, false);
    c_.window.setTimer(ops::Timer::Rvn, true);
}

// The boxes of unfinished passes stay ticked, so the next start repeats the interrupted pass from
// row 1.
void RvnProgramming::stop() {
    c_.window.setTimer(ops::Timer::Rvn, false);
    c_.link.clearArrived();
    row_ = 1;
    pendingKeys_.clear();
    activationSent_ = false;
    c_.window.setCaption(ops::Control::RvnProgram, "Program RVN-Q");
    c_.window.setEnabled(ops::Control::RvnKeyGroup, true);
    c_.window.showProgress(false);
    c_.window.setProgress(0);
    c_.finish();
}

void RvnProgramming::endRvnPass() {
    for (Pass p : kPasses) {
        if (!page_.ticked(p)) continue;
        page_.untick(p);
        break;
    }
    // What the finished pass left unread must not be taken for an answer in the next one.
    c_.link.purgeSerial(true);
    c_.link.clearArrived();
    row_ = 1;
    retries_ = 0;
    activationSent_ = false;
    if (!currentPass()) stop();
}

// Can end the pass or even the whole run, so a caller that goes on afterwards must check both
// again. Row 0 is the heading, so the last data row is rowCount() - 1.
void RvnProgramming::nextRow() {
    ++row_;
    retries_ = 0;
    activationSent_ = false;
    if (row_ >= table_.rowCount()) endRvnPass();
}

void RvnProgramming::onTick() {
    if (!running()) return;
    const auto pass = currentPass();
    if (!pass) {
        stop();
        return;
    }
    const auto received =
        c_.link.takeReceived({.overloadLine = "Timer overload", .noLinkLine = "No open connection point!"});
    // An empty answer is different from none: it goes on below and counts as a failed activation
    // attempt.
    if (!received) return;  // a gateway's packet is still awaited
    const std::string text = ops::printableAnswer(*received);
    if (!received->empty()) c_.log.append(text);

    // Only the activation pass judges its answer; the other passes just log it. With retry() at 2
    // an unanswered activation is sent three times, the first and two repeats, before the row is
    // given up.
    if (*pass == Pass::Activate && activationSent_) {
        // Only an activation that went out counts an attempt.
        if (text.find("Done!") != std::string::npos || text.find("already") != std::string::npos) {
            nextRow();
        } else if (++retries_ > c_.retry()) {
            nextRow();
        } else {
            activationSent_ = false;  // sent again below
        }
        // nextRow may have ended the pass or the run. Going on would send the old pass's command
        // to row 1.
        if (!running() || currentPass() != pass) return;
    }

    // Ticks are counted, not rows, so repeats and second key commands advance the bar too. Holding
    // it one short of the maximum keeps it from looking finished while the run goes on.
    if (c_.window.progress() < c_.window.progressMaximum() - 1) c_.window.setProgress(c_.window.progress() + 1);

    // The row's second key command goes alone on its own tick.
    if (!pendingKeys_.empty()) {
        Step step = std::move(pendingKeys_.front());
        pendingKeys_.pop_front();
        channel_.sendQuiet(step.command, step.logLine);
        // The row is left only after its last key command.
        if (pendingKeys_.empty()) nextRow();
        return;
    }

    while (row_ < table_.rowCount() && !table_.marked(row_)) ++row_;
    // Reached when the remaining rows are all unmarked, which nextRow does not look at.
    if (row_ >= table_.rowCount()) {
        endRvnPass();
        return;
    }

    const std::string addressText = table_.cell(kWAddress, row_);
    // This range holds for every pass, so a key pass never reaches keySteps with address 0, which
    // that method alone would accept.
    const auto address = addressIn(addressText, 1, kMaxEntryAddress);
    const std::string line = "Error in Primary device address at row " + std::to_string(row_);
    if (addressText.empty() || !address) {
        c_.log.append(addressText.empty() ? line : line + ", skipping");
        nextRow();
        return;
    }
    if (sendPassCommand(*pass, row_, *address) && *pass == Pass::Activate) return;  // the answer moves it on
    // The row is finished when no activation awaits its answer and no key command is left, and
    // also when the command was refused. Without this a bad row would be tried for ever.
    if (pendingKeys_.empty()) nextRow();
}

// Sends at most one command and tells whether it did. It uses sendQuiet because the run itself
// holds the gate, on which send would refuse.
bool RvnProgramming::sendPassCommand(Pass pass, int row, int address) {
    const std::string a = std::to_string(address);
    switch (pass) {
        case Pass::Activate: {
            const int column = page_.auxId() ? kWAuxId : kWId;
            const std::string id = normaliseRvnId(table_.cell(column, row));
            // The normalised ID goes back into the table even when the check below rejects it.
            table_.setCell(column, row, id);
            if (!isMeterId(id)) {
                // Cut or padded, a wrong ID would activate another meter.
                c_.log.append("Error in device ID on row " + std::to_string(row));
                return false;
            }
            channel_.sendQuiet(entryCommand(address, id), "Activating device " + a + "/" + id + "...");
            activationSent_ = true;
            return true;
        }
        case Pass::SaveUnit:
            channel_.sendQuiet(unitCommand(address, unitCode(table_.cell(kWMedium, row))),
                               "Setting unit of device " + a + "...");
            return true;
        case Pass::SaveKey: {
            // Must come before keySteps, which reads the box: left ticked, each row would set the
            // key of all devices and not its own.
            page_.clearOneKeyAll();
            table_.selectRow(row);
            auto steps = keySteps(row);
            if (!steps || steps->empty()) return false;
            channel_.sendQuiet(steps->front().command, steps->front().logLine);
            // Both commands in one tick would merge on the receiver's line, so the second waits
            // for the next.
            for (std::size_t i = 1; i < steps->size(); ++i) pendingKeys_.push_back(std::move((*steps)[i]));
            return true;
        }
        case Pass::Delete:
            channel_.sendQuiet(deleteEntryCommand(address), "Deleting device " + a + "...");
            return true;
    }
    return false;
}

// Checks the row and the page and builds the key commands without sending them. None means the
// reason is already logged; otherwise there are one or two steps, the one by address first. Both
// the key pass and sendKey rely on it.
std::optional<std::vector<Step>> RvnProgramming::keySteps(int row) {
    if (row < 1 || row >= table_.rowCount()) {
        c_.log.append(kNoRow);
        return std::nullopt;
    }
    const std::string addressText = table_.cell(kWAddress, row);
    if (addressText.empty()) {
        c_.log.append(kNoAddress);
        return std::nullopt;
    }
    // The row needs a valid address even when the key goes by ID only.
    const auto address = addressIn(addressText, 0, kMaxKeyAddress);
    if (!address) {
        c_.log.append("Max primary address for AES-128 key is " + std::to_string(kMaxKeyAddress));
        return std::nullopt;
    }
    const KeyInputs in = page_.keyInputs();
    if (!in.byAddress && !in.byId) {
        c_.log.append(kNeitherWay);
        return std::nullopt;
    }
    std::string id;
    // With "One key all" the row's ID is not used, so it is not checked either.
    if (in.byId && !in.oneKeyAll) {
        id = normaliseRvnId(table_.cell(kWId, row));
        if (!isMeterId(id)) {
            c_.log.append("Wrong ID, must be 8-digits...");
            return std::nullopt;
        }
    }
    // Address 0 and ID 00000000 are the receiver's one key for every device: only "One key all"
    // sends it.
    if (!in.oneKeyAll && ((in.byAddress && *address == 0) || (in.byId && id == kAllDevicesId))) {
        c_.log.append("Address 0 and ID 00000000 set the key of every device: tick \"One key all\" for that");
        return std::nullopt;
    }
    const KeyText key = parseKey(in.text, in.hex);
    if (!key.key) {
        c_.log.append(key.error);
        return std::nullopt;
    }
    // With both ways ticked, address 5 and ID 12345678 give two commands carrying the same key.
    // With "One key all" the targets become address 0 and ID 00000000.
    std::vector<Step> steps;
    const std::string master = "Setting Master Key for all devices";
    if (in.byAddress)
        steps.push_back({keyByAddressCommand(in.oneKeyAll ? 0 : *address, *key.key),
                         in.oneKeyAll ? master : "Setting encryption key of " + std::to_string(*address)});
    if (in.byId)
        steps.push_back({keyByIdCommand(in.oneKeyAll ? std::string(kAllDevicesId) : id, *key.key),
                         in.oneKeyAll ? master : "Setting encryption key of " + id});
    return steps;
}

// Unlike the key pass, this leaves "One key all" as ticked, so the key of all devices is set from
// here.
void RvnProgramming::sendKey() {
    if (c_.gate.busy()) return;
    if (table_.selectedRow() == 0) {
        c_.log.append(kNoRow);
        return;
    }
    if (auto steps = keySteps(table_.selectedRow())) channel_.sendInTurn(std::move(*steps));
}

void RvnProgramming::bind() {
    if (c_.gate.busy()) return;
    const int row = table_.selectedRow();
    if (row == 0) {
        c_.log.append(kNoRow);
        return;
    }
    const std::string id = table_.cell(kWId, row);
    // The cell is tested as it stands, without the normalising of the activation pass.
    if (!isMeterId(id)) {
        c_.log.append("Wrong ID, must be 8-digits...");
        return;
    }
    const std::string addressText = table_.cell(kWAddress, row);
    if (addressText.empty()) return;
    const auto address = addressIn(addressText, 1, kMaxBindAddress);
    if (!address) {
        c_.log.append(kBindAddress);
        return;
    }
    const auto data =
        bindData(id, table_.cell(kWManufacturer, row), table_.cell(kWVersion, row), table_.cell(kWDevice, row));
    // The command needs all four cells in order; a refusal is logged only when it comes with a
    // text.
    if (!data.data) {
        if (!data.error.empty()) c_.log.append(data.error);
        return;
    }
    channel_.send(bindCommand(*address, *data.data), "Binding device with " + page_.addressLabel());
}

// Needs only the address, so a row without ID or maker can still be de-bound.
void RvnProgramming::unbind() {
    if (c_.gate.busy()) return;
    const int row = table_.selectedRow();
    if (row == 0) {
        c_.log.append(kNoRow);
        return;
    }
    const std::string addressText = table_.cell(kWAddress, row);
    if (addressText.empty()) {
        c_.log.append(kNoAddress);
        return;
    }
    const auto address = addressIn(addressText, 1, kMaxBindAddress);
    if (!address) {
        c_.log.append(kBindAddress);
        return;
    }
    // The channel logs this line only after the command has gone out, so a failed send leaves no
    // trace of it.
    channel_.send(unbindCommand(*address), "De-binding device with " + page_.addressLabel());
}

}  // namespace rvnq
