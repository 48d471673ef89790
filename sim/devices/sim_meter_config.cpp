// The configuration telegrams a simulated meter acts on (SND_UD, CI 51) and how its replies
// then show the change.
#include "sim/devices/sim_meter_config.h"

#include <algorithm>

#include "sim/devices/sim_meter.h"
#include "sim/devices/telegrams.h"

namespace sim {

namespace {

constexpr std::size_t kRecordsAt = 19;  // 68 L L 68 C A CI and the 12-byte fixed header

std::string hex2(std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

bool allDecimal(const std::uint8_t* b, std::size_t n) {
    return std::all_of(b, b + n, [](std::uint8_t v) { return (v >> 4) <= 9 && (v & 0x0F) <= 9; });
}

// Data bytes of a DIF's coding, or -1 for the variable and special ones.
int dataLength(std::uint8_t dif) {
    static constexpr std::array<int, 16> kLengths{0, 1, 2, 3, 4, 4, 6, 8, -1, 1, 2, 3, 4, -1, 6, -1};
    return kLengths[dif & 0x0F];
}

// The frame's shape only: its checksum may be stale while it is being rewritten.
bool isRspUd(const common::Bytes& r) {
    return r.size() >= kRecordsAt + 2 && r[0] == 0x68 && r[3] == 0x68 && r[1] == r[2] &&
           r.size() == r[1] + 6u && r.back() == 0x16 && r[6] == 0x72;
}

}  // namespace

void showSettings(const MeterSettings& s, common::Bytes& r) {
    if (!isRspUd(r)) return;
    if (s.pulseWidth) r[16] = static_cast<std::uint8_t>(((*s.pulseWidth * 2) << 4) | (r[16] & 0x0F));
    if (s.unitVif || s.valueDif) {
        const std::size_t end = r.size() - 2;
        // A plain first record (no DIFE, no VIFE, fixed length) is rewritten; otherwise one is put first.
        std::size_t oldSize = 0;
        std::uint8_t dif = 0x04, vif = 0x13;
        common::Bytes value(4, 0);
        if (kRecordsAt + 2 <= end) {
            const std::uint8_t d = r[kRecordsAt], v = r[kRecordsAt + 1];
            const int n = dataLength(d);
            if (!(d & 0x80) && !(v & 0x80) && v != 0x7C && n >= 0 &&
                kRecordsAt + 2 + static_cast<std::size_t>(n) <= end) {
                oldSize = 2 + static_cast<std::size_t>(n);
                dif = d;
                vif = v;
                value.assign(r.begin() + kRecordsAt + 2, r.begin() + kRecordsAt + 2 + n);
            }
        }
        if (s.valueDif) {
            dif = *s.valueDif;
            value = s.value;
        }
        if (s.unitVif) vif = *s.unitVif;
        common::Bytes record{dif, vif};
        record.insert(record.end(), value.begin(), value.end());
        common::Bytes out(r.begin(), r.begin() + kRecordsAt);
        out.insert(out.end(), record.begin(), record.end());
        out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(kRecordsAt + oldSize), r.end());
        const std::size_t length = out.size() - 6;
        if (length > 255) return;  // a full telegram keeps its old record
        out[1] = out[2] = static_cast<std::uint8_t>(length);
        r = std::move(out);
    }
    r[r.size() - 2] = sum8(r.data() + 4, r.size() - 6);
}

void SimMeter::applyCommand(const common::Bytes& d) {
    auto& s = settings_;
    if (d.size() == 3 && d[0] == 0x01 && d[1] == 0x7A) {  // new primary address
        if (d[2] <= 250) {
            config_.primary = d[2];
            identityChanged_ = true;
            s.changes.push_back("address " + std::to_string(d[2]));
        }
    } else if (d.size() == 6 && d[0] == 0x0C && d[1] == 0x79) {  // new secondary ID, 8 BCD digits
        if (allDecimal(d.data() + 2, 4)) {
            std::copy(d.begin() + 2, d.begin() + 6, idBytes_.begin());
            identityChanged_ = true;
            s.changes.push_back("id " + hex2(d[5]) + hex2(d[4]) + hex2(d[3]) + hex2(d[2]));
        }
    } else if (d.size() == 10 && d[0] == 0x07 && d[1] == 0x79) {  // enhanced ID record carrying the medium
        const bool anyId =
            std::all_of(d.begin() + 2, d.begin() + 6, [](std::uint8_t b) { return b == 0xFF; });
        if ((anyId || std::equal(d.begin() + 2, d.begin() + 6, idBytes_.begin())) && d[9] != 0xFF) {
            medium_ = d[9];
            s.mediumSet = true;
            s.changes.push_back("medium " + hex2(d[9]));
        }
    } else if (d.size() == 6 && d[0] == 0x0F &&
               d[2] == 0x03) {  // the maker's unit and constant, with the medium
        s.unitVif = d[1];
        medium_ = d[3];
        s.mediumSet = true;
        s.changes.push_back("unit " + hex2(d[1]) + " medium " + hex2(d[3]));
    } else if (d.size() == 8 && d[0] == 0x0F && d[1] == 0xFD && d[2] == 0x0B) {  // the maker's pulse width
        s.pulseWidth = d[7];
        s.changes.push_back("pulse width " + std::to_string(d[7]));
    } else if (d.size() == 8 && d[0] == 0x0F && d[1] == 0xFF && d[2] == 0x00) {  // the maker's counter type
        s.counterType = {d[6], d[7]};
        s.changes.push_back("counter type " + hex2(d[6]) + " " + hex2(d[7]));
    } else if (d.size() == 6 && d[0] == 0x04) {  // the counter's value, 32 bits, least significant first
        s.valueDif = 0x04;
        s.value.assign(d.begin() + 2, d.end());
        const std::uint32_t v = d[2] | (d[3] << 8) | (d[4] << 16) | (static_cast<std::uint32_t>(d[5]) << 24);
        s.changes.push_back("counter " + std::to_string(v));
    } else if (d.size() == 6 && d[0] == 0x0C && manufacturer_ == manufacturerCode("REL")) {  // a relay's unit
        s.valueDif = 0x0C;
        s.unitVif = d[1];
        s.value.assign(d.begin() + 2, d.end());
        s.changes.push_back("relay " + hex2(d[1]) + " " + hex2(d[5]) + hex2(d[4]) + hex2(d[3]) + hex2(d[2]));
    }
    // Anything else is accepted and acknowledged, as a real meter does with commands it ignores.
}

void SimMeter::showChanges(common::Bytes& r) const {
    if (!isValidFrame(r) || r[0] != 0x68) return;
    if (identityChanged_) {
        r[5] = static_cast<std::uint8_t>(config_.primary);
        if (r[6] == 0x72 && r.size() >= 9 + 4) std::copy(idBytes_.begin(), idBytes_.end(), r.begin() + 7);
    }
    if (settings_.mediumSet && isRspUd(r)) r[14] = medium_;
    showSettings(settings_, r);
    r[r.size() - 2] = sum8(r.data() + 4, r.size() - 6);
}

std::vector<std::string> SimMeter::configChanges() const {
    std::lock_guard lock(mutex_);
    return settings_.changes;
}

}  // namespace sim
