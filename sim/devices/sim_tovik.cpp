/*
 * Simulates a wired M-Bus slave that also answers for the meters in its list. onTelegram checks a
 * frame, sends it to the short or long handler, and gets back an answer or silence. Traffic to the
 * receiver's own address reads its status or changes slots, flags, filters and clock; a selection
 * telegram marks listed meters, which then answer at the selection address. The answer step adds
 * the faults a test has ordered to the receiver's own replies. One mutex guards the state, and the
 * private helpers expect it to be held already.
 */
#include "sim/devices/sim_tovik.h"

#include <algorithm>
#include <stdexcept>

#include "sim/devices/telegrams.h"
#include "sim/world/fixed_clock.h"

namespace sim {

namespace {

constexpr std::uint8_t kSndNke = 0x40;
constexpr std::uint8_t kSelect = 0xFD;
constexpr std::uint8_t kAll = 0xFE;
constexpr std::uint8_t kBroadcast = 0xFF;
constexpr std::uint8_t kMediumRadioConverter = 0x36;

// The meters it lists answer as water meters of the maker SIM.
constexpr std::uint8_t kMeterVersion = 0x01;
constexpr std::uint8_t kMeterMedium = 0x07;

// The two codes differ in the frame count bit, which is ignored here: a repeated request gets a
// fresh telegram instead of the previous one.
bool isReqUd2(std::uint8_t c) {
    return c == 0x5B || c == 0x7B;
}

// The bytes come least significant first, so they are read backwards: 78 56 34 12 becomes
// "12345678". Slots keep their IDs in this form, which lets slotOf compare texts.
std::string idText(const std::uint8_t* b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 3; i >= 0; --i) {
        s += kDigits[b[i] >> 4];
        s += kDigits[b[i] & 0x0F];
    }
    return s;
}

// The flag word's bit of a flag number: the receiver shows flag 4 ("Return RSSI") at bit 2,
// every other flag n at bit n - 1.
int bitOf(int number) {
    return number == 4 ? 2 : number - 1;
}

// head then tail, sized once (gcc 12 misreads an insert after a brace-initialised vector).
common::Bytes join(std::initializer_list<std::uint8_t> head, const common::Bytes& tail) {
    common::Bytes out(head.size() + tail.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(tail.begin(), tail.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

}  // namespace

SimTovik::SimTovik(TovikConfig config, std::function<std::int64_t()> nowUs)
    : config_(std::move(config)), nowUs_(std::move(nowUs)), clockBase_(config_.clock) {
    // The limit keeps the receiver's own address apart from FD, FE and FF, which the handlers
    // treat as selection and broadcast.
    if (config_.primary < 0 || config_.primary > 250) throw std::invalid_argument("a receiver's address is 0 to 250");
    (void)bcdId(config_.id);  // raises for a bad ID
}

int SimTovik::baud() const {
    std::lock_guard lock(mutex_);
    return config_.baud;
}

int SimTovik::primary() const {
    std::lock_guard lock(mutex_);
    return config_.primary;
}

std::vector<SimTovik::Slot> SimTovik::listedSlots() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

// Returns false for a full list or an ID already in it. selected_ has one mark per slot, so every
// change to the length of slots_ must be made there too.
bool SimTovik::addMeter(const std::string& id, int address, std::optional<Key> key) {
    std::lock_guard lock(mutex_);
    const auto bytes = bcdId(id);
    if (static_cast<int>(slots_.size()) >= kSlots || slotOf(bytes) >= 0) return false;
    slots_.push_back({idText(bytes.data()), address, key});
    selected_.push_back(false);
    return true;
}

std::uint32_t SimTovik::flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

std::array<std::array<std::uint8_t, 4>, SimTovik::kFilterPositions> SimTovik::idFilter() const {
    std::lock_guard lock(mutex_);
    return idFilter_;
}

std::array<std::uint16_t, SimTovik::kFilterPositions> SimTovik::manufacturerFilter() const {
    std::lock_guard lock(mutex_);
    return manufacturerFilter_;
}

std::array<std::uint8_t, SimTovik::kFilterPositions> SimTovik::mediumFilter() const {
    std::lock_guard lock(mutex_);
    return mediumFilter_;
}

platform::DateTime SimTovik::clock() const {
    std::lock_guard lock(mutex_);
    return clockNow();
}

std::vector<common::Bytes> SimTovik::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Sets the number of telegrams to the receiver's own address that get no answer. Like the other
// fault counts it replaces what was left of an earlier order.
void SimTovik::ignoreNext(int count) {
    std::lock_guard lock(mutex_);
    ignore_ = count;
}

void SimTovik::answerLate(int count, int byMs) {
    std::lock_guard lock(mutex_);
    late_ = count;
    lateByMs_ = byMs;
}

void SimTovik::splitReplies(int count, int pauseMs) {
    std::lock_guard lock(mutex_);
    split_ = count;
    splitPauseMs_ = pauseMs;
}

void SimTovik::spoilChecksum(int count) {
    std::lock_guard lock(mutex_);
    spoil_ = count;
}

void SimTovik::shortenStatus(int count) {
    std::lock_guard lock(mutex_);
    shortStatus_ = count;
}

// Takes no lock, as clock() and statusTelegram() come here with mutex_ held; nowUs_ is therefore
// called under the lock. The time shown is the last one set plus the milliseconds since then.
platform::DateTime SimTovik::clockNow() const {
    return addMilliseconds(clockBase_, (nowUs_() - clockBaseUs_) / 1000);
}

int SimTovik::slotOf(const std::array<std::uint8_t, 4>& id) const {
    const std::string text = idText(id.data());
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].id == text) return static_cast<int>(i);
    return -1;
}

void SimTovik::setBit(int number, bool on) {
    const int bit = bitOf(number);
    // Number 0 gives bit -1 and number 33 gives bit 32; shifting by either is undefined, so such
    // numbers change nothing.
    if (bit < 0 || bit > 31) return;
    if (on)
        flags_ |= 1u << bit;
    else
        flags_ &= ~(1u << bit);
}

std::optional<SlaveAnswer> SimTovik::onTelegram(const common::Bytes& t) {
    std::lock_guard lock(mutex_);
    if (!isValidFrame(t)) return std::nullopt;
    // A short frame is 10 C A, a long one 68 L L 68 C A, which puts the address at index 2 or 5.
    const std::uint8_t a = t[0] == 0x10 ? t[2] : t[5];
    const bool own = a == config_.primary;
    // Ignored telegrams are not added to received_, and traffic to the listed meters does not use
    // up the count.
    if (own && ignore_ > 0) {
        --ignore_;
        return std::nullopt;
    }
    if (t[0] == 0x10) return onShort(t[1], a);
    return onLong(t);
}

// Replies on behalf of listed meters and to broadcasts pass unchanged and leave the fault counts
// alone.
std::optional<SlaveAnswer> SimTovik::answer(common::Bytes bytes, bool ownAddress) {
    SlaveAnswer out{std::move(bytes)};
    if (!ownAddress) return out;
    // A one-byte acknowledgement has neither a checksum nor a half to split off, so it does not
    // use up those two counts. Lateness applies to it as well.
    const bool longReply = out.bytes.size() > 1;
    if (longReply && spoil_ > 0) {
        --spoil_;
        // The second last byte is the checksum. XOR with a value other than zero is sure to change
        // it, so the receiving side must notice.
        out.bytes[out.bytes.size() - 2] ^= 0x5A;
    }
    if (longReply && split_ > 0) {
        --split_;
        out.pauseAfter = out.bytes.size() / 2;
        out.pauseMs = splitPauseMs_;
    }
    if (late_ > 0) {
        --late_;
        out.extraDelayMs = lateByMs_;
    }
    return out;
}

std::optional<SlaveAnswer> SimTovik::onShort(std::uint8_t c, std::uint8_t a) {
    const bool anySelected = std::find(selected_.begin(), selected_.end(), true) != selected_.end();
    // Tested first, and without regard to a selection: the receiver can be read at its own address
    // while meters stay selected.
    if (a == config_.primary) {
        received_.push_back(shortFrame(c, a));
        if (c == kSndNke) return answer({kAck}, true);
        if (isReqUd2(c)) return answer(statusTelegram(), true);
        return std::nullopt;
    }
    // Without a selection nothing answers at FD, and the telegram is not recorded.
    if (a == kSelect && anySelected) {
        received_.push_back(shortFrame(c, a));
        if (c == kSndNke) {
            std::fill(selected_.begin(), selected_.end(), false);
            return answer({kAck}, false);
        }
        if (isReqUd2(c)) return answer(meterReply(), false);
        return std::nullopt;
    }
    // A reset of every slave also ends a selection; the receiver itself stays out of broadcast reads.
    if ((a == kAll || a == kBroadcast) && c == kSndNke) {
        std::fill(selected_.begin(), selected_.end(), false);
        // A reset to FE is acknowledged, one to FF gets silence. Neither is recorded in received_.
        if (a == kAll) return answer({kAck}, false);
    }
    return std::nullopt;
}

std::optional<SlaveAnswer> SimTovik::onLong(const common::Bytes& t) {
    const std::uint8_t c = t[4], a = t[5], ci = t[6];
    const std::uint8_t* data = t.data() + 7;
    // Nine bytes are not data: seven up to and including CI, then the checksum and the stop byte.
    const std::size_t size = t.size() - 9;
    if (c != 0x53 && c != 0x73) return std::nullopt;
    if (a == kSelect && ci == 0x52) {
        bool any = false;
        // Every mark is set anew, so a selection replaces the one before it, and one that matches
        // no meter leaves none selected. Wildcards may select several.
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            selected_[i] = selectionMatches(slots_[i], data, size);
            any = any || selected_[i];
        }
        if (!any) return std::nullopt;
        received_.push_back(t);
        return answer({kAck}, false);
    }
    if (a == kSelect) {
        if (std::find(selected_.begin(), selected_.end(), true) == selected_.end()) return std::nullopt;
        received_.push_back(t);
        // A new primary address for the selected meter: 01 7A address.
        if (ci == 0x51 && size == 3 && data[0] == 0x01 && data[1] == 0x7A)
            for (std::size_t i = 0; i < slots_.size(); ++i)
                if (selected_[i]) slots_[i].address = data[2];
        return answer({kAck}, false);
    }
    // From here on the telegram concerns the receiver itself. A CI other than 51 is acknowledged
    // without any effect.
    if (a != config_.primary) return std::nullopt;
    received_.push_back(t);
    if (ci != 0x51) return answer({kAck}, true);
    return onCommand(data, size);
}

