#include "rvnq/radio_telegram.h"

#include <algorithm>

#include "mbus/maker.h"

namespace rvnq {

namespace {

std::string hexDigits(const common::Bytes& b, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from + 1; i-- > to;) out += common::hexByte(b[i]);
    return out;
}

// The device type's name from the wired decoder's table; nothing for a code it lacks.
std::string mediumText(std::uint8_t code) {
    for (const auto& row : mbus::kMedia)
        if (row.code == code) return std::string(row.text);
    return {};
}

}  // namespace

std::vector<common::Bytes> RelayFramer::feed(const common::Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<common::Bytes> frames;
    std::size_t at = 0;
    for (;;) {
        const auto start = std::find(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end(), kRelayStart);
        at = static_cast<std::size_t>(start - pending_.begin());
        if (start == pending_.end() || at + 1 >= pending_.size()) break;  // no start, or its L still to come
        const std::size_t length = pending_[at + 1];
        const std::size_t first = at + length + 1;  // the end is at an offset above L
        const std::size_t last = first + kMaxTrailer;
        std::size_t end = first;
        while (end < pending_.size() && end <= last && pending_[end] != kRelayEnd) ++end;
        if (end < pending_.size() && end <= last) {
            common::Bytes frame(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                                pending_.begin() + static_cast<std::ptrdiff_t>(end) + 1);
            // A telegram too short for its fields is dropped; the scan goes on after it.
            if (longEnough(frame)) frames.push_back(std::move(frame));
            at = end + 1;
            continue;
        }
        if (end > last) {
            ++at;  // no end where one must be: that start byte began no telegram
            continue;
        }
        break;  // still arriving
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(std::min(at, pending_.size())));
    if (pending_.size() > kMaxPending)
        pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(kMaxPending));
    return frames;
}

bool longEnough(const common::Bytes& frame) {
    if (frame.size() < kMinFrame) return false;
    return frame[11] != kLongHeaderCi || frame.size() >= kMinLongHeaderFrame;
}

std::string radioId(const common::Bytes& frame) {
    return frame.size() > 8 ? hexDigits(frame, 8, 5) : std::string();
}

WirelessRow decodeRadioTelegram(const common::Bytes& frame, const std::string& timeAndDate) {
    WirelessRow row;
    if (!longEnough(frame)) return row;
    row[kWId] = radioId(frame);
    row[kWManufacturer] = mbus::manufacturerName(frame[3], frame[4]);
    row[kWVersion] = std::to_string(frame[9]);
    row[kWDevice] = std::to_string(frame[10]);
    row[kWMedium] = mediumText(frame[10]);
    row[kWNote] = "L=0x" + common::hexByte(frame[1]) + ", C=0x" + common::hexByte(frame[2]);
    if (frame[11] == kLongHeaderCi) row[kWAuxId] = hexDigits(frame, 15, 12);
    row[kWTelegram] = common::hexLine(frame.data() + 11, frame.size() - 11);
    row[kWTime] = timeAndDate;
    return row;
}

}  // namespace rvnq
