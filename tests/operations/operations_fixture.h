#pragma once
// The bus operations with no window at all: a window port and a meter table kept in plain
// values, a real link manager on the virtual world's COM1 with a simulated bus, the real reply
// decoder, and the real operations. The window's timers tick on the world's scheduler at the
// response timeout, as the main window's do with Fast replies off.
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/event_log.h"
#include "link/link_manager.h"
#include "operations/auto_address.h"
#include "operations/bus_context.h"
#include "operations/custom_command.h"
#include "operations/device_config.h"
#include "operations/meter_reader.h"
#include "operations/primary_scan.h"
#include "operations/reply_placement.h"
#include "operations/secondary_search.h"
#include "sim/devices/sim_bus.h"
#include "sim/devices/telegrams.h"
#include "sim/world/world.h"

namespace optest {

// The event log: lines from the search worker reach the list on the user-interface thread, in
// order with everything else that thread does, as the main window's log does.
class UiLog : public common::EventLog {
public:
    explicit UiLog(platform::Scheduler& scheduler) : scheduler_(scheduler), ui_(std::this_thread::get_id()) {}
    void append(std::string line) override {
        if (std::this_thread::get_id() == ui_) {
            lines.push_back(std::move(line));
            return;
        }
        scheduler_.post([this, line = std::move(line)]() mutable { lines.push_back(std::move(line)); });
    }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    std::string last() const { return lines.empty() ? std::string() : lines.back(); }

    std::vector<std::string> lines;  // user-interface thread only

private:
    platform::Scheduler& scheduler_;
    std::thread::id ui_;
};

// A window timer: while enabled, the scheduler runs its tick every interval; enabling restarts
// the count, enabling it again while it runs changes nothing.
class TickingTimer : public ops::TimerPort {
public:
    TickingTimer(platform::Scheduler& scheduler, common::EventLog& log) : scheduler_(scheduler), log_(log) {}
    ~TickingTimer() override { stopCounting(); }
    TickingTimer(const TickingTimer&) = delete;
    TickingTimer& operator=(const TickingTimer&) = delete;

    // The interval is asked each time the timer is armed.
    void tickWith(std::function<int()> intervalMs, std::function<void()> tick) {
        interval_ = std::move(intervalMs);
        tick_ = std::move(tick);
    }
    void setEnabled(bool on) override {
        if (on == on_) return;
        on_ = on;
        stopCounting();
        if (!on) {
            ++stops;
            return;
        }
        ++arms;
        if (tick_ && interval_) id_ = scheduler_.startTimer(interval_(), [this] { fire(); });
    }
    bool enabled() const override { return on_; }

    int arms = 0, stops = 0, ticks = 0;

private:
    void fire() {
        ++ticks;
        // A failing tick is reported, as the window's timers report theirs, and the timer goes on.
        try {
            tick_();
        } catch (const std::exception& e) {
            log_.append(e.what());
        }
    }
    void stopCounting() {
        if (id_) scheduler_.stopTimer(id_);
        id_ = 0;
    }

    platform::Scheduler& scheduler_;
    common::EventLog& log_;
    std::function<int()> interval_;
    std::function<void()> tick_;
    bool on_ = false;
    platform::Scheduler::TimerId id_ = 0;
};

// A control as the operations see it: usable or greyed out, shown or hidden, its caption.
struct TestControl : ops::Switch {
    bool enabled() const override { return on; }
    void setEnabled(bool enable) override { on = enable; }
    bool on = true;
    bool visible = true;
    std::string caption;
};

class TestWindow : public ops::WindowPort {
public:
    static constexpr ops::Timer kTimers[] = {
        ops::Timer::Respond,     ops::Timer::Secondary,   ops::Timer::Set,      ops::Timer::ReadAll,
        ops::Timer::FreeCommand, ops::Timer::AutoAddress, ops::Timer::KeepAlive};