// Takes two forms of data: a plain clock record, or 0F FF, a code, a length and that many bytes.
// Data of another form, and codes the switch does not know, get no answer.
std::optional<SlaveAnswer> SimTovik::onCommand(const std::uint8_t* d, std::size_t size) {
    // The clock: DIF 04, VIF 6D and a type F value.
    if (size == 6 && d[0] == 0x04 && d[1] == 0x6D) {
        const std::uint8_t minute = d[2], hour = d[3], day = d[4], month = d[5];
        // The year is split over two bytes: its low three bits lie above the day, the rest above
        // the month. Day byte 2F and month byte 36 give day 15, month 6 and year (3 << 3) | 1 =
        // 25, so 15 June 2025.
        clockBase_ = {.year = 2000 + (((month >> 4) << 3) | (day >> 5)),
                      .month = month & 0x0F,
                      .day = day & 0x1F,
                      .hour = hour & 0x1F,
                      .minute = minute & 0x3F};
        // Must be set together with clockBase_, since clockNow adds the time passed since this
        // moment.
        clockBaseUs_ = nowUs_();
        return answer({kAck}, true);
    }
    // The length byte has to match the data, so the cases below may index p up to n - 1 once they
    // have checked n.
    if (size < 4 || d[0] != 0x0F || d[1] != 0xFF || d[3] != size - 4) return std::nullopt;
    const std::uint8_t code = d[2];
    const std::uint8_t* p = d + 4;
    const std::size_t n = d[3];
    auto ack = [&] { return answer({kAck}, true); };
    auto idAt = [&](std::size_t at) { return std::array<std::uint8_t, 4>{p[at], p[at + 1], p[at + 2], p[at + 3]}; };
    // Slots first..first+count-1 (1-based) that hold a meter.
    auto range = [&](int& from, int& to) {
        // from counts from 0 and to is exclusive: first slot 3 and count 2 give 2 and 4, a count
        // of 0 gives an empty range. The end is held to kSlots, not to the slots in use, so
        // callers that touch slots_ check its size themselves.
        from = std::max(p[0], std::uint8_t{1}) - 1;
        to = std::min(static_cast<int>(p[0]) + p[1] - 1, kSlots);
    };
    switch (code) {
        case 0x01:  // activate
            if (n != 4) return std::nullopt;
            // An ID already listed or a full list changes nothing, yet is acknowledged like a
            // success.
            if (slotOf(idAt(0)) < 0 && static_cast<int>(slots_.size()) < kSlots) {
                slots_.push_back({idText(p), 0, std::nullopt});
                selected_.push_back(false);
            }
            return ack();
        case 0x81:  // delete; the slots after it move up, so the list stays without gaps
            if (n != 4) return std::nullopt;
            if (const int i = slotOf(idAt(0)); i >= 0) {
                slots_.erase(slots_.begin() + i);
                // Erasing the mark at the same index keeps the marks behind it with their own
                // meters.
                selected_.erase(selected_.begin() + i);
            }
            return ack();
        case 0x82: {  // delete slots
            if (n != 4) return std::nullopt;
            int from, to;
            range(from, to);
            // Erasing past the end would be undefined, so the range is cut to the slots in use; it
            // is then empty if it starts beyond them.
            to = std::min(to, static_cast<int>(slots_.size()));
            if (from < to) {
                slots_.erase(slots_.begin() + from, slots_.begin() + to);
                selected_.erase(selected_.begin() + from, selected_.begin() + to);
            }
            return ack();
        }
        case 0x02: {  // IDs of slots, as data records 0C 79 ID
            if (n != 4) return std::nullopt;
            int from, to;
            range(from, to);
            common::Bytes records;
            // Stops at the last slot in use, so the reply may hold fewer records than were asked
            // for, or none.
            for (int i = from; i < to && i < static_cast<int>(slots_.size()); ++i) {
                const auto id = bcdId(slots_[i].id);
                records.insert(records.end(), {0x0C, 0x79, id[0], id[1], id[2], id[3]});
            }
            return answer(reply(records), true);
        }
        case 0x03: {  // primary addresses of slots, 0 for an empty one
            if (n != 4) return std::nullopt;
            int from, to;
            range(from, to);
            // One byte per slot asked for, empty ones included, so the position in the reply tells
            // the slot.
            common::Bytes addresses;
            for (int i = from; i < to; ++i)
                addresses.push_back(i < static_cast<int>(slots_.size()) ? static_cast<std::uint8_t>(slots_[i].address) : 0);
            return answer(block(0x03, addresses), true);
        }
        case 0x05:  // one flag
            if (n != 4) return std::nullopt;
            setBit(p[0], p[1] != 0);
            return ack();
        case 0x0A:  // a meter's key; a meter not listed has none
            // Four bytes of ID and sixteen of key.
            if (n != 20) return std::nullopt;
            if (const int i = slotOf(idAt(0)); i >= 0) {
                Key key{};
                std::copy(p + 4, p + 20, key.begin());
                slots_[i].key = key;
            }
            return ack();
        case 0x8A: {  // read a meter's key: zeros when it has none
            if (n != 4) return std::nullopt;
            Key key{};
            // An unlisted meter and one without a key look the same in the reply: sixteen zero
            // bytes.
            if (const int i = slotOf(idAt(0)); i >= 0 && slots_[i].key) key = *slots_[i].key;
            return answer(block(0x8A, common::Bytes(key.begin(), key.end())), true);
        }
        // Filter positions count from 1. Unlike the slot commands, a wrong length or position is
        // acknowledged here, with the filter unchanged.
        case 0x16:
            if (n != 5 || p[0] < 1 || p[0] > kFilterPositions) return ack();
            idFilter_[p[0] - 1] = {p[1], p[2], p[3], p[4]};
            return ack();
        case 0x17:
            if (n != 3 || p[0] < 1 || p[0] > kFilterPositions) return ack();
            // High byte first: 12 34 is stored as 0x1234, and reading the table back sends the
            // bytes in the same order.
            manufacturerFilter_[p[0] - 1] = static_cast<std::uint16_t>(p[1] << 8 | p[2]);
            return ack();
        case 0x18:
            if (n != 2 || p[0] < 1 || p[0] > kFilterPositions) return ack();
            mediumFilter_[p[0] - 1] = p[1];
            return ack();
        case 0x96: {
            common::Bytes table;
            for (const auto& e : idFilter_) table.insert(table.end(), e.begin(), e.end());
            // The three filter tables come back under a code 0x10 above the request's, here A6 for
            // 96.
            return answer(block(0xA6, table), true);
        }
        case 0x97: {
            common::Bytes table;
            for (std::uint16_t m : manufacturerFilter_)
                table.insert(table.end(), {static_cast<std::uint8_t>(m >> 8), static_cast<std::uint8_t>(m & 0xFF)});
            return answer(block(0xA7, table), true);
        }
        case 0x98:
            return answer(block(0xA8, common::Bytes(mediumFilter_.begin(), mediumFilter_.end())), true);
        default:
            return std::nullopt;
    }
}

