/*
 * Sends AES keys to the receiver, reads them back and enters typed keys in the table. Runs over
 * many meters are driven by timers: one request goes out, its timer is armed, and the tick either
 * repeats it or moves to the next meter. The position is kept in batchRow for table rows and in
 * readIndex_ for the ID list of a comparison, and both are advanced before use. A run ends through
 * the session, or through its callback when it is one stage of a longer sequence.
 */
#include "tovik/keys.h"

#include <exception>

#include "common/text.h"
#include "tovik/replies.h"

namespace tovik {

namespace {

using ops::Timer;

constexpr std::size_t kKeyThreshold = 16;

}  // namespace

Keys::Keys(Session& session) : s_(session) {}

void Keys::storeKeyInTable(const std::string& id, const std::string& key) {
    auto& table = s_.c.table;
    // The loop does not stop at the first match, so each row that repeats the ID gets the key.
    for (int r = 1; r < table.rowCount(); ++r)
        if (rowId(table, r) == id) table.setCell(ops::kColAesKey, r, key);
}

// ---- sending

void Keys::send(const Inputs& in) {
    if (s_.c.gate.busy()) return;
    if (in.all) {
        if (!s_.open(in)) return;
        startSendAll();
        return;
    }
    if (!s_.check(in) || in.meterId.size() != 8) return;
    // ID and key are both converted before the link is opened, so a typing error costs no traffic.
    const auto id = encodeMeterId(in.meterId, s_.c.log);
    if (!id) return;
    const auto key = keyFromHex(in.key, s_.c.log);
    if (!key) {
        // Nothing is sent, and the table keeps the key it had.
        s_.log("Error in AES key for " + in.meterId);
        return;
    }
    if (!s_.openLink()) return;
    s_.c.state.retryCount = 0;
    s_.send(keyCommand(s_.address, *id, *key));
    // The custom command's timer shows the answer in hex and ends the operation.
    s_.c.window.showHexCommand();
    s_.c.window.setTimer(Timer::FreeCommand, true);
    // The table takes the key as soon as the frame has been sent, without waiting for the answer.
    storeKeyInTable(in.meterId, in.key);
    s_.log("Setting AES-128 key for meter " + in.meterId);
}

void Keys::sendSelectedRow(const Inputs& in) {
    // The option is cleared in the window and again in the copy below; otherwise send() would take
    // the path for the whole table.
    s_.c.window.setChecked(ops::Control::TovikAll, false);
    const auto& table = s_.c.table;
    const int row = table.selectedRow();
    if (row < 1 || row >= table.rowCount() || rowId(table, row).empty()) return;
    Inputs one = in;
    one.all = false;
    one.meterId = rowId(table, row);
    one.key = table.cell(ops::kColAesKey, row);
    s_.c.window.setText(ops::Control::AesKey, one.key);
    send(one);
}

void Keys::startSendAll() {
    // sendNextRow increments first, so zero makes row 1 the first one tried.
    s_.c.state.batchRow = 0;
    s_.c.state.retryCount = 0;
    if (!sendNextRow()) sendAllFinished();
}

// Sends the key of the next usable row and returns true, or false when no row is left. Rows with a
// missing or wrong ID or key are passed over. If row 2 of three has no key, the first call sends
// row 1, the second logs row 2 and sends row 3, and the third returns false.
bool Keys::sendNextRow() {
    auto& st = s_.c.state;
    const auto& table = s_.c.table;
    for (++st.batchRow; st.batchRow <= table.rowCount() - 1; ++st.batchRow) {
        const std::string id = rowId(table, st.batchRow);
        if (id.empty()) continue;
        const auto meter = encodeMeterId(id, s_.c.log);
        if (!meter) continue;
        const auto key = keyFromHex(table.cell(ops::kColAesKey, st.batchRow), s_.c.log);
        if (!key) {
            s_.log("Error in AES key for " + id);
            continue;
        }
        // ID and frame are kept so that a repeat sends the same bytes, even if the table has been
        // edited meanwhile.
        sendId_ = id;
        keyFrame_ = keyCommand(s_.address, *meter, *key);
        s_.send(keyFrame_);
        s_.arm(Timer::SendAllAes);
        return true;
    }
    return false;
}

void Keys::onSendAllTick() {
    try {
        const auto reply = s_.take(Timer::SendAllAes);
        if (!reply) return;
        s_.discardRest();
        // Any answer counts as done, whatever it holds. A meter that stays silent through its
        // attempts is passed over too, so it cannot hold up the rest.
        if (reply->empty() && s_.retryLeft()) {
            // The line names the meter, never its key.
            s_.log("Setting again AES key: " + sendId_ + ", attempt " + std::to_string(s_.retryCount()));
            s_.send(keyFrame_);
            s_.arm(Timer::SendAllAes);
            return;
        }
        // Each row starts with its full number of attempts.
        s_.c.state.retryCount = 0;
        if (!sendNextRow()) sendAllFinished();
    } catch (const std::exception& e) {
        s_.log(std::string("Exception sending AES keys - ") + e.what());
        s_.end();
    }
}

void Keys::sendAllFinished() {
    keyFrame_.clear();
    s_.c.window.setCaption(ops::Control::AutoAddress, "Auto address");
    // Within a chain the next stage takes over through keysSent. The session is released before
    // that call, and end() is left out on this path.
    if (s_.chain == Chain::SendingKeys && s_.keysSent) {
        s_.release();
        s_.keysSent();
        return;
    }
    s_.end();
}

// ---- reading

void Keys::read(const Inputs& in) {
    if (s_.c.gate.busy()) return;
    if (!s_.check(in) || in.meterId.size() != 8) return;
    if (!encodeMeterId(in.meterId, s_.c.log) || !s_.openLink()) return;
    // With this off, onReadTick ends the operation after one meter instead of moving on.
    s_.readAllKeys = false;
    readId_ = in.meterId;
    s_.c.state.retryCount = 0;
    sendRead();
}

void Keys::sendRead() {
    common::NullLog quiet;  // the ID was checked when it was taken
    if (const auto id = encodeMeterId(readId_, quiet)) s_.send(meterCommand(s_.address, Command::ReadKey, *id));
    s_.arm(Timer::ReadAesKey);
}

// Neither the gate nor the settings are tested here, so the session must already be open. The list
// of keys gets one empty entry per ID, which keeps both lists in step by index; an entry still
// empty at the end means no key was read.
void Keys::startReadAll() {
    s_.readAllKeys = true;
    s_.c.state.batchRow = 0;
    readIndex_ = -1;
    if (s_.comparing) s_.readback.keys.assign(s_.readback.ids.size(), std::nullopt);
    readNext();
}

void Keys::readNext() {
    auto& st = s_.c.state;
    s_.discardRest();
    st.retryCount = 0;
    common::NullLog quiet;
    // A comparison walks the list of IDs read back and leaves table and window alone; a plain run
    // walks the table rows.
    if (s_.comparing) {
        const auto& ids = s_.readback.ids;
        while (++readIndex_ < static_cast<int>(ids.size())) {
            // An ID that cannot be encoded is skipped, and its entry in the key list stays empty.
            if (!encodeMeterId(ids[static_cast<std::size_t>(readIndex_)], quiet)) continue;
            readId_ = ids[static_cast<std::size_t>(readIndex_)];
            sendRead();
            return;
        }
        s_.readAllKeys = false;
        if (s_.readbackDone) {
            s_.readbackDone();
            return;
        }
        s_.end();
        return;
    }
    const auto& table = s_.c.table;
    for (++st.batchRow; st.batchRow <= table.rowCount() - 1; ++st.batchRow) {
        const std::string id = rowId(table, st.batchRow);
        if (id.empty() || !encodeMeterId(id, quiet)) continue;
        s_.c.window.setText(ops::Control::TovikMeterId, id);
        readId_ = id;
        sendRead();
        return;
    }
    // Also where the list was empty: the mode ends and the link is released.
    s_.end();
}

void Keys::takeKey(const common::Bytes& reply) {
    const auto key = decodeKey(reply, s_.c.log);
    if (!key) {
        s_.log("No key in the answer for meter " + readId_ + ", its key stays as it was");
        return;
    }
    if (s_.comparing) {
        // readIndex_ still belongs to the meter just asked, because readNext advances it only
        // after this call.
        s_.readback.keys[static_cast<std::size_t>(readIndex_)] = *key;
        return;
    }
    s_.c.window.setText(ops::Control::AesKey, *key);
    storeKeyInTable(readId_, *key);
}

void Keys::onReadTick() {
    const auto reply = s_.take(Timer::ReadAesKey);
    if (!reply) return;
    if (!reply->empty()) {
        // Replies of up to 16 bytes are too short to be decoded. They are not asked for again: a
        // full run goes on to the next meter and a single read ends.
        if (reply->size() > kKeyThreshold) takeKey(*reply);
        if (s_.readAllKeys) {
            readNext();
            return;
        }
        s_.end();
        return;
    }
    if (s_.retryLeft()) {
        s_.log("Reading AES-128 Key again for meter " + readId_);
        s_.discardRest();
        sendRead();
        return;
    }
    if (s_.readAllKeys) {
        // Attempts are used up: the meter is given up and the run continues with the next one.
        readNext();
        return;
    }
    s_.end();
}

// ---- the key entry window

bool Keys::enter(const std::string& typed, bool forAll) {
    // Converted first because keyFromHex takes capitals only; the table then holds the key in the
    // form that the sending methods accept. Nothing is sent from here.
    const std::string key = common::upper(typed);
    if (!keyFromHex(key, s_.c.log)) return false;
    auto& table = s_.c.table;
    // Rows without an ID stay untouched, and the result is true even if no row had one.
    if (forAll) {
        for (int r = 1; r < table.rowCount(); ++r)
            if (!rowId(table, r).empty()) table.setCell(ops::kColAesKey, r, key);
        return true;
    }
    const int row = table.selectedRow();
    if (row < 1 || row >= table.rowCount()) {
        s_.log("Click the row of the meter first, the key was not stored...");
        return false;
    }
    table.setCell(ops::kColAesKey, row, key);
    return true;
}

}  // namespace tovik
