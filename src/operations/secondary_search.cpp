/*
 * Finds meters by narrowing a wildcard ID: the digits 0 to 9 are tried at one position, a mask
 * that answers is read, and if its data are unusable the next position is tried beneath it. The
 * worker does the bus traffic of the full search but reaches the table and the window through
 * closures posted to the user-interface thread; decodeOnUi makes it wait for the result. In the
 * other direction, stopSearch and the copied timeout and retry count steer the worker. A typed ID
 * needs no worker: find sends the selection and onSelectionTick carries on from there.
 */
#include "operations/secondary_search.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "mbus/config_commands.h"
#include "mbus/frames.h"
#include "operations/reply_wait.h"
#include "operations/timer_set_batch.h"

namespace ops {

namespace {

constexpr std::uint8_t kSelectAddress = 0xFD;
constexpr int kAutoAddressPauseMs = 200;

}  // namespace

std::string checkingLine(const SearchDigits& d) {
    std::string line = "Checking ";
    // Position 8 is the leftmost digit of the ID and position 1 the rightmost, so d[8] = 3 with
    // wildcards elsewhere gives 3FFFFFFF.
    for (int p = 8; p >= 1; --p) line += d[p] == kWildcard ? 'F' : static_cast<char>('0' + d[p]);
    return line + "...";
}

namespace {

void showSearchProgress(WindowPort& w) {
    w.setProgressRange(1, 10);
    w.setProgress(1);
    w.showProgress(true);
}

// What the whole search greys out beside the gate's starters, and gives back at its end.
constexpr Control kHeldBySearch[] = {Control::GroupAdvanced, Control::FindPrimary, Control::FindId,
                                     Control::FindAll,       Control::EditId,      Control::ReadAll,
                                     Control::ReadOnce,      Control::LoadData,    Control::SaveData,
                                     Control::Broadcast,     Control::CommandSend, Control::AutoAddress};

}  // namespace

// ---- the worker

SecondaryIDThread::SecondaryIDThread(SecondarySearch& owner, BusContext& context, SearchSetup setup)
    : owner_(owner), c_(context), setup_(setup) {}

bool SecondaryIDThread::stopped() const {
    return c_.state.stopSearch.load();
}

bool SecondaryIDThread::linkOpen() const {
    return c_.link.linkUp();
}

void SecondaryIDThread::advanceBar() {
    // The closure holds the window and not this object, which lives on the worker's stack and may
    // be gone when the closure runs.
    owner_.post([&w = c_.window] { advanceProgress(w); });
}

namespace {

// The selection's acknowledgement may come late, in front of the data the read asked for: an E5
// is never part of an RSP_UD, so the data begin after it.
common::Bytes withoutLateAcks(common::Bytes bytes) {
    std::size_t acks = 0;
    while (acks < bytes.size() && bytes[acks] == mbus::kAck) ++acks;
    // Bytes that are nothing but acknowledgements stay as they are: E5 E5 68 becomes 68, while a
    // lone E5 remains E5.
    if (acks > 0 && acks < bytes.size()) bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(acks));
    return bytes;
}

}  // namespace

