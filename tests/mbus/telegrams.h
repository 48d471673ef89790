#pragma once
// Building RSP_UD telegrams for the tests from hex text.
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "mbus/frames.h"
#include "mbus/records.h"

namespace mbus {

// Readable failure messages for the record list and report rows.
inline void PrintTo(const RecordEntry& e, std::ostream* os) {
    *os << "{" << e.number << " | " << e.value << " | " << e.unit << " | " << e.quantity << " | " << e.dif
        << "| " << e.vif << " | " << e.vife << "}";
}
inline void PrintTo(const ReportRow& r, std::ostream* os) {
    *os << "{" << r.description << " | " << r.value << " | " << r.unit << " | " << r.quantity << "}";
}

}  // namespace mbus

namespace mbus::test {

// "68 0F 0F" or "680F0F": hex pairs, blanks anywhere between them.
inline common::Bytes hex(std::string_view text) {
    common::Bytes out;
    int pending = -1;
    for (char c : text) {
        if (c == ' ') continue;
        const int digit = common::hexDigit(c);
        if (digit < 0) throw std::invalid_argument("bad hex in test data: " + std::string(text));
        if (pending < 0) {
            pending = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) throw std::invalid_argument("odd hex in test data: " + std::string(text));
    return out;
}

struct Header {
    std::uint8_t address = 5;
    std::string id = "78 56 34 12";      // as sent, least significant byte first
    std::string manufacturer = "43 04";  // ABC
    std::uint8_t version = 0x01;
    std::uint8_t medium = 0x07;
    std::uint8_t access = 0x55;
    std::uint8_t status = 0x00;
};

// A valid RSP_UD (C 08, CI 72) with the fixed header and the given data records.
inline common::Bytes rspUd(std::string_view records, const Header& h = {}) {
    common::Bytes data = hex(h.id + h.manufacturer);
    data.insert(data.end(), {h.version, h.medium, h.access, h.status, 0x00, 0x00});
    const common::Bytes body = hex(records);
    data.insert(data.end(), body.begin(), body.end());
    return longFrame(0x08, h.address, 0x72, data);
}

}  // namespace mbus::test
