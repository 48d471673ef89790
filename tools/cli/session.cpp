/*
 * Wires the bus operations to the command line's window, rows and log, and runs the one command
 * the options name. start() hands the command to its operation, window timers then drive it, and
 * decoded telegrams come back through onDecoded, which prints them and passes them to onMeter. The
 * answer to a free command takes a separate path through onAnswerTick. The operations share the
 * state, the link and the gate through bus_, and running() tells the caller when to stop letting
 * events run.
 */
#include "tools/cli/session.h"

#include <algorithm>
#include <cstdio>

#include "mbus/telegram_json.h"
#include "mbus/tovik_commands.h"
#include "operations/link_name.h"

namespace cli {

namespace {

links::LinkHooks linkHooks(ops::OperationState& state, ops::BusGate& gate) {
    links::LinkHooks hooks;
    hooks.linkClosed = [&state] { state.fullReadMode = false; };
    hooks.secretOf = mbus::tovik::secretOf;
    hooks.operationRunning = [&gate] { return gate.busy(); };
    return hooks;
}

// One decimal place, so 12345 ms reads "12.3 s".
std::string seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

}  // namespace

Session::Session(platform::Platform& platform, const Options& options, Settings settings, Output& output)
    : platform_(platform),
      options_(options),
      settings_(std::move(settings)),
      out_(output),
      log_(output, platform.scheduler()),
      link_(
          platform, log_, [this] { return settings_.link; }, linkHooks(state_, gate_)),
      rows_(state_, ops::kColModel + 1 + settings_.extraColumns),
      replies_(
          rows_, state_, [this] { return settings_.decodeApator; }, platform.clock(), platform.locale(),
          decodeLog_),
      window_(platform.scheduler(), log_),
      bus_{platform, window_, [this] { return settings_.bus; }, state_, link_, log_, rows_, replies_, gate_},
      wait_(
          platform.scheduler(), link_, [this] { return settings_.bus.baud; }, log_,
          [this] { return settings_.bus.fastReplies; }) {
    // A connection still being set up counts as work too, so that a command waiting for its link
    // is not taken for finished.
    gate_.alsoBusy = [this] { return link_.connectWaiting(); };
    replies_.setDecodedHook([this](const mbus::DecodedTelegram& d) { onDecoded(d); });
    if (options_.db) {
        history_ = std::make_unique<HistoryRecorder>(*options_.db, log_);
        replies_.setReadingHook([this](const common::Bytes& reply, const mbus::DecodedTelegram& d) {
            history_->add(history::readingOf(reply, d, platform_.clock().utcMs(), ops::linkName(link_)));
        });
    }
    // The search's progress is read from its own log lines. "Checking " is 9 characters and the
    // mask 8, hence the minimum length of 17; a change to that wording would stop the counters.
    log_.seen = [this](const std::string& line) {
        if (line.rfind("Checking ", 0) != 0 || line.size() < 17) return;
        ++masks_;
        // The top level's mask has its one digit at the start position, every other one a wildcard.
        const std::string digits = line.substr(9, 8);
        // The start position is the last digit when the bus asks the least significant digit
        // first, otherwise the first. For example, "3FFFFFFF" with the most significant digit
        // first has seven F and a 3 in front, so topMask_ becomes 4, the fourth of ten.
        const std::size_t top = settings_.bus.lsbFirst ? 7 : 0;
        if (std::count(digits.begin(), digits.end(), 'F') == 7 && digits[top] != 'F')
            topMask_ = digits[top] - '0' + 1;
    };

    // The reply timers the four commands arm (a read of one meter never batches), ticking
    // through the reply wait as the window's do.
    using T = ops::Timer;
    window_.setTick(
        T::Respond, [this] { scan_.onReplyTick(); }, &wait_);
    window_.setTick(
        T::Secondary, [this] { search_.onSelectionTick(); }, &wait_);
    window_.setTick(
        T::FreeCommand, [this] { onAnswerTick(); }, &wait_);
    for (T t : {T::Respond, T::Secondary, T::FreeCommand}) window_.setInterval(t, settings_.bus.timeoutMs);
    // The operations work with these copies in the shared state, so they have to be filled before
    // a command starts.
    state_.timeoutCopy = settings_.bus.timeoutMs;
    state_.retryCopy = settings_.bus.retry;
    link_.state().packetCounter = 1;
}

Session::~Session() {
    // A search still running ends here, while everything it reaches is alive.
    search_.stopAndWait();
    window_.stopAllTimers();
    // The call is a toggle: without the check it would open a port that is closed.
    if (link_.state().serialOpen) link_.toggleSerialPort();
    finishHistory();
}

void Session::deliverHistoryLines() {
    if (history_) history_->deliverLines();
}

void Session::finishHistory() {
    if (history_) history_->finish();
}

// The loop also ends when the listener closes by itself, and then no timeout line is added. Events
// are processed in 10 ms slices, because the gateway's call can only be noticed while they run,
// and the interruption is checked between slices.
bool Session::waitForGateway(const std::function<bool()>& interrupted) {
    if (settings_.link.kind != links::LinkKind::Gateway) return true;
    link_.openListener(settings_.link.listenPortText);
    auto& scheduler = platform_.scheduler();
    const std::int64_t start = scheduler.elapsedMs();
    while (link_.state().listenerOpen && !link_.state().gatewayConnected) {
        if (interrupted() || scheduler.elapsedMs() - start >= options_.gatewayWaitS * 1000LL) break;
        scheduler.processEventsFor(10);
    }
    if (link_.state().gatewayConnected) return true;
    if (link_.state().listenerOpen)
        log_.append("No gateway has called port " + settings_.link.listenPortText + " in " +
                    std::to_string(options_.gatewayWaitS) + " s");
    return false;
}

bool Session::start() {
    startMs_ = platform_.scheduler().elapsedMs();
    switch (options_.command) {
        case Command::Scan:
            scan_.startOrStop({.given = true, .from = options_.from, .to = options_.to});
            break;
        case Command::Search:
            search_.find(options_.mask);
            break;
        case Command::Read:
            // Set before the read begins, because the link's close hook clears it again.
            state_.fullReadMode = options_.full;
            if (options_.address) {
                // The reader works on marked rows, so a primary address is first made into the
                // table's one marked row. A read by ID needs no row beforehand: it is a secondary
                // search with the full ID as its mask.
                rows_.holdAddress(*options_.address);
                reader_.readSelected();
            } else {
                search_.find(options_.id);
            }
            break;
        case Command::Send:
            command_.send(options_.text);
            break;
        case Command::History:  // no bus: printHistory
            break;
    }
    // False for the history command as well, which starts nothing on the bus.
    return running();
}

bool Session::running() const {
    return gate_.busy() || search_.searchRunning();
}

// The order of the cases matters: a scan and a search have their own way to end, and only what is
// left has its timers stopped and the bus released directly.
void Session::stop() {
    if (!running()) return;
    if (state_.scanRunning) {
        // The same call starts and stops, so it may be made only while scanRunning holds;
        // otherwise it would begin a new scan.
        scan_.startOrStop({});  // the scan's own Stop
    } else if (search_.searchRunning()) {
        search_.stopSearch();  // "Stop secondary": the worker ends after its wait
    } else {
        window_.stopAllTimers();
        bus_.finish();
    }
}

void Session::onDecoded(const mbus::DecodedTelegram& d) {
    // The lines are taken before any return, so those of a failed or repeated telegram do not turn
    // up in the next meter's report.
    const std::vector<std::string> lines = decodeLog_.take();
    if (!d.ok) return;
    // insert() reports whether the ID is new, so a search prints and counts a meter once. Other
    // commands print each decoded telegram.
    if (options_.command == Command::Search && !printedIds_.insert(d.row.id).second) return;
    ++meters_;
    // The JSON text is needed for output or for onMeter, so with CSV and no listener it stays
    // empty and is not built.
    const std::string json =
        options_.format == Format::Json || onMeter ? mbus::telegramJson(d, lines, options_.full) : "";
    if (options_.format == Format::Json)
        out_.result(json);
    else
        out_.result(csvLine(d.row), "\r\n");
    if (onMeter) onMeter(d.row.id, json);
}

std::string Session::csvLine(const mbus::MeterRow& r) const {
    std::vector<std::string> cells(static_cast<std::size_t>(ops::kColModel + 1 + settings_.extraColumns));
    ops::putMeterCells(cells, r);
    // The value cell is written a second time, with the platform's decimal separator replaced by
    // the one chosen for the export.
    cells[ops::kColValue] =
        ops::csv::exportValue(r.value, platform_.locale().decimalSeparator(), settings_.separators.decimal);
    return ops::csv::exportLine(cells, settings_.separators.field);
}

void Session::onAnswerTick() {
    // What the tick takes is what has arrived now: nothing runs between the look and the take.
    const common::Bytes arrived = link_.peekArrived();
    command_.onAnswerTick();
    if (window_.timer(ops::Timer::FreeCommand).enabled()) return;  // a gateway's packet is still awaited
    const std::string answer = options_.ascii ? ops::printableAnswer(arrived) : common::hexLine(arrived);
    if (options_.format == Format::Json)
        out_.result("{\"answer\": " + mbus::jsonString(answer) + "}");
    else
        out_.result(answer, "\r\n");
}

std::string Session::progressLine() const {
    const std::string elapsed = seconds(platform_.scheduler().elapsedMs() - startMs_);
    const std::string meters = std::to_string(meters_) + (meters_ == 1 ? " meter" : " meters");
    switch (options_.command) {
        case Command::Scan: {
            // The limits may be given in either order. For 20 to 10 with address 13 being asked,
            // low is 10, all is 11 and done is 3, so the line shows 3/11.
            const int low = std::min(options_.from, options_.to), high = std::max(options_.from, options_.to);
            const int all = high - low + 1;
            const int done = state_.scanRunning ? std::clamp(state_.scanAddress - low, 0, all) : all;
            return "scan: " + std::to_string(done) + "/" + std::to_string(all) + " addresses, " + meters +
                   ", " + elapsed;
        }
        case Command::Search:
            // topMask_ is 0 until the first top-level mask has been logged, so the maximum makes
            // the display start at 1/10.
            if (search_.searchRunning())
                return "search: top-level mask " + std::to_string(std::max(topMask_, 1)) + "/10, " +
                       std::to_string(masks_) + " masks sent, " + meters + ", " + elapsed;
            return "search: " + meters + ", " + elapsed;
        case Command::Read:
            return "read: " + meters + ", " + elapsed;
        case Command::Send:
            return "send: " + elapsed;
        case Command::History:
            break;
    }
    return elapsed;
}

}  // namespace cli