// Without fast replies this sleeps the whole timeout. Otherwise it polls the arrived bytes and
// lets FrameWatch decide; they are only peeked at, so the caller still has to take them.
void SecondaryIDThread::waitReply(bool forData) {
    auto& scheduler = c_.platform.scheduler();
    const int timeout = c_.state.timeoutCopy.load();
    if (!setup_.fastReplies) {
        scheduler.sleep(timeout);
        return;
    }
    const std::int64_t startMs = scheduler.elapsedMs();
    FrameWatch watch;
    watch.start(startMs * 1000, c_.link.requestEndUs(startMs * 1000, setup_.baud), setup_.baud,
                setup_.bitTimed);
    bool extended = false;
    for (;;) {
        scheduler.sleep(kReplyPollMs);
        const std::int64_t nowMs = scheduler.elapsedMs();
        common::Bytes bytes = c_.link.peekArrived();
        // Waiting for data, a lone late acknowledgement is not the answer yet.
        if (forData && !bytes.empty() && bytes.back() == mbus::kAck &&
            std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == mbus::kAck; }))
            bytes.clear();
        else if (forData)
            bytes = withoutLateAcks(std::move(bytes));
        std::size_t expected = 0;
        const FrameState state = frameState(bytes, &expected);
        if (watch.ready(nowMs * 1000, bytes.size(), state, expected)) return;
        // The timeout is acted on once. After an extension, ready ends the wait, either on a
        // finished frame or when the granted time has run out.
        if (!extended && nowMs - startMs >= timeout) {
            if (!watch.extendAtTimeout(nowMs * 1000, state, expected, bytes.size())) return;
            extended = true;
        }
    }
}

// Asks the meter selected by the preceding mask for its data through address 0xFD and returns
// whether they could be decoded. False covers silence, a closed link and data garbled by several
// meters alike; the callers treat them all as a collision.
bool SecondaryIDThread::readSelected(bool& lateAck) {
    lateAck = false;
    try {
        c_.link.purgeSerial();
        // Old bytes must go before the request is sent, or they would be taken for its answer.
        c_.link.clearArrived();
        c_.link.sendRequest(kSelectAddress);
    } catch (const std::exception&) {
        // A failed request is answered by silence, which the wait below reports.
    }
    waitReply(true);
    common::Bytes reply;
    try {
        if (!linkOpen()) {
            c_.log.append("No valid physical connection :) ");
            return false;
        }
        const common::Bytes taken = c_.link.takeArrived();
        reply = withoutLateAcks(taken);
        // Fewer bytes than were taken means that acknowledgements were stripped: E5 in front of a
        // frame sets lateAck, a lone E5 does not.
        lateAck = reply.size() < taken.size();
    } catch (const std::exception&) {
        c_.log.append("Unknown exception in secondary search, code #1002...");
    }
    c_.link.clearArrived();
    if (reply.empty()) return false;
    return owner_.decodeOnUi(reply);
}

// The return value and answered say different things: false means the whole search is over, and
// stopSearch has been set by then, so the outer levels of lowerLevel and run leave their loops
// too. A silent mask returns true with answered false.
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
        common::Bytes reply = c_.link.takeArrived();
        // A meter's data arriving now answer an earlier read that came too late for its wait, not
        // this selection: they are kept (the row is found by its ID) and what follows them decides.
        while (const std::size_t n = mbus::leadingDataFrame(reply)) {
            const auto end = reply.begin() + static_cast<std::ptrdiff_t>(n);
            owner_.decodeOnUi(common::Bytes(reply.begin(), end));
            reply.erase(reply.begin(), end);
        }
        // The value of the bytes doesn't matter: several meters acknowledging at once can garble
        // the E5, and that too shows that somebody matched.
        answered = !reply.empty();
    } catch (const std::exception&) {
        c_.log.append("Unknown exception in secondary search, code #1002...");
        c_.state.stopSearch = true;
        return false;
    }
    return true;
}

// Least significant digit first walks from position 1 up to 8, otherwise from 8 down to 1. The
// result may be 0 or 9, so hasNextPosition has to be asked before it is used as an index.
int SecondaryIDThread::nextPosition(int p) const {
    return setup_.lsbFirst ? p + 1 : p - 1;
}

bool SecondaryIDThread::hasNextPosition(int p) const {
    const int q = nextPosition(p);
    return q >= 1 && q <= 8;
}

