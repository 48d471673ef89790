/*
 * Sets receiver flags, writes single filter entries and reads whole filter tables. A write sends
 * its frame, raises the pending flag of its table and leaves the acknowledgement to the respond
 * timer, whose hooks then call read() with the saved inputs. A read sends one request and is
 * finished by onTableTick, which asks again while the answer is empty and attempts are left.
 */
#include "tovik/filters.h"

#include "mbus/tovik_commands.h"
#include "tovik/replies.h"

namespace tovik {

namespace {

using ops::Timer;

constexpr std::size_t kTableThreshold = 5;

}  // namespace

// The hooks capture this, so the object must stay at its address for as long as they can be
// called.
Filters::Filters(Session& session, ops::BusHooks& hooks, ops::PrimaryScan& scan) : s_(session), scan_(scan) {
    hooks.readManufacturerFilter = [this] { read(FilterKind::Manufacturer, written_); };
    hooks.readIdFilter = [this] { read(FilterKind::Id, written_); };
    hooks.readMediumFilter = [this] { read(FilterKind::Medium, written_); };
}

void Filters::setFlag(const Inputs& in) {
    if (s_.c.gate.busy() || !s_.check(in)) return;
    // The flag is looked up before the link is opened, so an unknown entry leaves the link
    // untouched.
    const FlagRow* flag = flagOf(in.flag);
    if (!flag) {
        s_.log("Unknown flag \"" + in.flag + "\", nothing sent...");
        return;
    }
    if (!s_.openLink()) return;
    s_.c.link.purgeSerial();
    s_.c.state.retryCount = 0;
    s_.send(flagCommand(s_.address, flag->number, in.setFlag));
    s_.arm(Timer::ReadTovik);
}

void Filters::write(FilterKind kind, const Inputs& in) {
    auto& c = s_.c;
    if (c.gate.busy() || !s_.check(in)) return;
    const int position = kind == FilterKind::Id             ? in.filterIdPosition
                         : kind == FilterKind::Manufacturer ? in.filterManufacturerPosition
                                                            : in.filterMediumPosition;
    if (position < 1 || position > kFilterPositions) {
        s_.log("Filter position must be 1 to 8, nothing sent...");
        return;
    }
    const auto at = static_cast<std::uint8_t>(position);
    common::Bytes frame;
    // Points to the read-back flag of the chosen table, which is raised only once the frame has
    // been sent; a refused write therefore leaves no read-back waiting.
    bool* pending = nullptr;
    switch (kind) {
        case FilterKind::Id:
            if (const auto id = encodeMeterId(in.filterId, c.log)) frame = idFilterCommand(s_.address, at, *id);
            pending = &c.state.pendingIdFilterRead;
            break;
        case FilterKind::Manufacturer:
            if (const auto code = manufacturerCode(in.filterManufacturer, c.log))
                frame = manufacturerFilterCommand(s_.address, at, *code);
            pending = &c.state.pendingManufacturerFilterRead;
            break;
        case FilterKind::Medium:
            frame = mediumFilterCommand(s_.address, at, filterMediumCode(in.filterMedium));
            pending = &c.state.pendingMediumFilterRead;
            break;
    }
    // The frame is still empty when the ID or manufacturer was refused, and the reason is then
    // already in the log.
    if (frame.empty() || !c.link.openLink()) return;
    // The read-back runs on a later tick, when the caller's inputs may be gone, so a copy is kept.
    written_ = in;
    // The respond timer waits for the acknowledgement as for one meter, then reads the table back.
    c.gate.begin(ops::Activity::SingleRead);
    c.state.scanRunning = false;
    scan_.beginSingleRead();
    c.link.sendTelegram(frame);
    *pending = true;
    c.window.setTimer(Timer::Respond, true);
}

void Filters::read(FilterKind kind, const Inputs& in) {
    if (!s_.open(in)) return;
    if (kind == FilterKind::Manufacturer) s_.c.link.purgeSerial(true);
    s_.c.state.retryCount = 0;
    // Remembered so that a repeat from onTableTick asks for the same table.
    reading_ = kind;
    sendRead();
}

void Filters::sendRead() {
    s_.send(readFilterCommand(s_.address, reading_));
    s_.arm(Timer::FilterTovik);
}

void Filters::onTableTick() {
    const auto reply = s_.take(Timer::FilterTovik);
    // No value means there is nothing to handle on this tick; an empty reply, tested below, means
    // the receiver stayed silent.
    if (!reply) return;
    if (!reply->empty()) {
        s_.log(common::telegramLine("Respond: ", *reply, mbus::tovik::secretOf(*reply)));
        // A reply of five bytes or fewer is logged but not decoded. It still ends the read, as
        // does one that cannot be decoded: only silence leads to another attempt.
        if (reply->size() > kTableThreshold)
            if (const auto table = decodeFilters(*reply, s_.c.log))
                s_.c.window.showFilters({table->entries.begin(), table->entries.end()});
        s_.end();
        return;
    }
    if (!s_.retryLeft()) {
        s_.end();
        return;
    }
    s_.log("Reading Tovik Primary " + s_.in.address);
    s_.c.link.clearGatewayBuffer();
    // Asked again and awaited, as the receiver's other reads are.
    sendRead();
}

}  // namespace tovik
