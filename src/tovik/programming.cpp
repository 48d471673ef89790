/*
 * Runs the programming of the whole table as a chain of stages that call each other back:
 * deletion, adding, addressing, sending the keys and comparing. The constructor hooks the later
 * stages onto the session and the auto addressing, and the chain value records which one is under
 * way, so a callback can tell whether it is meant for this run. Later stages take their inputs
 * from the session, because the click that began the run is long over. The comparison can also be
 * started alone and ends the session when it has logged its result.
 */
#include "tovik/programming.h"

#include <map>
#include <set>

#include "common/text.h"

namespace tovik {

namespace {

constexpr std::size_t kShownKeyDigits = 4;
const std::string kNoKey(32, '0');  // what the receiver gives for a meter without a key

// Counts rows, not distinct meters: an ID entered twice counts twice, just as numberAndAddress
// gives both rows an address.
int metersInTable(const ops::MeterRows& table) {
    int n = 0;
    for (int r = 1; r < table.rowCount(); ++r)
        if (!rowId(table, r).empty()) ++n;
    return n;
}

}  // namespace

// A 32-digit key shows four digits and 28 stars. One of four digits or fewer is starred
// completely, since its start would be the whole key.
std::string maskedKey(const std::string& key) {
    if (key.empty() || key == kNoKey) return "none";
    if (key.size() <= kShownKeyDigits) return std::string(key.size(), '*');
    return key.substr(0, kShownKeyDigits) + std::string(key.size() - kShownKeyDigits, '*');
}

// The callbacks capture this, so the object has to stay alive as long as the session or the auto
// addressing may call them.
Programming::Programming(Session& session, MeterList& list, Keys& keys, ops::AutoAddress& autoAddress)
    : s_(session), list_(list), keys_(keys), autoAddress_(autoAddress) {
    s_.addAllDone = [this] { numberAndAddress(); };
    s_.keysSent = [this] {
        // Goes to startCompare directly, past the busy test that guards the button's compare().
        s_.chain = Chain::Verifying;
        startCompare(s_.in);
    };
    s_.readbackDone = [this] { compareWithTable(); };
    autoAddress_.afterWalk = [this] { walkEnded(); };
    autoAddress_.afterStop = [this] { walkStopped(); };
}

void Programming::sendTable(const Inputs& in) {
    auto& c = s_.c;
    if (c.gate.busy()) return;
    // Every refusal comes before the receiver's list is deleted.
    if (!s_.check(in)) return;
    const int meters = metersInTable(c.table);
    // The last meter gets start + meters - 1: from 200, 51 meters end at 250 and pass, 52 would
    // need 251 and are refused. Addresses kept from the table are not numbered, so the test is
    // skipped for them.
    if (!in.tableAddresses && meters > 0 && in.startAddress + meters - 1 > kHighestAddress) {
        s_.log("Start address " + std::to_string(in.startAddress) + " leaves no primary address for the last of " +
               std::to_string(meters) + " meters (250 is the highest), nothing sent...");
        return;
    }
    const auto answer =
        c.platform.dialogs().messageBox({.owner = "Form11",
                                         .text = "Are you sure you want send whole table? Old meters will be deleted",
                                         .caption = "Save Confirmation",
                                         .icon = platform::Icon::Warning,
                                         .buttons = platform::Buttons::YesNo});
    if (answer != platform::Answer::Yes) return;
    if (!s_.openLink()) {
        s_.log("No valid connecton");
        return;
    }
    // Set before the reply can arrive: it is what makes onReplyTick hand the answer to
    // deletionAnswered.
    s_.chain = Chain::Deleting;
    c.state.retryCount = 0;
    s_.send(slotsCommand(s_.address, Command::DeleteSlots, 1, kSlots));
    s_.log("Deleting all meters...");
    s_.arm(ops::Timer::ReadTovik);
}

void Programming::numberAndAddress() {
    auto& table = s_.c.table;
    if (!s_.in.tableAddresses) {
        // The meters in table order, each the next address; empty rows get none.
        int next = s_.in.startAddress;
        for (int r = 1; r < table.rowCount(); ++r)
            if (!rowId(table, r).empty()) table.setCell(ops::kColAddress, r, std::to_string(next++));
    }
    s_.log("Starting to set Primary addresses...");
    // Must precede the start of the walk, because walkEnded and walkStopped ignore calls in any
    // other stage.
    s_.chain = Chain::Addressing;
    // The walk holds the link and the gate itself.
    s_.release();
    autoAddress_.startOrStop();
    // startOrStop() gives no result here, so running() tells whether the walk began. If not, the
    // chain goes back to Idle, or a later walk of the user's own would be taken for part of it.
    if (!autoAddress_.running()) {
        s_.chain = Chain::Idle;
        s_.log("Automatic programming of the Tovik ended before its keys were sent");
    }
}

void Programming::walkEnded() {
    // Auto addressing also serves walks outside this chain; their end must not send keys.
    if (s_.chain != Chain::Addressing) return;
    s_.chain = Chain::SendingKeys;
    s_.c.window.setChecked(ops::Control::TovikAll, true);
    Inputs in = s_.in;
    in.all = true;
    // The session was released for the walk, so it has to be opened again before the keys go out.
    if (!s_.open(in)) {
        s_.chain = Chain::Idle;
        return;
    }
    keys_.startSendAll();
}

void Programming::walkStopped() {
    if (s_.chain != Chain::Addressing) return;
    s_.chain = Chain::Idle;
    s_.log("Automatic programming of the Tovik ended before its keys were sent");
}

void Programming::compare(const Inputs& in) {
    if (s_.c.gate.busy()) return;
    startCompare(in);
}

// Shared by the button and the chain's last stage. If the link does not open, the chain is set to
// Idle so that no stage stays pending.
void Programming::startCompare(const Inputs& in) {
    if (!s_.open(in)) {
        s_.chain = Chain::Idle;
        return;
    }
    // Set before the read starts, so the blocks fill the read-back and the user's table is left
    // untouched.
    s_.comparing = true;
    list_.startMemoryRead();
}

void Programming::compareWithTable() {
    const Readback& back = s_.readback;
    const auto& table = s_.c.table;
    std::vector<std::string> lines;
    // A block that was not read would make its meters look missing from the receiver, so an
    // incomplete list is not compared at all.
    if (!back.whole) {
        s_.log("The Tovik's list could not be read back whole, it was not compared with the table");
        s_.end();
        return;
    }
    struct Row {
        std::string address, key;
    };
    std::map<std::string, Row> rows;
    std::vector<std::string> order;  // table order, each meter once
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::string id = rowId(table, r);
        // When an ID stands in several rows the first one counts; later rows are neither compared
        // nor reported.
        if (id.empty() || rows.count(id)) continue;
        // Brought to one form, as the comparisons below are between strings: stray blanks or
        // lower-case key digits would otherwise show up as differences.
        rows[id] = {common::trim(table.cell(ops::kColAddress, r)), common::upper(table.cell(ops::kColAesKey, r))};
        order.push_back(id);
    }
    const std::set<std::string> listed(back.ids.begin(), back.ids.end());
    for (const auto& id : order)
        if (!listed.count(id)) lines.push_back("Meter " + id + " of the table is missing in the Tovik");
    int meters = 0, keys = 0;
    for (std::size_t i = 0; i < back.ids.size(); ++i) {
        const std::string& id = back.ids[i];
        const std::string where = " (slot " + std::to_string(back.slotNumbers[i]) + ")";
        const auto row = rows.find(id);
        if (row == rows.end()) {
            lines.push_back("Meter " + id + " in the Tovik" + where + " is not in the table");
            continue;
        }
        ++meters;
        // Addresses are indexed by slot, so slot 25 reads addresses[24]. Keys below are indexed by
        // i, the order in which the meters were read back.
        const auto at = static_cast<std::size_t>(back.slotNumbers[i] - 1);
        // A row without an address is not compared, so an empty cell is no difference.
        if (at < back.addresses.size() && !row->second.address.empty() &&
            row->second.address != std::to_string(back.addresses[at]))
            lines.push_back("Meter " + id + where + ": address " + std::to_string(back.addresses[at]) +
                            " in the Tovik, " + row->second.address + " in the table");
        const auto& key = i < back.keys.size() ? back.keys[i] : std::nullopt;
        if (!key) {
            lines.push_back("Meter " + id + where + ": its key could not be read from the Tovik");
            continue;
        }
        const std::string& tableKey = row->second.key;
        const bool tovikHas = *key != kNoKey;
        // No key on either side is agreement, but it is not added to the count of keys.
        if (!tovikHas && tableKey.empty()) continue;
        if (*key != tableKey) {
            lines.push_back("Meter " + id + where + ": the key in the Tovik (" + maskedKey(*key) +
                            ") differs from the table's (" + maskedKey(tableKey) + ")");
            continue;
        }
        ++keys;
    }
    // With 12 meters of which two have no key on either side, the line says 12 meters and 10 keys.
    // The differences are collected first because this line may appear only when there are none.
    if (lines.empty())
        s_.log("Tovik matches the table: " + std::to_string(meters) + " meters, " + std::to_string(keys) + " keys");
    for (auto& line : lines) s_.log(std::move(line));
    s_.end();
}

}  // namespace tovik