// Splits a mask that is fixed up to position p by trying ten digits at the next one. After a
// collision on 3FFFFFFF, with the most significant digit first, it sends 30FFFFFF to 39FFFFFF and
// calls itself for those that collide again. The digits come by value, so a deeper level can't
// disturb the mask of the level above. Depth is limited by the eight positions.
void SecondaryIDThread::lowerLevel(SearchDigits digits, int p) {
    if (!hasNextPosition(p)) return;
    const int q = nextPosition(p);
    // v is the digit being tried, n the number of failed tries for it.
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
            bool lateAck = false;
            const bool found = readSelected(lateAck);
            // A stop during the read also makes it look failed; leaving here avoids logging a
            // collision and descending.
            if (stopped()) return;
            if (!found) c_.log.append("Collision");
            const bool narrower = hasNextPosition(q);
            // A late acknowledgement in front of valid data may be a second meter's: look below.
            if ((!found || lateAck) && narrower) lowerLevel(digits, q);
            // An answered mask is done with once it was read or searched below. A complete ID that
            // answered but gave no valid data (lost, late or cut on the way) cannot be narrowed, so it
            // is sent again like a silent mask: otherwise a single late reply loses the meter.
            if (found || narrower) {
                n = 0;
                ++v;
                continue;
            }
        }
        // The first try counts too: with a retry count of 2 a silent mask is sent three times
        // before the next digit.
        if (++n > c_.state.retryCopy.load()) {
            n = 0;
            ++v;
        }
    }
}

// Runs the top level on the worker thread: ten masks with one fixed digit, each going down into
// lowerLevel when its read is unclear. The bar moves once per top-level digit, however deep the
// search below it went.
void SecondaryIDThread::run() {
    owner_.post([&w = c_.window] { showSearchProgress(w); });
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
        // tryMask has already taken the answer; this drops what arrived since, before the selected
        // meter is read.
        c_.link.clearArrived();
        if (!answered) {
            if (++n > c_.state.retryCopy.load()) {
                n = 0;
                advanceBar();
                ++v;
            }
        } else {
            bool lateAck = false;
            const bool found = readSelected(lateAck);
            if (!found) c_.log.append("Collision");
            // A late acknowledgement in front of valid data may be a second meter's: look below.
            if (!found || lateAck) lowerLevel(digits, p);
            n = 0;
            advanceBar();
            ++v;
        }
        if (v > 9) break;
    }
    // Set on a normal end as well, so find has to clear the flag before it starts the next worker.
    c_.state.stopSearch = true;
    // Must be the last post: closures run in order, so the window is restored after the rows and
    // progress steps posted earlier.
    owner_.finishFromWorker();
}

// ---- the user-interface side

SecondarySearch::SecondarySearch(BusContext& context, BusHooks& hooks, PrimaryScan& scan)
    : c_(context), hooks_(hooks), scan_(scan) {}

SecondarySearch::~SecondarySearch() {
    stopAndWait();
}

// Belongs on the user-interface thread. A plain join during a search would deadlock, since the
// worker may be waiting in decodeOnUi for a closure that only this thread can run, and running_ is
// cleared by another such closure.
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

// Blocks the calling thread until the posted closure has run, so a call from the user-interface
// thread itself would never return.
bool SecondarySearch::decodeOnUi(const common::Bytes& reply) {
    struct Result {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        bool valid = false;
    };
    // Shared by the closure and the waiting worker, so the mutex outlives whichever of them lets
    // go last.
    auto result = std::make_shared<Result>();
    post([this, reply, result] {
        bool valid = false;
        try {
            c_.state.matchById = true;
            valid = c_.decodeReply(reply);
            // A meter read twice (a late reply and its read) is found once.
            if (valid) foundIds_.insert(c_.state.currentId);
        } catch (const std::exception&) {
            c_.log.append("Unknown exception in secondary search, code #1003...");
        }
        // Reached after an exception too, so matchById doesn't leak into later decodes and the
        // worker is always woken.
        c_.state.matchById = false;
        std::lock_guard lock(result->mutex);
        result->valid = valid;
        result->ready = true;
        result->done.notify_all();
    });
    // Rows are matched by ID against the table as it is, so the next read waits for this write.
    std::unique_lock lock(result->mutex);
    result->done.wait(lock, [&] { return result->ready; });
    return result->valid;
}

