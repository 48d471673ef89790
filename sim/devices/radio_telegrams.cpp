/*
 * Builds a radio meter's telegram, encrypted when the meter has a key, and wraps it for a
 * receiver's serial line. radioTelegram derives the addresses, has cbcEncrypt cipher the padded
 * records under the vector from modeFiveIv, then joins the parts and fills in the length last.
 * relayedFrame puts framing around that result without changing it. Nothing is remembered between
 * calls, so the caller supplies and advances the access number.
 */
#include "sim/devices/radio_telegrams.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "sim/devices/telegrams.h"

namespace sim {

namespace {

constexpr std::uint8_t kSendNoReply = 0x44;
constexpr std::uint8_t kShortHeader = 0x7A;
constexpr std::uint8_t kLongHeader = 0x72;
// Serves both as the two check bytes before encrypted records and as padding after them; M-Bus
// readers skip it as an idle filler.
constexpr std::uint8_t kFill = 0x2F;
constexpr std::uint8_t kEnd = 0x16;

// The meter's address as its header carries it: ID (BCD, least significant first), M, V, T.
struct Address {
    std::array<std::uint8_t, 4> id;
    std::uint16_t manufacturer;
    std::uint8_t version, deviceType;
};

// The link layer puts the manufacturer before the ID and the long header puts it after; version
// and device type end both forms.
void put(common::Bytes& out, const Address& a, bool manufacturerFirst) {
    auto m = [&] {
        out.push_back(static_cast<std::uint8_t>(a.manufacturer & 0xFF));
        out.push_back(static_cast<std::uint8_t>(a.manufacturer >> 8));
    };
    if (manufacturerFirst) m();
    out.insert(out.end(), a.id.begin(), a.id.end());
    if (!manufacturerFirst) m();
    out.push_back(a.version);
    out.push_back(a.deviceType);
}

// Security mode 5's initialisation vector: M (2 bytes), ID (4), V, T, then the access number
// eight times.
std::array<std::uint8_t, 16> modeFiveIv(const Address& a, std::uint8_t access) {
    std::array<std::uint8_t, 16> iv{};
    iv[0] = static_cast<std::uint8_t>(a.manufacturer & 0xFF);
    iv[1] = static_cast<std::uint8_t>(a.manufacturer >> 8);
    for (int i = 0; i < 4; ++i) iv[2 + i] = a.id[i];
    iv[6] = a.version;
    iv[7] = a.deviceType;
    for (int i = 8; i < 16; ++i) iv[i] = access;
    return iv;
}

}  // namespace

// Empty input gives empty output. The context is freed on every way out, including the throws.
common::Bytes cbcEncrypt(const AesKey& key, const std::array<std::uint8_t, 16>& iv, const common::Bytes& plain) {
    if (plain.size() % 16 != 0) throw std::runtime_error("CBC needs whole blocks");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // ECB keeps nothing from one block to the next, so one context serves all blocks and the
    // chaining stays in this function.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1)
        throw std::runtime_error("AES set-up failed");
    // The input is whole blocks already, so no padding block is wanted and there is no final call.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // The chaining is done here, block by block, over the bare block cipher.
    common::Bytes out(plain.size());
    std::array<std::uint8_t, 16> chain = iv;
    for (std::size_t at = 0; at < plain.size(); at += 16) {
        std::array<std::uint8_t, 16> block{};
        for (int i = 0; i < 16; ++i) block[i] = plain[at + i] ^ chain[i];
        int len = 0;
        if (EVP_EncryptUpdate(ctx.get(), out.data() + at, &len, block.data(), 16) != 1 || len != 16)
            throw std::runtime_error("AES block failed");
        // The next block is mixed with this block's ciphertext; the first one used the
        // initialisation vector.
        for (int i = 0; i < 16; ++i) chain[i] = out[at + i];
    }
    return out;
}

common::Bytes radioTelegram(const RadioMeter& meter, std::uint8_t access) {
    const Address link{bcdId(meter.id), manufacturerCode(meter.manufacturer), meter.version, meter.deviceType};
    // Only a long header can carry an ID of its own, and manufacturer, version and type still come
    // from the link address. This address also feeds the initialisation vector, so decryption
    // needs the header's ID, not the radio address.
    const Address header =
        meter.longHeader && !meter.headerId.empty() ? Address{bcdId(meter.headerId), link.manufacturer,
                                                              link.version, link.deviceType}
                                                    : link;
    common::Bytes data;
    std::uint8_t configLow = 0, configHigh = 0;
    if (meter.key) {
        // The 2F 2F lets a receiver see whether its key was right. With 12 bytes of records this
        // makes 14, padded to 16.
        common::Bytes plain{kFill, kFill};
        plain.insert(plain.end(), meter.records.begin(), meter.records.end());
        while (plain.size() % 16 != 0) plain.push_back(kFill);
        data = cbcEncrypt(*meter.key, modeFiveIv(header, access), plain);
        // The block count fills the upper four bits: 16 bytes give 10 hex, 32 bytes give 20 hex.
        // It can express at most 15 blocks, or 240 bytes.
        configLow = static_cast<std::uint8_t>((plain.size() / 16) << 4);  // encrypted blocks
        configHigh = 0x05;                                                   // security mode 5
    } else {
        // Sent as they are, without check bytes or padding, and both configuration bytes stay 00.
        data = meter.records;
    }

    common::Bytes t{0x00, kSendNoReply};
    put(t, link, true);
    t.push_back(meter.longHeader ? kLongHeader : kShortHeader);
    if (meter.longHeader) put(t, header, false);
    // Must be the same number the initialisation vector was made from.
    t.push_back(access);
    t.push_back(0x00);  // status
    t.push_back(configLow);
    t.push_back(configHigh);
    t.insert(t.end(), data.begin(), data.end());
    // The length does not count itself, so it is known only now. A short header with 6 plain bytes
    // makes 21 bytes in all and a length of 20.
    t[0] = static_cast<std::uint8_t>(t.size() - 1);
    return t;
}

// The telegram's length byte is left alone, so it counts neither the framing nor the RSSI and time
// stamp. A reader must know which options are on. An RSSI or time of zero is still sent, since
// only an unset option is left out.
common::Bytes relayedFrame(const common::Bytes& telegram, std::optional<std::uint8_t> rssi,
                           std::optional<std::uint32_t> timestamp) {
    common::Bytes out{0x68};
    out.insert(out.end(), telegram.begin(), telegram.end());
    if (rssi) out.push_back(*rssi);
    if (timestamp)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(*timestamp >> (8 * i)));
    out.push_back(kEnd);
    return out;
}

AesKey aesKeyFromHex(const std::string& hex) {
    // Checked first, so the loop below can read two digits for each of the 16 bytes.
    if (hex.size() != 32) throw std::invalid_argument("a key has 32 hex digits");
    AesKey key{};
    auto digit = [&hex](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("not a hex key: " + hex);
    };
    // The first digit of a pair is the high half: "3C" gives 3 * 16 + 12 = 60.
    for (std::size_t i = 0; i < 16; ++i)
        key[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return key;
}

}  // namespace sim
