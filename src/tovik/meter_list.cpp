/*
 * Works the receiver's meter list by sending one command, arming a timer and returning; the tick
 * handler for that timer later takes the reply and retries, goes on or ends the session. The add
 * loops keep their place in the shared batchRow and retryCount, and the last activation frame is
 * saved so that silence can be met with the same telegram. The session's chain decides whether a
 * reply belongs to the programming run's deletion and who takes over after the add-all loop. Its
 * comparing flag sends a list read either into the table or into the read-back.
 */
#include "tovik/meter_list.h"

#include <array>
#include <exception>

#include "mbus/tovik_commands.h"
#include "operations/timer_set_batch.h"
#include "tovik/replies.h"

namespace tovik {

namespace {

using ops::Timer;

// The tests are strictly greater, so a 16-byte reply still counts as short. The memory read uses
// the same bound to turn down a reply before trying to decode it.
constexpr std::size_t kStatusThreshold = 16;  // shorter answers are acknowledgements, not status
// Checked only for the programming chain's deletion; the other handlers take any non-empty reply
// as an answer.
constexpr std::uint8_t kAck = 0xE5;

// first is a slot number counted from 1, and takeIds also uses it to number the IDs of a reply.
// The ID blocks must join without a gap: 1 + 24 = 25, 25 + 24 = 49, 49 + 16 = 65, one past slot
// 64.
struct Block {
    Command command;
    int first, count;
};
// The list in four blocks: IDs of slots 1-24, 25-48, 49-64, then every slot's address.
constexpr std::array<Block, 4> kBlocks{{
    {Command::ReadIds, 1, 24},
    {Command::ReadIds, 25, 24},
    {Command::ReadIds, 49, 16},
    {Command::ReadAddresses, 1, kSlots},
}};

}  // namespace

// Both are kept by reference and must outlive this object.
MeterList::MeterList(Session& session, Keys& keys) : s_(session), keys_(keys) {}

// Saves the ID and frame before sending, because the loops' retries repeat request_ and log
// rowId_. It arms no timer: the caller picks the one whose handler is to take the answer.
void MeterList::activate(const std::string& id, const MeterId& bytes) {
    rowId_ = id;
    request_ = meterCommand(s_.address, Command::Activate, bytes);
    s_.send(request_);
    s_.log("Activating meter " + id);
}

// ---- single commands, answered on Timer_readTovik

void MeterList::add(const Inputs& in) {
    if (s_.c.gate.busy()) return;
    if (!in.all) {
        single(in, Command::Activate);
        return;
    }
    // startAddAll expects an open link and a held gate, so it runs only after open() has
    // succeeded.
    if (!s_.open(in)) return;
    startAddAll();
}

void MeterList::remove(const Inputs& in) {
    if (s_.c.gate.busy()) return;
    if (!in.all) {
        single(in, Command::Delete);
        return;
    }
    // Checked before the question, so nobody confirms a deletion that would then be refused.
    if (!s_.check(in)) return;
    // Asked before the link is opened: a No leaves everything as it was.
    const auto answer = s_.c.platform.dialogs().messageBox({.owner = "Form11",
                                                             .text = "Are you sure you want to delete ALL?",
                                                             .caption = "Exit Confirmation",
                                                             .icon = platform::Icon::Warning,
                                                             .buttons = platform::Buttons::YesNo});
    if (answer != platform::Answer::Yes) return;
    if (!s_.openLink()) {
        s_.log("No channel for communication...");
        return;
    }
    s_.c.state.retryCount = 0;
    // One command covers the whole slot range. Unless the chain is Deleting, onReplyTick follows
    // silence with a status request and does not repeat this deletion.
    s_.send(slotsCommand(s_.address, Command::DeleteSlots, 1, kSlots));
    s_.arm(Timer::ReadTovik);
}

// Clears "All" both in the window and in a copy of the inputs. The copy is what forces remove()
// onto the single-meter path, so a ticked box cannot turn this into a deletion of the whole list.
void MeterList::removeTyped(const Inputs& in) {
    s_.c.window.setChecked(ops::Control::TovikAll, false);
    Inputs one = in;
    one.all = false;
    remove(one);
}

void MeterList::single(const Inputs& in, Command code) {
    // A meter ID that is not 8 characters long ends the action without a word.
    if (!s_.check(in) || in.meterId.size() != 8) return;
    // Encoded before the link is opened, so an ID that cannot be encoded leaves the link alone.
    const auto id = encodeMeterId(in.meterId, s_.c.log);
    if (!id) return;
    if (!s_.openLink()) {
        if (code == Command::Delete) s_.log("No channel for communication...");
        return;
    }
    // onReplyTick accepts any non-empty reply, so bytes left from earlier traffic would pass for
    // the answer to this command.
    s_.c.link.purgeSerial();
    s_.c.state.retryCount = 0;
    s_.send(meterCommand(s_.address, code, *id));
    s_.log((code == Command::Activate ? "Activating meter " : "Deleting meter ") + in.meterId);
    s_.arm(Timer::ReadTovik);
}

void MeterList::readStatus(const Inputs& in) {
    if (!s_.open(in)) return;
    // The session is already open at this point, so leaving has to go through end().
    if (s_.address == 0) {
        s_.end();
        return;
    }
    s_.discardRest();
    s_.c.state.retryCount = 0;
    s_.requestStatus();
    s_.arm(Timer::ReadTovik);
}

void MeterList::setClock(const Inputs& in) {
    if (s_.c.gate.busy() || !s_.check(in)) return;
    // The PC's time is taken once, before the link opens. A retry asks for the status instead, so
    // an old time is never sent a second time.
    const auto record = dateTimeRecord(s_.c.platform.clock().now(), s_.c.log);
    if (!record || !s_.openLink()) return;
    s_.c.state.retryCount = 0;
    s_.send(dateTimeCommand(s_.address, *record));
    s_.arm(Timer::ReadTovik);
}

void MeterList::onReplyTick() {
    // No value means there is nothing to handle on this tick; an empty reply means silence and
    // goes on to the retry below.
    const auto reply = s_.take(Timer::ReadTovik);
    if (!reply) return;
    s_.discardRest();
    // Tested before the reply's length, because the deletion has its own rules for silence and for
    // replies that are not its acknowledgement.
    if (s_.chain == Chain::Deleting) {
        deletionAnswered(*reply);
        return;
    }
    if (!reply->empty()) {
        if (reply->size() > kStatusThreshold) logStatus(*reply, s_.c.log);
        s_.end();
        return;
    }
    if (!s_.retryLeft()) {
        s_.end();
        return;
    }
    // The status request tells whether the receiver is there, whatever the first command was.
    s_.log("Reading Tovik again, attempt " + std::to_string(s_.retryCount()));
    s_.requestStatus();
    s_.arm(Timer::ReadTovik);
}

// A single E5 starts the add-all loop. Silence, two bytes or a long status reply all count as
// unconfirmed and use up retries, so the table is not added on top of a list that may still hold
// old meters.
void MeterList::deletionAnswered(const common::Bytes& reply) {
    // Only the deletion's own acknowledgement counts: the deletion is sent again rather than a
    // status request, whose answer would not tell that the list was deleted.
    if (reply.size() == 1 && reply[0] == kAck) {
        s_.log("Done!");
        s_.log("Starting automatic programming of all table...");
        s_.c.window.setChecked(ops::Control::TovikAll, true);
        // Set before startAddAll: with no usable ID in the table that call runs straight into
        // addAllFinished, which looks at the chain to decide whether addressing follows.
        s_.chain = Chain::Adding;
        startAddAll();
        return;
    }
    if (!s_.retryLeft()) {
        s_.log("The Tovik did not confirm the deletion, the table was not sent");
        s_.end();
        return;
    }
    s_.log("Deleting all meters again, attempt " + std::to_string(s_.retryCount()));
    s_.send(slotsCommand(s_.address, Command::DeleteSlots, 1, kSlots));
    s_.arm(Timer::ReadTovik);
}

// ---- the add-all loop

void MeterList::startAddAll() {
    s_.c.link.purgeSerial();
    s_.c.state.retryCount = 0;
    // Row 0 is not a meter row; activateNextRow steps forward before it looks, so the first row
    // tried is 1.
    s_.c.state.batchRow = 0;
    if (!activateNextRow()) addAllFinished();
}

// Goes on from the row in batchRow, which stays put while a reply is awaited. With rowCount 4 and
// row 2 empty, successive calls send rows 1 and 3, then batchRow reaches 4 and the result is
// false.
bool MeterList::activateNextRow() {
    auto& st = s_.c.state;
    const auto& table = s_.c.table;
    for (++st.batchRow; st.batchRow <= table.rowCount() - 1; ++st.batchRow) {
        const std::string id = rowId(table, st.batchRow);
        // An empty row is skipped: FFFFFFFF would stand for every meter.
        if (id.empty()) continue;
        const auto bytes = encodeMeterId(id, s_.c.log);
        // An ID that cannot be encoded costs its own row only; the loop goes on to the next.
        if (!bytes) continue;
        activate(id, *bytes);
        s_.arm(Timer::ActivateAllTovik);
        return true;
    }
    return false;
}

// The try also covers the addAllDone callback when it is reached from here, so an exception in the
// next stage's start ends the session and is logged too.
void MeterList::onAddAllTick() {
    try {
        const auto reply = s_.take(Timer::ActivateAllTovik);
        if (!reply) return;
        s_.discardRest();
        // Any byte is an answer: the receiver acknowledges, its content tells nothing more.
        if (reply->empty() && s_.retryLeft()) {
            s_.log("Setting again ID: " + rowId_ + ", attempt " + std::to_string(s_.retryCount()));
            // batchRow has not moved, so the saved frame still belongs to the current row.
            s_.send(request_);
            s_.arm(Timer::ActivateAllTovik);
            return;
        }
        // Reached after an answer or once the retries are spent. A silent meter is passed over,
        // and the next one starts with a full set of retries.
        s_.c.state.retryCount = 0;
        if (!activateNextRow()) addAllFinished();
    } catch (const std::exception& e) {
        s_.end();
        s_.log(std::string("Process finished (activating/deleting meters) due to exception ") + e.what());
    }
}

void MeterList::addAllFinished() {
    s_.log("Process finished (activating/deleting meters) ");
    // The receiver files the last meter away before it takes the next command.
    s_.c.platform.scheduler().sleep(s_.c.settings().timeoutMs);
    // In the programming chain the callback takes over the session, so end() must not be called
    // here; a plain add-all falls through to it.
    if (s_.chain == Chain::Adding && s_.addAllDone) {
        s_.addAllDone();
        return;
    }
    s_.end();
}

// ---- reading the list back

void MeterList::readMemory(const Inputs& in) {
    if (!s_.open(in)) return;
    s_.comparing = false;
    // Cleared only after open() has succeeded, so a refused start leaves the user's table as it
    // was.
    s_.c.table.clear();
    startMemoryRead();
}

// The caller sets comparing first, since it decides where the blocks go. What an earlier read left
// is reset here; old slots in rowSlots_ would give addresses to the wrong rows.
void MeterList::startMemoryRead() {
    phase_ = 1;
    tableFull_ = false;
    rowSlots_.clear();
    s_.c.state.retryCount = 0;
    s_.readback = {};
    sendPhase();
}

void MeterList::sendPhase() {
    // phase_ counts from 1 and the array from 0: phase 3 takes kBlocks[2], slots 49 to 64.
    const Block& b = kBlocks[static_cast<std::size_t>(phase_ - 1)];
    s_.send(slotsCommand(s_.address, b.command, b.first, b.count));
    s_.arm(Timer::ReadMetersTovik);
}

void MeterList::onMemoryTick() {
    const auto reply = s_.take(Timer::ReadMetersTovik);
    if (!reply) return;
    s_.discardRest();
    if (!reply->empty()) s_.log(common::telegramLine("Respond: ", *reply, mbus::tovik::secretOf(*reply)));
    bool read = false;
    // Phases 1 to 3 carry IDs and phase 4 the addresses. A short reply leaves read false and is
    // treated like silence.
    if (reply->size() > kStatusThreshold) read = phase_ < 4 ? takeIds(*reply) : takeAddresses(*reply);
    // Silence and a damaged block are asked for again while the retries allow.
    if (!read && s_.retryLeft()) {
        s_.log("Reading Tovik again " + std::to_string(s_.retryCount()));
        sendPhase();
        return;
    }
    // The read goes on with the next block, so a table read still shows what did arrive, while a
    // comparison is refused later because of this flag.
    if (!read) s_.readback.whole = false;  // the block counts as read, without data
    s_.c.state.retryCount = 0;
    // Retries were just reset, so they count per block. After the fourth block phase_ becomes 5
    // and the read is done.
    if (++phase_ <= static_cast<int>(kBlocks.size())) {
        sendPhase();
        return;
    }
    memoryReadDone();
}

bool MeterList::takeIds(const common::Bytes& reply) {
    const auto ids = decodeIdList(reply, s_.c.log);
    // Leaves before anything is stored, so asking for the block again cannot enter its meters
    // twice.
    if (!ids) return false;
    auto& table = s_.c.table;
    // The list has no gaps: the block's k-th meter is in its k-th slot.
    int slot = kBlocks[static_cast<std::size_t>(phase_ - 1)].first;
    for (const std::string& id : *ids) {
        if (s_.comparing) {
            // Both lists grow together: the same index in ids and slotNumbers means the same
            // meter, which the comparison relies on.
            s_.readback.ids.push_back(id);
            s_.readback.slotNumbers.push_back(slot++);
            continue;
        }
        // The last row of a full table is kept: a further meter would overwrite it.
        const int last = table.rowCount() - 1;
        const bool full = table.rowCount() >= ops::kMaxMeterRows && !rowId(table, last).empty();
        if (full) {
            // Logged once per read, as tableFull_ stays set across the remaining ID blocks.
            if (!tableFull_) s_.log("The meter table is full, meter " + id + " and the ones after it are not shown");
            tableFull_ = true;
            continue;
        }
        const int row = table.appendMeterRow({.id = id});
        if (static_cast<int>(rowSlots_.size()) < row) rowSlots_.resize(static_cast<std::size_t>(row), 0);
        // Row numbers start at 1, hence row - 1. If the first block stayed silent and slot 25's
        // meter lands in row 1, rowSlots_[0] is 25 and takeAddresses later gives that row
        // addresses[24].
        rowSlots_[static_cast<std::size_t>(row - 1)] = slot++;
    }
    return true;
}

bool MeterList::takeAddresses(const common::Bytes& reply) {
    const auto addresses = decodeAddresses(reply, s_.c.log);
    if (!addresses) return false;
    if (s_.comparing) {
        // Kept in slot order, so the comparison finds a meter's address at its slot number minus
        // one.
        s_.readback.addresses = *addresses;
        return true;
    }
    // Each row gets the address of the slot it was read from, so a block that stayed silent
    // cannot shift the addresses onto other meters.
    auto& table = s_.c.table;
    for (std::size_t k = 0; k < rowSlots_.size(); ++k) {
        const int row = static_cast<int>(k) + 1, slot = rowSlots_[k];
        // Slot 0 is the filler from resizing and marks a row that no list entry was read into; a
        // slot beyond the decoded addresses has nothing to give.
        if (slot < 1 || slot > static_cast<int>(addresses->size()) || rowId(table, row).empty()) continue;
        table.setCell(ops::kColAddress, row, std::to_string((*addresses)[static_cast<std::size_t>(slot - 1)]));
    }
    return true;
}

void MeterList::memoryReadDone() {
    if (s_.comparing) {
        // A comparison needs the keys anyway, so it goes on without the question that follows a
        // read into the table.
        keys_.startReadAll();
        return;
    }
    const auto answer = s_.c.platform.dialogs().messageBox({.owner = "Form11",
                                                             .text = "Do you want to read also AES-128 keys?",
                                                             .caption = "Save Confirmation",
                                                             .icon = platform::Icon::Warning,
                                                             .buttons = platform::Buttons::YesNo});
    if (answer == platform::Answer::Yes) {
        keys_.startReadAll();
        return;
    }
    s_.end();
}

// ---- the marked rows, on Timer_set

void MeterList::addMarked(const Inputs& in) {
    auto& c = s_.c;
    if (c.gate.busy()) return;
    // One marked row is sent as a single command answered in onReplyTick; several run as a batch
    // on Timer::Set, with progress shown.
    const int marked = c.table.countSelectedRows();
    if (marked == 0) {
        s_.log("Nothing selected from the table...");
        return;
    }
    if (!s_.check(in)) return;
    if (marked == 1) {
        // The marked row, which need not be the row clicked last.
        const int row = c.table.nextSelectedRow(0).value_or(0);
        const std::string id = rowId(c.table, row);
        if (id.empty()) {
            s_.log("The marked row holds no meter ID, nothing to add...");
            return;
        }
        const auto bytes = encodeMeterId(id, c.log);
        if (!bytes || !s_.openLink()) return;
        c.state.retryCount = 0;
        activate(id, *bytes);
        // On this path silence is followed by a status request, not by the activation again.
        s_.arm(Timer::ReadTovik);
        return;
    }
    if (!s_.openLink()) return;
    c.state.retryCount = 0;
    c.state.batchRow = 0;
    c.window.setEnabled(ops::Control::GroupSearch, false);
    ops::showBatchProgress(c.window, marked);
    // False when no marked row holds an ID that can be encoded; the controls changed just above
    // are then put back at once.
    if (!activateNextMarked()) {
        endAddMarked();
        return;
    }
    // The mode is set before the timer is switched on, so the first tick already finds the batch
    // it belongs to.
    c.state.batchMode = ops::BatchMode::TovikAdd;
    c.window.setTimer(Timer::Set, true);
}

// nextBatchRow moves batchRow along the marked rows. Those without an ID or with one that cannot
// be encoded are skipped without a telegram.
bool MeterList::activateNextMarked() {
    auto& c = s_.c;
    while (ops::nextBatchRow(c)) {
        const std::string id = rowId(c.table, c.state.batchRow);
        if (id.empty()) continue;
        const auto bytes = encodeMeterId(id, c.log);
        if (!bytes) continue;
        activate(id, *bytes);
        return true;
    }
    return false;
}

void MeterList::onAddMarkedTick() {
    auto& c = s_.c;
    const auto received = c.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection :) "});
    if (!received) return;
    c.link.clearGatewayBuffer();
    // The bound is lower than in onReplyTick: everything but a single byte is passed to the status
    // log.
    if (received->size() >= 2) logStatus(*received, c.log);
    if (received->empty() && s_.retryLeft()) {
        // Timer::Set stays on from addMarked until endAddMarked, so a resend arms nothing.
        s_.send(request_);
        return;
    }
    c.state.retryCount = 0;
    if (!activateNextMarked()) {
        endAddMarked();
        return;
    }
    // Advanced once the next meter is on its way; after the last one endAddMarked resets the bar
    // instead.
    ops::advanceProgress(c.window);
}

// Also called from addMarked before the timer was started, so it must work whether or not the
// batch got going.
void MeterList::endAddMarked() {
    auto& c = s_.c;
    c.state.batchMode = ops::BatchMode::None;
    c.window.setEnabled(ops::Control::GroupSearch, true);
    c.window.setTimer(Timer::Set, false);
    c.window.showProgress(false);
    c.window.setProgress(0);
    c.window.setCaption(ops::Control::ReadAll, c.italian() ? "Leggi tutti i dispositivi" : "Read all meters");
    s_.end();
}

}  // namespace tovik
