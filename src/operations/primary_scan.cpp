/*
 * Walks a range of primary addresses one at a time and also carries single reads to their end,
 * both on ticks of the respond timer. startOrStop sends the first request; after that onReplyTick
 * takes what arrived and either repeats the request or lets askNext move on, until stopScan closes
 * the scan. scanRunning decides which of the two jobs a tick serves. With SND_NKE in use an
 * answering address takes two exchanges: the reset, then the data request after its 0xE5. A single
 * read can continue with a re-read, further telegrams and queued filter reads.
 */
#include "operations/primary_scan.h"

#include <exception>
#include <utility>

#include "common/text.h"
#include "mbus/frames.h"

namespace ops {

namespace {

constexpr int kGlobalInitWaitMs = 1400;
constexpr int kFilterReadWaitMs = 1000;

}  // namespace

// Gives -1 for text that is no number or lies outside 0 to 255, and callers send only when the
// result is at least 0. The "no address" mark "256" therefore also gives -1.
int addressNumber(const std::string& text) {
    const auto n = common::parseInt(common::trim(text));
    if (!n || *n < 0 || *n > 255) return -1;
    return static_cast<int>(*n);
}

// False means the scan must not start, and only Cancel gives it: "No" keeps the rows and goes on.
// The first packet of a gateway's automatic read clears the table without asking, so no dialog
// holds it up.
bool decideClearTable(BusContext& c) {
    if (c.settings().gatewayAutoRead && c.link.state().packetCounter == 1) {
        c.table.clear();
        return true;
    }
    const bool it = c.italian();
    const auto answer = c.platform.dialogs().messageBox(
        {.owner = "Form11",
         .text = it ? "Vuoi cancellare la tabella?" : "Do you want to clear the table?",
         .caption = it ? "Conferma cancellazione" : "Clear confirmation",
         .icon = platform::Icon::Warning,
         .buttons = platform::Buttons::YesNoCancel});
    if (answer == platform::Answer::Cancel) return false;
    if (answer == platform::Answer::Yes) c.table.clear();
    return true;
}

PrimaryScan::PrimaryScan(BusContext& context, BusHooks& hooks) : c_(context), hooks_(hooks) {}

void PrimaryScan::sendNke(int address) {
    c_.link.sendTelegram(mbus::sndNke(static_cast<std::uint8_t>(address & 0xFF)));
}

// Broadcast wins even when no meter is in hand. Every M-Bus slave answers to 0xFE, so this suits a
// bus with a single meter.
int PrimaryScan::singleTarget() const {
    if (c_.settings().broadcast) return 0xFE;
    return addressNumber(c_.state.currentAddress);
}

// With the count at zero, the first reply of a new read is not compared with the last telegram of
// the previous one.
void PrimaryScan::beginSingleRead() {
    telegrams_ = 0;
    lastTelegram_.clear();
    repeated_ = false;
}

// The controls a scan greys out beside the gate's starters, and gives back at its end.
constexpr Control kHeldByScan[] = {Control::ReadAll,     Control::ReadOnce,    Control::GroupAdvanced,
                                   Control::FindId,      Control::FindAll,     Control::CommandSend,
                                   Control::AutoAddress};

void PrimaryScan::startOrStop(const Range& range) {
    auto& w = c_.window;
    auto& st = c_.state;
    // This test has to come before the gate's: a running scan holds the gate, so the busy check
    // would return first and the scan could not be stopped.
    if (st.scanRunning) {
        stopScan();
        return;
    }
    if (c_.gate.busy()) return;
    if (!range.given) return;
    // The table is only offered for clearing once the link is there, so a missing port wipes nothing.
    if (!c_.link.openLink()) return;
    if (!decideClearTable(c_)) {
        c_.link.closeLink();
        return;
    }
    w.setTimer(Timer::KeepAlive, false);
    int from = range.from, to = range.to;
    // A range typed as 20 to 5 is scanned as 5 to 20, and the boxes are changed to match. askNext
    // only counts upwards, so an unswapped range would end after its first address.
    if (from > to) {
        std::swap(from, to);
        w.showScanRange(from, to);
    }
    lastAddress_ = to;
    st.scanAddress = from;
    found_ = 0;
    startMs_ = c_.platform.scheduler().elapsedMs();
    const BusSettings s = c_.settings();
    // M-Bus slaves carry out a command to 0xFF without answering, so there is no acknowledgement
    // to wait for and a fixed pause takes its place.
    if (s.globalInit) {
        sendNke(0xFF);
        c_.platform.scheduler().sleep(kGlobalInitWaitMs);
    }
    requestScanAddress(false);
    st.retryCount = 0;
    // Set before the respond timer starts, because the tick and the decoder both read it: replies
    // are then appended as new rows and the scan steps on.
    st.scanRunning = true;
    w.setCaption(Control::FindPrimary, "Stop");
    c_.gate.begin(Activity::Scan, &w.control(Control::FindPrimary));
    for (Control held : kHeldByScan) w.setEnabled(held, false);
    w.setProgressRange(0, to - from);
    w.setProgress(0);
    w.showProgress(true);
    w.setTimer(Timer::ReadAll, false);
    w.setTimer(Timer::Secondary, false);
    w.setTimer(Timer::Respond, true);
}

// Reached from the button and from askNext after the last address, so both ends give back the
// controls and report the meters found so far.
void PrimaryScan::stopScan() {
    auto& w = c_.window;
    w.setCaption(Control::FindPrimary, c_.italian() ? "Cerca" : "Find");
    w.setTimer(Timer::Respond, false);
    c_.state.scanRunning = false;
    c_.state.fullReadMode = false;
    for (Control held : kHeldByScan) w.setEnabled(held, true);
    w.showProgress(false);
    w.setProgress(0);
    c_.finish();
    w.reportFound(found_, c_.platform.scheduler().elapsedMs() - startMs_);
}

// With SND_NKE in use only the reset is sent; onReplyTick purges the buffer, requests the data and
// logs the address when 0xE5 arrives.
void PrimaryScan::requestScanAddress(bool logLine) {
    const int a = c_.state.scanAddress;
    if (c_.settings().useNke) {
        sendNke(a);
        return;
    }
    // The tail of a cut reply must not spoil the next address.
    c_.link.purgeSerial(true);
    c_.link.sendRequest(a);
    if (logLine) c_.log.append("Reading device " + std::to_string(a));
}

// Does not touch retryCount, which onReplyTick has just raised; resetting it here would repeat a
// silent address without end.
void PrimaryScan::repeatRequest() {
    const bool nke = c_.settings().useNke;
    requestScanAddress(true);
    if (!nke) c_.link.clearArrived();
}

void PrimaryScan::askNext() {
    auto& st = c_.state;
    auto& w = c_.window;
    ++st.scanAddress;
    st.retryCount = 0;
    // The upper end is itself scanned: for 5 to 20 the scan stops when the address becomes 21.
    if (st.scanAddress > lastAddress_) {
        stopScan();
        return;
    }
    c_.link.clearArrived();
    if (c_.settings().useNke) {
        sendNke(st.scanAddress);
        if (w.progress() < w.progressMaximum()) w.setProgress(w.progress() + 1);
    } else {
        requestScanAddress(true);
        if (w.progress() < w.progressMaximum() - 1) w.setProgress(w.progress() + 1);
    }
}

// Guards against a meter that announces more records without end. The count includes the reply
// just handled, so after the sixteenth telegram no further one is requested.
bool PrimaryScan::mayReadMore() {
    if (repeated_) {
        c_.log.append("Multi-telegram read stopped: the meter sent the same telegram again");
        return false;
    }
    if (telegrams_ >= kMaxTelegrams) {
        c_.log.append("Multi-telegram read stopped after " + std::to_string(kMaxTelegrams) + " telegrams");
        return false;
    }
    return true;
}

void PrimaryScan::dropPendingFilterReads() {
    auto& st = c_.state;
    st.pendingManufacturerFilterRead = st.pendingIdFilterRead = st.pendingMediumFilterRead = false;
}

void PrimaryScan::runPendingFilterReads() {
    auto& st = c_.state;
    // Holds pointers to the flags, so the loop clears them in the shared state and not in a copy.
    const std::pair<bool*, std::function<void()>*> reads[] = {
        {&st.pendingManufacturerFilterRead, &hooks_.readManufacturerFilter},
        {&st.pendingIdFilterRead, &hooks_.readIdFilter},
        {&st.pendingMediumFilterRead, &hooks_.readMediumFilter}};
    for (auto [pending, start] : reads) {
        if (!*pending) continue;
        c_.platform.scheduler().sleep(kFilterReadWaitMs);
        *pending = false;
        // The flag is already cleared here, so a read without a hook is dropped and does not stay
        // queued.
        if (*start) (*start)();
    }
}

void PrimaryScan::onReplyTick() {
    auto& w = c_.window;
    auto& st = c_.state;
    const auto received = c_.link.takeReceived();
    if (!received) return;  // a gateway's packet is still awaited
    const common::Bytes& reply = *received;
    const bool scanning = st.scanRunning;

    if (reply.empty()) {
        if (!scanning) {
            c_.log.append("No response from address " + st.currentAddress);
            w.setTimer(Timer::Respond, false);
            st.fullReadMode = false;
            st.moreRecords = false;
            st.rereadPending = false;  // a re-read that got no answer is over
            // Without an answer the filter write is unconfirmed, so the reads that were to follow
            // it are cancelled.
            dropPendingFilterReads();
            beginSingleRead();
            c_.finish();
            return;
        }
        // With a retry setting of 1 a silent address is asked twice; the second miss makes the
        // count 2 and falls through to askNext.
        if (++st.retryCount <= c_.retry()) {
            repeatRequest();
            return;
        }
    } else if (reply.size() == 1 && reply[0] == 0xE5) {
        c_.log.append("0xE5 (Acknowledge) 1");
        c_.link.clearArrived();
        // A receiver's filter write ends with its acknowledgement: there is no meter to read.
        const bool filterWrite =
            st.pendingManufacturerFilterRead || st.pendingIdFilterRead || st.pendingMediumFilterRead;
        // Here 0xE5 answers the reset, so the data request follows and the tick ends. In other
        // cases the acknowledgement is the whole answer and control goes on to the steps below.
        if (c_.settings().useNke && !filterWrite) {
            c_.link.purgeSerial(true);
            if (scanning) {
                c_.link.sendRequest(st.scanAddress);
                c_.log.append("Reading device " + std::to_string(st.scanAddress));
            } else if (const int target = singleTarget(); target >= 0) {
                c_.link.sendRequest(target);
            }
            return;
        }
    } else {
        const bool valid = c_.decodeReply(reply);
        if (valid && scanning) ++found_;  // a valid reply ends its address: one meter each
        if (!scanning) {
            // Compared before lastTelegram_ is overwritten; the other way round each telegram
            // would equal itself.
            repeated_ = telegrams_ > 0 && reply == lastTelegram_;
            lastTelegram_ = reply;
            ++telegrams_;
        }
        // Only a scan repeats after an invalid reply; a single read goes on to its closing steps.
        if (!valid && scanning && ++st.retryCount <= c_.retry()) {
            repeatRequest();
            return;
        }
    }

    if (scanning) {
        askNext();
        return;
    }
    // The reply just handled belonged to the command, so the meter is now asked for its data.
    // Clearing the flag keeps this to one extra read.
    if (st.rereadPending) {
        c_.link.clearArrived();
        c_.link.purgeSerial(true);
        if (const int target = singleTarget(); target >= 0) c_.link.sendRequest(target);
        st.rereadPending = false;
        return;
    }
    // The flag is cleared before asking again, so the read continues only if the next telegram
    // announces more records itself.
    if (st.moreRecords && c_.settings().multiTelegram) {
        st.moreRecords = false;
        if (mayReadMore()) {
            c_.link.purgeSerial(true);
            if (const int target = singleTarget(); target >= 0) c_.link.sendRequest(target);
            return;
        }
    }
    w.setTimer(Timer::Respond, false);
    st.fullReadMode = false;
    beginSingleRead();
    // The operation is closed before the queued filter reads start, as each of them begins work of
    // its own.
    c_.finish();
    runPendingFilterReads();
}

}  // namespace ops