// Uses access_ without raising it; statusTelegram does that before it calls here, while replies to
// commands repeat the current number.
common::Bytes SimTovik::reply(const common::Bytes& records) const {
    return rspUd(static_cast<std::uint8_t>(config_.primary), config_.id, "TOV", 0x01, kMediumRadioConverter,
                 access_, 0x00, records);
}

// Builds the same 0F FF, code and length header that onCommand reads. The length is one byte, so a
// payload may have at most 255.
common::Bytes SimTovik::block(std::uint8_t code, const common::Bytes& payload) const {
    return reply(join({0x0F, 0xFF, code, static_cast<std::uint8_t>(payload.size())}, payload));
}

// The payload has the slot count and the number of slots with a key at 0 and 1, the flag word at 8
// to 11, low byte first, and the clock record from 12. The clock is packed the way onCommand
// unpacks it: 15 June 2025 gives 2F and 36.
common::Bytes SimTovik::statusTelegram() {
    ++access_;
    const auto read = std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.key.has_value(); });
    const platform::DateTime now = clockNow();
    const int year = now.year - 2000;
    common::Bytes payload{static_cast<std::uint8_t>(slots_.size()), static_cast<std::uint8_t>(read),
                          static_cast<std::uint8_t>(config_.allowed), 0, 0, 0, 0, 0,
                          static_cast<std::uint8_t>(flags_), static_cast<std::uint8_t>(flags_ >> 8),
                          static_cast<std::uint8_t>(flags_ >> 16), static_cast<std::uint8_t>(flags_ >> 24),
                          0x04, 0x6D, static_cast<std::uint8_t>(now.minute),
                          static_cast<std::uint8_t>(now.hour),
                          static_cast<std::uint8_t>(now.day | (year & 0x07) << 5),
                          static_cast<std::uint8_t>(now.month | (year >> 3) << 4)};
    if (shortStatus_ > 0) {
        --shortStatus_;
        payload.resize(11);  // the flag word's last byte and the clock are missing
    }
    // The fourth byte is a fixed 04 and not the payload's length, so block() cannot be used here.
    return reply(join({0x0F, 0xFF, 0x06, 0x04}, payload));
}