void SecondarySearch::finishFromWorker() {
    post([this] { finishOnUi(); });
}

void SecondarySearch::setSearchControls(bool enabled) {
    for (Control held : kHeldBySearch) c_.window.setEnabled(held, enabled);
}

// Undoes what find set up for the full search. Joining first can't deadlock, because the worker
// needs nothing more from this thread once it has posted this call.
void SecondarySearch::finishOnUi() {
    auto& w = c_.window;
    // The worker has posted its last step; it only leaves now.
    if (worker_.joinable()) worker_.join();
    w.setTimer(Timer::Respond, false);
    w.setTimer(Timer::Secondary, false);
    setSearchControls(true);
    w.setVisible(Control::StopSearch, false);
    c_.link.purgeSerial();
    c_.state.scanRunning = false;
    c_.state.autoAddressing = false;
    w.showProgress(false);
    w.setProgress(0);
    c_.finish();
    c_.log.append("Secondary search thread terminated normally.");
    // Cleared late, so searchRunning stays true until the window is restored and the operation
    // finished.
    running_ = false;
    w.reportFound(static_cast<int>(foundIds_.size()), c_.platform.scheduler().elapsedMs() - startMs_);
}

void SecondarySearch::selectById(const std::string& id) {
    const common::Bytes frame = mbus::selectionById(id);
    if (frame.empty()) return;  // an ID with a wildcard or a letter selects nothing
    c_.link.purgeSerial();
    c_.link.sendTelegram(frame);
}

void SecondarySearch::setAddressSelected(int target, int newAddress) {
    c_.link.sendTelegram(mbus::config::primaryAddressTelegram(static_cast<std::uint8_t>(target),
                                                              static_cast<std::uint8_t>(newAddress)));
}

void SecondarySearch::findAll() {
    if (c_.gate.busy()) return;
    c_.window.showSearchId("FFFFFFFF");
    find("FFFFFFFF");
}

void SecondarySearch::stopSearch() {
    c_.state.stopSearch = true;
}

// A typed ID is sent at once and its answer handled by the selection timer; the wildcard ID starts
// the worker. Both return before there is a result. The eight characters are checked here, but
// their content only in selectById.
void SecondarySearch::find(const std::string& id) {
    auto& w = c_.window;
    auto& st = c_.state;
    if (c_.gate.busy()) return;
    if (id.size() != 8) {
        c_.log.append("Incorrect ID entered");
        return;
    }
    if (id != "FFFFFFFF") {
        if (!c_.link.openLink()) return;
        typedId_ = id;
        // The gate is taken only once the link is open, so a failed opening leaves nothing to give
        // back.
        c_.gate.begin(Activity::Selection);
        selectById(id);
        c_.link.purgeSerial(true);
        c_.link.clearArrived();
        w.setTimer(Timer::Secondary, true);
        return;
    }

    if (!c_.link.openLink()) return;
    if (!decideClearTable(c_)) {
        c_.link.closeLink();
        return;
    }
    foundIds_.clear();
    // Taken after decideClearTable has returned, so the time spent there isn't part of the
    // reported duration.
    startMs_ = c_.platform.scheduler().elapsedMs();
    w.setTimer(Timer::KeepAlive, false);
    const BusSettings s = c_.settings();
    if (s.globalInit) {
        scan_.sendNke(0xFF);
        c_.platform.scheduler().sleep(1400);
    }
    c_.link.purgeSerial();
    c_.link.clearArrived();
    st.retryCount = 0;
    showSearchProgress(w);
    c_.gate.begin(Activity::Search);
    setSearchControls(false);
    w.setVisible(Control::StopSearch, true);
    // These three must be set before the thread starts: run leaves at once while stopSearch is
    // still true from the previous search, and the worker reads the timeout and retry count from
    // the copies.
    st.stopSearch = false;
    st.timeoutCopy = s.timeoutMs;
    st.retryCopy = s.retry;

    SearchSetup setup{.lsbFirst = s.lsbFirst,
                      .bitTimed = c_.link.bitTimed(),
                      .fastReplies = s.fastReplies,
                      .baud = s.baud};
    // Assigning to a std::thread that is still joinable would end the program.
    if (worker_.joinable()) worker_.join();
    running_ = true;
    auto& scheduler = c_.platform.scheduler();
    scheduler.workerStarted();
    // setup is captured by value, as the local one is gone when find returns.
    worker_ = std::thread([this, setup, &scheduler] {
        scheduler.workerStarted();
        SecondaryIDThread thread(*this, c_, setup);
        thread.run();
        scheduler.workerFinished();
    });
}