    static constexpr ops::Control kControls[] = {
        ops::Control::FindPrimary, ops::Control::FindId,      ops::Control::FindAll,
        ops::Control::StopSearch,  ops::Control::EditId,      ops::Control::ReadOnce,
        ops::Control::ReadAll,     ops::Control::GroupSearch, ops::Control::GroupAdvanced,
        ops::Control::CommandSend, ops::Control::LoadData,    ops::Control::SaveData,
        ops::Control::Broadcast,   ops::Control::AutoAddress, ops::Control::NewId,
        ops::Control::SetId};

    TestWindow(platform::Scheduler& scheduler, common::EventLog& log) {
        for (ops::Timer t : kTimers) timers_.emplace(t, std::make_unique<TickingTimer>(scheduler, log));
        for (ops::Control c : kControls) controls_[c];
        controls_[ops::Control::StopSearch].visible = false;  // shown while a search runs
    }

    TickingTimer& timer(ops::Timer t) override { return *timers_.at(t); }
    TestControl& control(ops::Control c) override { return controls_.at(c); }
    void setVisible(ops::Control c, bool visible) override { controls_.at(c).visible = visible; }
    void setCaption(ops::Control c, const std::string& caption) override {
        controls_.at(c).caption = caption;
    }

    void setProgressRange(int minimum, int maximum) override {
        progressMin = minimum;
        progressMax = maximum;
    }
    void setProgress(int position) override { progressAt = position; }
    int progress() const override { return progressAt; }
    int progressMaximum() const override { return progressMax; }
    void showProgress(bool visible) override { progressShown = visible; }

    void showScanRange(int low, int high) override { scanRange = {low, high}; }
    void showSearchId(const std::string& id) override { searchId = id; }
    void showNewAddress(int address) override { newAddresses.push_back(address); }
    void clearBroadcast() override { broadcastCleared = true; }
    void showHexCommand() override { hexShown = true; }
    // Every control but "Auto address" itself is greyed out, and comes back as it was.
    void holdForAutoAddress(bool hold) override {
        if (hold) {
            held_.clear();
            for (auto& [c, state] : controls_) {
                if (c == ops::Control::AutoAddress) continue;
                held_.emplace_back(&state, state.on);
                state.on = false;
            }
        } else {
            for (auto [state, on] : held_) state->on = on;
            held_.clear();
        }
        holding = hold;
    }
    // The receivers' boxes are not part of these operations.
    void setText(ops::Control, const std::string&) override {}
    void setChecked(ops::Control, bool) override {}
    void showFilters(const std::vector<std::string>&) override {}
    void reportFound(int meters, std::int64_t ms) override {
        foundMeters = meters;
        foundMs = ms;
    }

    bool anyTimerEnabled() {
        return std::any_of(std::begin(kTimers), std::end(kTimers),
                           [this](ops::Timer t) { return timer(t).enabled(); });
    }
    // Which controls are usable now, to compare before and after an operation.
    std::map<ops::Control, bool> usable() const {
        std::map<ops::Control, bool> out;
        for (const auto& [c, state] : controls_) out[c] = state.on;
        return out;
    }

    int progressMin = 0, progressMax = 100, progressAt = 0;
    bool progressShown = false;
    std::pair<int, int> scanRange{-1, -1};
    std::string searchId;
    std::vector<int> newAddresses;
    bool broadcastCleared = false, hexShown = false, holding = false;
    int foundMeters = -1;  // what the last scan or search reported
    std::int64_t foundMs = -1;

private:
    std::map<ops::Timer, std::unique_ptr<TickingTimer>> timers_;
    std::map<ops::Control, TestControl> controls_;
    std::vector<std::pair<TestControl*, bool>> held_;
};

// The meter table: row 0 holds the headings, the last row is the empty one new meters go into.
class TestRows : public ops::MeterRows {
public:
    static constexpr int kColumns = ops::kColModel + 1;
    using Row = std::array<std::string, kColumns>;

    explicit TestRows(ops::OperationState& state) : state_(state) { clear(); }

