#pragma once
// A wireless-table row's telegram made whole again for reading: the link header from the row's
// ID, MFR, Version and Device cells, the application header and data from its Telegram cell
// (CI 0x7A short header or CI 0x72 long header), decrypted when it is in security mode 5
// (AES-128-CBC, EN 13757-4's initialisation vector), and put into the RSP_UD frame the wired
// decoder reads. Pure: texts and a key in, bytes out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "rvnq/commands.h"
#include "rvnq/wireless_rows.h"

namespace rvnq {

inline constexpr std::uint8_t kShortHeaderCi = 0x7A;
inline constexpr std::uint8_t kModeFive = 5;

struct RowTelegram {
    // The meter's address as its application header gives it (the link layer's for a short
    // header): ID (BCD, least significant byte first), manufacturer code, version, device type.
    std::array<std::uint8_t, 4> id{};
    std::uint16_t manufacturer = 0;
    std::uint8_t version = 0, deviceType = 0;
    std::uint8_t access = 0, status = 0;
    std::uint16_t configuration = 0;  // the configuration field, low byte first on the air
    common::Bytes data;                // after the header, the receiver's own bytes left out

    int securityMode() const { return (configuration >> 8) & 0x1F; }
    // Encrypted 16-byte blocks; 0 in the field means the whole data.
    std::size_t encryptedBytes() const;
};

// The row's telegram, or the reason it cannot be read.
struct RowRead {
    std::optional<RowTelegram> telegram;
    std::string error;
};
RowRead readRowTelegram(const WirelessRow& row);

// Security mode 5's initialisation vector: M (2 bytes), ID (4), version, device type, then the
// access number eight times.
std::array<std::uint8_t, 16> modeFiveIv(const RowTelegram& t);

// The encrypted part decrypted and put back in place; none when libcrypto refuses or there are
// fewer bytes than the configuration field counts. The key check is the 2F 2F it starts with.
std::optional<common::Bytes> decryptModeFive(const RowTelegram& t, const Key& key);
inline bool decryptedRight(const common::Bytes& data) {
    return data.size() >= 2 && data[0] == 0x2F && data[1] == 0x2F;
}

// The RSP_UD long frame (C 08, A FD, CI 72, the 12-byte fixed header, the data) the wired
// decoder reads; data beyond what one frame holds is left out.
common::Bytes asReply(const RowTelegram& t, const common::Bytes& data);

}  // namespace rvnq