// Advances a selection by one answer per tick: nothing, one byte or data. With a new address
// pending the exchange is select, E5, set address, E5, request, data; otherwise it is select, E5,
// request, data. The timer keeps running between these steps and is stopped on data or when the
// device is given up.
void SecondarySearch::onSelectionTick() {
    auto& w = c_.window;
    auto& st = c_.state;
    const auto received = c_.link.takeReceived(
        {.overloadLine = "Timer overload", .noLinkLine = "No valid physical connection... "});
    if (!received) return;
    const common::Bytes& reply = *received;
    if (reply.empty()) {
        if (st.addressPending) {
            c_.log.append("No response from device " + st.currentId);
            if (st.autoAddressing) {
                // Strictly less, so the first selection is part of the count: with retry() at 3
                // and the counter at 0, two repeats follow.
                if (++st.retryCount < c_.retry()) {
                    selectById(st.currentId);
                    return;
                }
                st.retryCount = 0;
            }
        } else {
            c_.log.append("No response from device " + typedId_);
        }
        w.setTimer(Timer::Secondary, false);
        st.addressPending = false;
        if (st.autoAddressing) {
            if (hooks_.startAutoAddressTimer)
                hooks_.startAutoAddressTimer();
            else
                w.setTimer(Timer::AutoAddress, true);
        } else {
            c_.finish();
        }
        return;
    }
    if (reply.size() == 1) {
        c_.log.append("0xE5 (Acknowledge)");
        c_.link.clearArrived();
        if (st.addressPending) {
            setAddressSelected(kSelectAddress, st.newAddress);
            // Cleared so that the next single byte, which acknowledges the new address, takes the
            // other branch and asks for the data.
            st.addressPending = false;
            c_.link.purgeSerial(true);
        } else {
            c_.link.purgeSerial(true);
            c_.link.sendRequest(kSelectAddress);
        }
        return;
    }
    // Set only around the decoding, so the row is looked up by ID here and not in later reads.
    st.matchById = true;
    c_.decodeReply(reply);
    c_.link.clearArrived();
    w.setTimer(Timer::Secondary, false);
    st.matchById = false;
    st.addressPending = false;
    st.scanRunning = false;
    // The meter stays selected until told otherwise; this deselects it, so it won't answer 0xFD
    // along with the next one.
    scan_.sendNke(kSelectAddress);
    if (st.autoAddressing) {
        if (hooks_.autoAddressAnswered) hooks_.autoAddressAnswered();
        c_.platform.scheduler().sleep(kAutoAddressPauseMs);
        c_.link.purgeSerial();
        st.retryCount = 0;
        if (hooks_.startAutoAddressTimer)
            hooks_.startAutoAddressTimer();
        else
            w.setTimer(Timer::AutoAddress, true);
    } else {
        // The operation isn't finished here: the single read takes over on the Respond timer.
        scan_.beginSingleRead();
        w.setTimer(Timer::Respond, true);
    }
}

}  // namespace ops