    // Types rows in by hand, as an imported list gives them: {ID, Addr.}; the empty row follows.
    void typeRows(const std::vector<std::pair<std::string, std::string>>& rows) {
        clear();
        rows_.resize(rows.size() + 2);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows_[i + 1][ops::kColId] = rows[i].first;
            rows_[i + 1][ops::kColAddress] = rows[i].second;
        }
    }
    // Marks a row; `inHand` also makes it the row clicked last.
    void mark(int row, bool inHand = false) {
        marks_.insert(row);
        if (inHand) takeInHand(row);
    }
    // The IDs of the data rows, in table order.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (int r = 1; r < rowCount(); ++r)
            if (!rows_[r][ops::kColId].empty()) out.push_back(rows_[r][ops::kColId]);
        return out;
    }
    int currentRow() const { return currentRow_; }

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    std::string cell(int col, int row) const override {
        if (row < 1 || row >= rowCount() || col < 0 || col >= kColumns) return {};
        return rows_[row][col];
    }
    int countSelectedRows() const override {
        return static_cast<int>(
            std::count_if(marks_.begin(), marks_.end(), [this](int r) { return r < rowCount(); }));
    }
    std::optional<int> nextSelectedRow(int row) const override {
        const auto next = marks_.upper_bound(std::max(row, 0));
        if (next == marks_.end() || *next >= rowCount()) return std::nullopt;
        return *next;
    }
    int selectedRow() const override { return selected_; }

    int appendMeterRow(const mbus::MeterRow& values, const RowWritten& written = {}) override {
        const int row = rowCount() - 1;
        write(row, values);
        if (written) written(row);
        if (rowCount() < ops::kMaxMeterRows) rows_.emplace_back();
        return row;
    }
    int updateRowsByAddress(int address, const mbus::MeterRow& values,
                            const RowWritten& written = {}) override {
        return rewriteWhere(ops::kColAddress, std::to_string(address), values, written);
    }
    int updateRowsById(const std::string& id, const mbus::MeterRow& values,
                       const RowWritten& written = {}) override {
        const int count = rewriteWhere(ops::kColId, id, values, written);
        if (count > 0) return count;
        appendMeterRow(values, written);
        return 1;
    }
    void selectMeterRow() override {
        if (state_.currentAddress.empty()) state_.currentAddress = ops::kNoAddress;
        if (state_.currentId == "FFFFFFFF") state_.currentAddress = ops::kNoAddress;
        for (int r = rowCount() - 1; r >= 1; --r) {
            if (rows_[r][ops::kColAddress] == state_.currentAddress) {
                currentRow_ = r;
                return;
            }
        }
    }
    void takeInHand(int row) override {
        selected_ = row;
        currentRow_ = row;
        state_.currentId = cell(ops::kColId, row).substr(0, 8);
        state_.currentAddress = cell(ops::kColAddress, row).substr(0, 8);
        selectMeterRow();
    }
    void setCell(int col, int row, const std::string& text) override {
        if (row >= 1 && row < rowCount() && col >= 0 && col < static_cast<int>(Row{}.size()))
            rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
    }
    void clear() override {
        rows_.assign(2, Row{});
        rows_[0][ops::kColId] = "ID";
        rows_[0][ops::kColAddress] = "Addr.";
        marks_.clear();
    }

private:
    void write(int row, const mbus::MeterRow& v) {
        const std::pair<int, const std::string*> cells[] = {{ops::kColId, &v.id},
                                                            {ops::kColAddress, &v.address},
                                                            {ops::kColManufacturer, &v.manufacturer},
                                                            {ops::kColValue, &v.value},
                                                            {ops::kColUnit, &v.unit},
                                                            {ops::kColMedium, &v.medium},
                                                            {ops::kColTime, &v.time},
                                                            {ops::kColDate, &v.date},
                                                            {ops::kColStatus, &v.status},
                                                            {ops::kColPulse, &v.pulse},
                                                            {ops::kColModel, &v.model}};
        for (auto [col, text] : cells) rows_[row][col] = *text;
    }
    int rewriteWhere(int col, const std::string& text, const mbus::MeterRow& values,
                     const RowWritten& written) {
        int count = 0;
        for (int r = 1; r < rowCount(); ++r) {
            if (rows_[r][col] != text) continue;
            write(r, values);
            ++count;
            if (written) written(r);
        }
        return count;
    }

    ops::OperationState& state_;
    std::vector<Row> rows_;
    std::set<int> marks_;
    int selected_ = 0;
    int currentRow_ = 0;
};

