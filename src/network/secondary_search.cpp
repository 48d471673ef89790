/*
 * Finds meters by secondary ID and reads them in. For one ID, the timer handler goes through
 * selection, acknowledgement, request and decoding, and the same path sets a new primary address
 * while addressPending is set. For FFFFFFFF a worker thread tries the ten values of one digit with
 * the others as wildcards, and narrows the mask where several meters seem to answer. The worker
 * reaches the form through functions posted to the user-interface thread; stopSearch ends it, and
 * finishOnUi then joins it and restores the controls.
 */
#include "network/secondary_search.h"

#include <condition_variable>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "mbus/config_commands.h"
#include "network/reply_wait.h"
#include "network/timer_set_batch.h"

namespace network {

namespace {

constexpr std::uint8_t kSelectAddress = 0xFD;
constexpr int kAutoAddressPauseMs = 200;

// These two kinds share one receive buffer, as takeReply shows; Xport has its own.
bool networkBuffered(links::LinkKind k) {
    return k == links::LinkKind::Gateway || k == links::LinkKind::Lumo;
}

}  // namespace

// Positions run from 8, the leftmost digit, down to 1. With d[8] = 3 and the rest wildcards the
// line is "Checking 3FFFFFFF...".
std::string checkingLine(const SearchDigits& d) {
    std::string line = "Checking ";
    for (int p = 8; p >= 1; --p) line += d[p] == kWildcard ? 'F' : static_cast<char>('0' + d[p]);
    return line + "...";
}

// ---- the worker

SecondaryIDThread::SecondaryIDThread(SecondarySearch& owner, BusContext& context, SearchSetup setup)
    : owner_(owner), c_(context), setup_(setup) {}

bool SecondaryIDThread::stopped() const {
    return c_.state.stopSearch.load();
}

// Just the serial port can be found closed here; the network kinds count as open.
bool SecondaryIDThread::linkOpen() const {
    return setup_.link != links::LinkKind::Serial || c_.link.state().serialOpen;
}

// The lambda captures the form and not this object, which lives on the worker thread's stack and
// can be gone before the post runs.
void SecondaryIDThread::advanceBar() {
    owner_.post([&f = c_.form] { advanceProgress(f.ProgressBar1); });
}

// Without fastReplies this sleeps the whole timeout. Otherwise it polls until the FrameWatch
// reports the reply as ready. At the timeout the watch may grant one extension; after that ready()
// alone ends the loop.
void SecondaryIDThread::waitReply() {
    auto& scheduler = c_.platform.scheduler();
    const int timeout = c_.state.timeoutCopy.load();
    if (!setup_.fastReplies) {
        scheduler.sleep(timeout);
        return;
    }
    const auto& ls = c_.link.state();
    const std::int64_t startMs = scheduler.elapsedMs();
    const std::int64_t writeMs = ls.lastWriteMs.load();
    // Estimates when the last request bit leaves the line, counting 11 bits per byte: 5 bytes at
    // 2400 baud are 55 bits, so about 22.9 ms after the write. With a negative write time the
    // start of the wait is used instead.
    const std::int64_t requestEndUs =
        writeMs < 0 ? startMs * 1000
                    : writeMs * 1000 +
                          bitTimeUs(static_cast<std::int64_t>(ls.lastWriteSize.load()) * 11, setup_.baud);
    FrameWatch watch;
    watch.start(startMs * 1000, requestEndUs, setup_.baud, setup_.link == links::LinkKind::Serial);
    bool extended = false;
    for (;;) {
        scheduler.sleep(ReplyWait::kPollMs);
        const std::int64_t nowMs = scheduler.elapsedMs();
        // Looks without removing: takeReply collects the bytes after the wait.
        const common::Bytes bytes = c_.link.peekReceived(setup_.link);
        std::size_t expected = 0;
        const FrameState state = frameState(bytes, &expected);
        if (watch.ready(nowMs * 1000, bytes.size(), state, expected)) return;
        if (!extended && nowMs - startMs >= timeout) {
            if (!watch.extendAtTimeout(nowMs * 1000, state, expected, bytes.size())) return;
            extended = true;
        }
    }
}

// Moves the reply out and leaves the buffer empty, so old bytes do not count for the next mask.
// The network buffers are swapped under bufferLock, so nothing that takes the same lock can get in
// between reading and emptying.
common::Bytes SecondaryIDThread::takeReply() {
    auto& ls = c_.link.state();
    switch (setup_.link) {
        case links::LinkKind::Gateway:
        case links::LinkKind::Lumo: {
            std::lock_guard lock(ls.bufferLock);
            ls.gatewayArrived = false;
            return std::exchange(ls.gatewayBuffer, {});
        }
        case links::LinkKind::Xport: {
            std::lock_guard lock(ls.bufferLock);
            return std::exchange(ls.xportBuffer, {});
        }
        case links::LinkKind::Serial:
            return c_.link.takeSerial();
    }
    return {};
}

// Asks the meter that the last mask selected for its data, through the selection address 0xFD.
// False means silence, a closed link or a reply that did not decode. The callers take it as a
// collision, since several selected meters talking at once garble each other.
bool SecondaryIDThread::readSelected() {
    try {
        c_.link.purgeSerial();
        if (networkBuffered(setup_.link)) c_.link.clearGatewayBuffer();
        c_.link.sendRequest(kSelectAddress);
    } catch (const std::exception&) {
        // A failed request is answered by silence, which the wait below reports.
    }
    waitReply();
    common::Bytes reply;
    try {
        if (!linkOpen()) {
            c_.log.append("No valid physical connection :) ");
            return false;
        }
        reply = takeReply();
    } catch (const std::exception&) {
        c_.log.append("Unknown exception in secondary search, code #1002...");
    }
    c_.link.clearGatewayBuffer();
    c_.link.clearXportBuffer();
    if (reply.empty()) return false;
    return owner_.decodeOnUi(reply);
}

// Gives two results. The return value says whether the search may go on, and each false comes with
// stopSearch set. answered says whether anything came back: the bytes are not examined, because
// overlapping acknowledgements of several meters need not look like one.
bool SecondaryIDThread::tryMask(const SearchDigits& digits, bool& answered) {
    answered = false;
    c_.log.append(checkingLine(digits));
    try {
        c_.link.purgeSerial();
        c_.link.sendTelegram(mbus::selectionTelegram(digits));
    } catch (const std::exception&) {
        c_.log.append("Unknown exception in secondary search, code #1001...");
        c_.state.stopSearch = true;
        return false;
    }
    waitReply();
    if (!linkOpen()) {
        c_.log.append("No valid physical connection...");
        c_.state.stopSearch = true;
        return false;
    }
    try {
        answered = !takeReply().empty();
    } catch (const std::exception&) {
        c_.log.append("Unknown exception in secondary search, code #1002...");
        c_.state.stopSearch = true;
        return false;
    }
    return true;
}

// Splits a mask that collided by trying 0 to 9 at the next digit. With the most significant digit
// first, 3FFFFFFF leads to 30FFFFFF through 39FFFFFF, and a collision at 31FFFFFF to 310FFFFF and
// on. The digits are passed by value, so a deeper level cannot disturb the caller's mask. Once all
// eight digits are fixed, q leaves 1..8 and the recursion ends.
void SecondaryIDThread::lowerLevel(SearchDigits digits, int p) {
    const int q = setup_.lsbFirst ? p + 1 : p - 1;
    if (q < 1 || q > 8) return;
    int v = 0, n = 0;
    while (v <= 9 && !stopped()) {
        digits[q] = v;
        if (setup_.lsbFirst)
            for (int i = q + 1; i <= 8; ++i) digits[i] = kWildcard;
        else
            for (int i = q - 1; i >= 1; --i) digits[i] = kWildcard;
        bool answered = false;
        if (!tryMask(digits, answered)) return;
        if (answered) {
            const bool found = readSelected();
            // A stop during the read ends here, before a failed read is logged as a collision.
            if (stopped()) return;
            if (!found) {
                c_.log.append("Collision");
                lowerLevel(digits, q);
            }
            // An answered mask is done with; repeats are for silence only.
            n = 0;
            ++v;
            continue;
        }
        // With retryCopy 2 a silent mask is sent three times: n has to reach 3 before the next
        // value is tried.
        if (++n > c_.state.retryCopy.load()) {
            n = 0;
            ++v;
        }
    }
}

// Top level of the search: runs the ten values of the first digit, position 8 or 1 depending on
// lsbFirst, and moves the bar once for each. A stop and a normal end both arrive at the last two
// lines, so the user interface is told in either case.
void SecondaryIDThread::Execute() {
    owner_.post([&f = c_.form] {
        f.ProgressBar1.minimum = 1;
        f.ProgressBar1.maximum = 10;
        f.ProgressBar1.setPosition(1);
        f.ProgressBar1.setVisible(true);
    });
    const int p = setup_.lsbFirst ? 1 : 8;
    int v = 0, n = 0;
    while (!stopped()) {
        SearchDigits digits{};
        try {
            digits.fill(kWildcard);
            digits[p] = v;
        } catch (const std::exception&) {
            c_.log.append("Unknown exception in secondary search, code #1000...");
            c_.state.stopSearch = true;
            break;
        }
        bool answered = false;
        if (!tryMask(digits, answered)) break;
        // Leftover acknowledgement bytes must not be taken for the data that readSelected asks
        // for.
        c_.link.clearGatewayBuffer();
        c_.link.clearXportBuffer();
        if (!answered) {
            if (++n > c_.state.retryCopy.load()) {
                n = 0;
                advanceBar();
                ++v;
            }
        } else {
            if (!readSelected()) {
                c_.log.append("Collision");
                lowerLevel(digits, p);
            }
            n = 0;
            advanceBar();
            ++v;
        }
        if (v > 9) break;
    }
    c_.state.stopSearch = true;
    // Must stay the last use of the owner: finishOnUi joins this thread and clears running_, after
    // which the owner may be destroyed.
    owner_.finishFromWorker();
}

// ---- the user-interface side

SecondarySearch::SecondarySearch(BusContext& context, BusHooks& hooks, PrimaryScan& scan)
    : c_(context), hooks_(hooks), scan_(scan) {}

SecondarySearch::~SecondarySearch() {
    stopAndWait();
}

// Call it on the user-interface thread. A plain join could hang, as the worker may be blocked in
// decodeOnUi until a posted function runs here. When the search has already ended, just the join
// is left.
void SecondarySearch::stopAndWait() {
    if (!running_) {
        if (worker_.joinable()) worker_.join();
        return;
    }
    c_.state.stopSearch = true;
    // The worker's last steps run here (its posts), so wait while letting events run.
    while (running_) c_.platform.scheduler().processEventsFor(10);
    if (worker_.joinable()) worker_.join();
}

void SecondarySearch::post(std::function<void()> fn) {
    c_.platform.scheduler().post(std::move(fn));
}

// For the worker thread alone: on the user-interface thread the wait would hold up the very
// function it waits for. A std::exception from decoding is caught inside the posted function so
// that ready still gets set; otherwise the worker would wait for good. Result is shared because
// both threads use it, and the last one to let go frees it.
bool SecondarySearch::decodeOnUi(const common::Bytes& reply) {
    struct Result {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        bool valid = false;
    };
    auto result = std::make_shared<Result>();
    post([this, reply, result] {
        bool valid = false;
        try {
            c_.state.matchById = true;
            valid = c_.decodeReply(reply);
        } catch (const std::exception&) {
            c_.log.append("Unknown exception in secondary search, code #1003...");
        }
        c_.state.matchById = false;
        std::lock_guard lock(result->mutex);
        result->valid = valid;
        result->ready = true;
        result->done.notify_all();
    });
    // Rows are matched by ID against the table as it is, so the next read waits for this write.
    std::unique_lock lock(result->mutex);
    // The predicate also covers a post that finishes before this wait begins.
    result->done.wait(lock, [&] { return result->ready; });
    return result->valid;
}

void SecondarySearch::finishFromWorker() {
    post([this] { finishOnUi(); });
}

void SecondarySearch::setSearchControls(bool enabled) {
    auto& f = c_.form;
    for (ui::Control* ctl : std::initializer_list<ui::Control*>{
             &f.Group_advanced, &f.Butt_find_primary, &f.Butt_find_id, &f.Butt_find_all, &f.Edit_id,
             &f.Butt_readall, &f.Butt_readonce, &f.Butt_load_data, &f.Butt_save_data, &f.Check_broadcast,
             &f.Butt_command_send, &f.BitBtn22})
        ctl->setEnabled(enabled);
}

void SecondarySearch::finishOnUi() {
    auto& f = c_.form;
    // The worker has posted its last step; it only leaves now.
    if (worker_.joinable()) worker_.join();
    f.Timer_respond.setEnabled(false);
    f.Timer_secondary.setEnabled(false);
    setSearchControls(true);
    f.Button1.setVisible(false);
    c_.link.purgeSerial();
    c_.state.scanRunning = false;
    c_.state.autoAddressing = false;
    f.ProgressBar1.setVisible(false);
    f.ProgressBar1.setPosition(0);
    c_.finish();
    c_.log.append("Secondary search thread terminated normally.");
    // Lets the loop in stopAndWait end.
    running_ = false;
}

// The reply is handled by Timer_secondaryTimer, so the callers enable that timer after the first
// selection.
void SecondarySearch::selectById(const std::string& id) {
    const common::Bytes frame = mbus::selectionById(id);
    if (frame.empty()) return;  // an ID with a wildcard or a letter selects nothing
    c_.link.purgeSerial();
    c_.link.sendTelegram(frame);
}

// The target is 0xFE for a broadcast or 0xFD for the meter selected just before.
void SecondarySearch::setAddressSelected(int target, int newAddress) {
    c_.link.sendTelegram(mbus::config::primaryAddressTelegram(static_cast<std::uint8_t>(target),
                                                              static_cast<std::uint8_t>(newAddress)));
}

void SecondarySearch::Butt_find_allClick() {
    if (c_.gate.busy()) return;
    c_.form.Edit_id.setText("FFFFFFFF");
    Butt_find_idClick();
}

void SecondarySearch::Button1Click() {
    c_.state.stopSearch = true;
}

// An ID other than FFFFFFFF takes one selection and leaves the rest to Timer_secondary. FFFFFFFF
// prepares the form and the shared state, then starts the worker.
void SecondarySearch::Butt_find_idClick() {
    auto& f = c_.form;
    auto& st = c_.state;
    if (c_.gate.busy()) return;
    const std::string id = f.Edit_id.text();
    if (id.size() != 8) {
        c_.log.append("Incorrect ID entered");
        return;
    }
    if (id != "FFFFFFFF") {
        if (!c_.link.openLink()) return;
        c_.gate.begin();
        selectById(id);
        c_.link.purgeSerial(true);
        if (networkBuffered(c_.link.chosenLink())) c_.link.clearGatewayBuffer();
        f.Timer_secondary.setEnabled(true);
        return;
    }

    if (!c_.link.openLink()) return;
    // Declining here closes the link and leaves the gate, the timers and the search controls as
    // they were.
    if (!decideClearTable(c_)) {
        c_.link.closeLink();
        return;
    }
    f.Timer_keepAlive.setEnabled(false);
    if (c_.settings.Global_init.checked()) {
        scan_.sendNke(0xFF);
        c_.platform.scheduler().sleep(1400);
    }
    c_.link.purgeSerial();
    c_.link.clearGatewayBuffer();
    c_.link.clearXportBuffer();
    st.retryCount = 0;
    f.ProgressBar1.minimum = 1;
    f.ProgressBar1.maximum = 10;
    f.ProgressBar1.setPosition(1);
    f.ProgressBar1.setVisible(true);
    c_.gate.begin();
    setSearchControls(false);
    f.Button1.setVisible(true);
    // Cleared before the thread starts, or Execute would leave its loop at once. The timeout and
    // the retry count are copied so that the worker does not have to read the form's controls.
    st.stopSearch = false;
    st.timeoutCopy = f.UD_timeout.position();
    st.retryCopy = c_.retry();

    SearchSetup setup{.lsbFirst = c_.settings.Check_LSB.checked(),
                      .link = c_.link.chosenLink(),
                      .fastReplies = c_.settings.Check_fastReply.checked(),
                      .baud = lineBaud(c_.settings)};
    // Assigning to a std::thread that is still joinable terminates the program.
    if (worker_.joinable()) worker_.join();
    running_ = true;
    auto& scheduler = c_.platform.scheduler();
    scheduler.workerStarted();
    // setup is captured by value, as the local is gone once this handler returns.
    worker_ = std::thread([this, setup, &scheduler] {
        scheduler.workerStarted();
        SecondaryIDThread thread(*this, c_, setup);
        thread.Execute();
        scheduler.workerFinished();
    });
}

// Setting a new address goes in steps: the acknowledgement of the selection triggers the address
// telegram, the next acknowledgement the data request, and the data is then decoded. Without
// addressPending the first acknowledgement leads straight to the request. An empty reply is
// treated as silence, while no value at all leaves everything as it is for a later tick.
void SecondarySearch::Timer_secondaryTimer() {
    auto& f = c_.form;
    auto& st = c_.state;
    const auto received = c_.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection... "});
    if (!received) return;
    const common::Bytes& reply = *received;
    if (reply.empty()) {
        if (st.addressPending) {
            c_.log.append("No response from device " + st.currentId);
            if (st.autoAddressing) {
                // With retry() 3 the selection goes out three times in all: once by setAddress and
                // twice here.
                if (++st.retryCount < c_.retry()) {
                    selectById(st.currentId);
                    return;
                }
                st.retryCount = 0;
            }
        } else {
            c_.log.append("No response from device " + f.Edit_id.text());
        }
        f.Timer_secondary.setEnabled(false);
        st.addressPending = false;
        // Auto addressing goes on through its timer even when this meter stayed silent; a manual
        // command ends here.
        if (st.autoAddressing) {
            if (hooks_.startAutoAddressTimer)
                hooks_.startAutoAddressTimer();
            else
                f.Timer_auto_address.setEnabled(true);
        } else {
            c_.finish();
        }
        return;
    }
    if (reply.size() == 1) {
        c_.log.append("0xE5 (Acknowledge)");
        c_.link.clearGatewayBuffer();
        c_.link.clearXportBuffer();
        if (st.addressPending) {
            setAddressSelected(kSelectAddress, f.UD_new_address.position());
            // Cleared so that the next acknowledgement leads to the data request instead of
            // another address telegram.
            st.addressPending = false;
            c_.link.purgeSerial(true);
        } else {
            c_.link.purgeSerial(true);
            c_.link.sendRequest(kSelectAddress);
        }
        return;
    }
    st.matchById = true;
    c_.decodeReply(reply);
    c_.link.clearGatewayBuffer();
    c_.link.clearXportBuffer();
    f.Timer_secondary.setEnabled(false);
    st.matchById = false;
    st.addressPending = false;
    st.scanRunning = false;
    // SND_NKE to 0xFD releases the selected meter, so that it does not answer along with the one
    // selected next.
    scan_.sendNke(kSelectAddress);
    if (st.autoAddressing) {
        if (hooks_.autoAddressAnswered) hooks_.autoAddressAnswered();
        // Bytes that arrive on the serial port during the pause, such as an answer to SND_NKE, are
        // purged before the next round.
        c_.platform.scheduler().sleep(kAutoAddressPauseMs);
        c_.link.purgeSerial();
        st.retryCount = 0;
        if (hooks_.startAutoAddressTimer)
            hooks_.startAutoAddressTimer();
        else
            f.Timer_auto_address.setEnabled(true);
    } else {
        // Outside auto addressing, the answer to the SND_NKE is awaited in the same way as for a
        // single read.
        scan_.beginSingleRead();
        f.Timer_respond.setEnabled(true);
    }
}

}  // namespace network