// onShort comes here only with a meter selected, so the result is not empty. The access number
// rises once for each meter that answers.
common::Bytes SimTovik::meterReply() {
    common::Bytes out;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!selected_[i]) continue;
        const auto id = bcdId(slots_[i].id);
        // Its counter reads the meter's own ID in litres, so each answer is told apart.
        const common::Bytes one = rspUd(static_cast<std::uint8_t>(slots_[i].address), slots_[i].id, "SIM",
                                        kMeterVersion, kMeterMedium, ++access_, 0x00,
                                        {0x0C, 0x13, id[0], id[1], id[2], id[3]});
        if (out.empty()) {
            out = one;
            continue;
        }
        // Several meters answer at once: their bits collide as on the wire.
        for (std::size_t k = 0; k < out.size() && k < one.size(); ++k) out[k] &= one[k];
    }
    return out;
}

// Each half byte of the ID may be the wildcard F: mask F8 fits 78, because the low half is equal
// and the high half is not compared. Four bytes select by ID alone, eight add maker, version and
// medium; other sizes match nothing.
bool SimTovik::selectionMatches(const Slot& slot, const std::uint8_t* data, std::size_t size) const {
    if (size != 4 && size != 8) return false;
    const auto own = bcdId(slot.id);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t mask = data[i];
        if ((mask >> 4) != 0xF && (mask >> 4) != (own[i] >> 4)) return false;
        if ((mask & 0x0F) != 0xF && (mask & 0x0F) != (own[i] & 0x0F)) return false;
    }
    if (size == 4) return true;
    const std::uint16_t maker = manufacturerCode("SIM");
    // The maker code goes low byte first, as in the telegram. In these four bytes only a whole FF
    // is a wildcard, not a half byte.
    const std::array<std::uint8_t, 4> identity{static_cast<std::uint8_t>(maker & 0xFF),
                                               static_cast<std::uint8_t>(maker >> 8), kMeterVersion, kMeterMedium};
    for (std::size_t i = 0; i < 4; ++i)
        if (data[4 + i] != 0xFF && data[4 + i] != identity[i]) return false;
    return true;
}

}  // namespace sim
