#pragma once
// Radio telegrams as the RVN-Q relays them on its serial line, and the wireless-table row of one:
//
//   offset 0      68, start
//          1      L field of the radio telegram
//          2      C field
//          3, 4   manufacturer code, low byte first
//          5-8    meter ID, BCD, least significant byte first
//          9      version
//          10     device type
//          11     CI field; 12-15 the long header's ID when CI is 72
//          ...    the rest of the telegram, then what the receiver adds (RSSI, time stamp)
//          last   16, the first 16 at an offset above L
//
// Pure: bytes in, frames and texts out.
#include <cstddef>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "rvnq/wireless_rows.h"

namespace rvnq {

inline constexpr std::uint8_t kRelayStart = 0x68;
inline constexpr std::uint8_t kRelayEnd = 0x16;
inline constexpr std::uint8_t kLongHeaderCi = 0x72;
inline constexpr std::size_t kMinFrame = 13;            // up to the CI field and the end byte
inline constexpr std::size_t kMinLongHeaderFrame = 17;  // and the long header's ID
// After the telegram's L bytes the receiver adds at most its RSSI and time stamp; a start whose
// end has not come within this many bytes beyond the L field's reach is no telegram.
inline constexpr std::size_t kMaxTrailer = 16;
// Bytes kept between reads for a telegram still arriving.
inline constexpr std::size_t kMaxPending = 1024;

// Cuts the receiver's byte stream into relayed telegrams. Bytes of a telegram not complete yet
// are kept for the next read, so a telegram split across reads or several in one read are all
// found; a start byte inside a telegram still arriving is not taken for a new one.
class RelayFramer {
public:
    // The complete telegrams of what has come so far, in order.
    std::vector<common::Bytes> feed(const common::Bytes& bytes);
    void reset() { pending_.clear(); }
    std::size_t pending() const { return pending_.size(); }

private:
    common::Bytes pending_;
};

// Whether a framed telegram is long enough for the fields the row reads.
bool longEnough(const common::Bytes& frame);

// The row of the wireless table for one telegram (its Addr. cell empty); timeAndDate is the PC's
// time, ", " and its date. The frame must be longEnough.
WirelessRow decodeRadioTelegram(const common::Bytes& frame, const std::string& timeAndDate);

// The ID of a frame (offsets 8, 7, 6, 5 as hex digits), for "Exclude identical".
std::string radioId(const common::Bytes& frame);

}  // namespace rvnq
