#pragma once
// Wireless M-Bus telegrams as a radio meter sends them, and as the RVN-Q relays them on its
// serial line. Written apart from the program's own radio code on purpose (its own header
// layouts, its own initialisation vector and its own cipher-block chaining over libcrypto's bare
// block cipher), so a fault there cannot hide itself in the simulator.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace sim {

using AesKey = std::array<std::uint8_t, 16>;

struct RadioMeter {
    std::string id;                    // 8 decimal digits
    std::string manufacturer = "SIM";  // three letters
    std::uint8_t version = 1;
    std::uint8_t deviceType = 0x07;  // water
    // A long application header (CI 0x72) with an ID of its own; otherwise the short header
    // (CI 0x7A) and the link layer's address.
    bool longHeader = false;
    std::string headerId;  // the long header's ID; empty: the meter's ID
    // Security mode 5 (AES-128-CBC) when set.
    std::optional<AesKey> key;
    // The data records (plain text), without the 2F 2F check bytes.
    common::Bytes records{0x04, 0x13, 0x39, 0x30, 0x00, 0x00};  // volume 12.345 m3
    std::uint8_t rssi = 0x4A;
    int firstMs = 1000;   // after relaying starts
    int periodMs = 8000;  // then one telegram every period
};

// The telegram from its L field on: L C M A V T CI header data.
common::Bytes radioTelegram(const RadioMeter& meter, std::uint8_t access);

// As the receiver puts it on its serial line: 68, the telegram, the RSSI byte and the 4-byte
// time stamp (seconds, least significant first) when those options are on, 16.
common::Bytes relayedFrame(const common::Bytes& telegram, std::optional<std::uint8_t> rssi,
                           std::optional<std::uint32_t> timestamp);

// AES-128-CBC of whole 16-byte blocks; raises std::runtime_error when libcrypto fails.
common::Bytes cbcEncrypt(const AesKey& key, const std::array<std::uint8_t, 16>& iv, const common::Bytes& plain);

// 32 hex digits to a key; raises std::invalid_argument.
AesKey aesKeyFromHex(const std::string& hex);

}  // namespace sim
