/*
 * Carries one receiver operation from its settings check to its end. After open, each send or
 * requestStatus starts with an empty reply buffer, and timer ticks call take until it hands over
 * the bytes collected in pending_. release frees the link and the gate between stages, while end
 * also resets the chain and the modes.
 */
#include "tovik/session.h"

#include <utility>

#include "tovik/commands.h"

namespace tovik {

namespace {

// A long frame whose length byte asks for more than has come (after any acknowledgements).
bool frameStillArriving(const common::Bytes& b) {
    std::size_t at = 0;
    while (at < b.size() && b[at] == 0xE5) ++at;
    if (at >= b.size() || b[at] != 0x68) return false;
    if (b.size() - at < 4) return true;
    if (b[at + 3] != 0x68 || b[at + 1] != b[at + 2]) return false;
    // A whole frame is the length byte plus 6: four start bytes, CS and the stop byte. With L = 35
    // it is complete at 41 bytes.
    return b.size() - at < b[at + 1] + 6u;
}

}  // namespace

bool Session::check(const Inputs& inputs) {
    const auto a = checkTovikSettings(inputs.tovikId, inputs.address, c.log);
    if (!a) return false;
    in = inputs;
    address = *a;
    return true;
}

bool Session::openLink() {
    if (!c.link.openLink()) return false;
    c.gate.begin(ops::Activity::Tovik);
    pending_.clear();
    waitedForRest_ = false;
    return true;
}

bool Session::open(const Inputs& inputs) {
    // Tested before check, which would otherwise overwrite the inputs and address of the running
    // operation.
    if (c.gate.busy()) return false;
    return check(inputs) && openLink();
}

void Session::send(const common::Bytes& frame) {
    pending_.clear();
    waitedForRest_ = false;
    c.link.sendTelegram(frame);
}

void Session::requestStatus() {
    pending_.clear();
    waitedForRest_ = false;
    c.link.sendRequest(address);
}

std::optional<common::Bytes> Session::take(ops::Timer timer) {
    const auto received = c.link.takeReceived();
    if (!received) return std::nullopt;
    pending_.insert(pending_.end(), received->begin(), received->end());
    // Only one wait is granted: if the frame is still short when more bytes come, it is returned
    // as it is and the decoder has to refuse it.
    if (!waitedForRest_ && frameStillArriving(pending_)) {
        waitedForRest_ = true;
        return std::nullopt;
    }
    waitedForRest_ = false;
    c.window.setTimer(timer, false);
    return std::exchange(pending_, {});
}

void Session::discardRest() {
    c.link.purgeSerial();
    c.link.clearGatewayBuffer();
    c.link.clearXportBuffer();
}

void Session::release() {
    for (ops::Timer t : kTovikTimers) c.window.setTimer(t, false);
    pending_.clear();
    waitedForRest_ = false;
    c.finish();
}

void Session::end() {
    chain = Chain::Idle;
    readAllKeys = false;
    comparing = false;
    release();
}

std::string rowId(const ops::MeterRows& table, int row) {
    return table.cell(ops::kColId, row);
}

}  // namespace tovik