// A water meter's RSP_UD: volume 123.456 m3 in its first record.
inline common::Bytes waterReply(int primary, const std::string& id) {
    return sim::rspUd(static_cast<std::uint8_t>(primary), id, "SIM", 1, 0x07, 0x11, 0x00,
                      {0x0C, 0x13, 0x56, 0x34, 0x12, 0x00});
}

// Every operation of the bus over the test window and table, on COM1 at 2400 baud.
struct OperationsBench {
    sim::World world;
    UiLog log{world.scheduler()};
    links::LinkSettings linkSettings{.portName = "COM1", .speedText = "2400", .parityText = "Even"};
    links::LinkManager link{world, log, [this] { return linkSettings; }};
    ops::BusSettings settings{.retry = 1, .timeoutMs = 500, .baud = 2400};
    ops::OperationState state;
    TestRows table{state};
    ops::ReplyDecoder replies{table, state, [] { return false; }, world.clock(), world.locale(), log};
    TestWindow window{world.scheduler(), log};
    ops::BusGate gate;
    ops::BusHooks hooks;
    ops::BusContext bus{world, window, [this] { return settings; }, state, link, log, table, replies, gate};
    ops::PrimaryScan scan{bus, hooks};
    ops::MeterReader reader{bus, scan};
    ops::SecondarySearch search{bus, hooks, scan};
    ops::CustomCommand command{bus};
    ops::DeviceConfig config{bus, hooks, scan, search};
    ops::AutoAddress autoAddress{bus, hooks, config};

    // The controls that start a bus operation, greyed out by the gate while one runs.
    static constexpr ops::Control kStarters[] = {
        ops::Control::FindPrimary, ops::Control::FindId,  ops::Control::FindAll,
        ops::Control::ReadOnce,    ops::Control::ReadAll, ops::Control::CommandSend,
        ops::Control::LoadData,    ops::Control::SetId,   ops::Control::AutoAddress};

    OperationsBench() {
        world.attachBus("COM1");  // an empty bus is still a device
        using ops::Timer;
        const auto timeout = [this] { return settings.timeoutMs; };
        window.timer(Timer::Respond).tickWith(timeout, [this] { scan.onReplyTick(); });
        window.timer(Timer::Secondary).tickWith(timeout, [this] { search.onSelectionTick(); });
        window.timer(Timer::ReadAll).tickWith(timeout, [this] { reader.onReadAllTick(); });
        window.timer(Timer::FreeCommand).tickWith(timeout, [this] { command.onAnswerTick(); });
        // Timer_set's batch mode picks who reads the reply: Read selected or a configuration command.
        window.timer(Timer::Set).tickWith(timeout, [this] {
            if (state.batchMode == ops::BatchMode::Read)
                reader.onBatchTick();
            else if (state.batchMode != ops::BatchMode::None)
                config.onBatchTick();
        });
        window.timer(Timer::AutoAddress)
            .tickWith([] { return ops::AutoAddress::kIntervalMs; }, [this] { autoAddress.onStepTick(); });
        for (ops::Control c : kStarters) gate.addStarter(window.control(c));
    }
    ~OperationsBench() { search.stopAndWait(); }

    sim::SimBus& simBus() { return world.bus("COM1"); }
    sim::SimMeter& meter(int primary, const std::string& id) {
        return simBus().addMeter({.primary = primary, .id = id, .reply = waterReply(primary, id)});
    }
    // Runs until no bus operation runs any more (or the virtual limit passes).
    bool runToEnd(std::int64_t limitMs = 600'000) {
        return world.runUntil([&] { return !gate.busy(); }, limitMs);
    }
    // Telegrams the master sent, as hex lines.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& t : simBus().received()) out.push_back(common::hexLine(t));
        return out;
    }
    bool linkClosed() { return !link.state().serialOpen; }
};

}  // namespace optest
