/*
 * Turns the text cells of a wireless-table row back into binary values, decrypts the data if asked
 * and packs the result as a wired reply. readRowTelegram comes first: it parses the cells, refuses
 * a row with a reason and fills a RowTelegram. decryptModeFive takes that structure and a key and
 * returns a new data block, leaving the structure as it was. asReply joins the structure's address
 * fields with whichever data the caller passes, plain or decrypted. No state is kept between
 * calls.
 */
#include "rvnq/row_telegram.h"

#include <openssl/evp.h>

#include <memory>

#include "common/text.h"
#include "mbus/frames.h"
#include "rvnq/radio_telegram.h"

namespace rvnq {

namespace {

constexpr std::size_t kShortHeader = 4;   // ACC ST CF CF
constexpr std::size_t kLongHeader = 12;   // ID ID ID ID M M V T ACC ST CF CF
// 252 less C, A and CI and the 12 header bytes leaves 237 bytes of data.
constexpr std::size_t kMaxReplyData = 252 - 3 - kLongHeader;

// "7A 11 00 " back into bytes; none for anything else.
std::optional<common::Bytes> hexBytes(const std::string& text) {
    common::Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Digits must come in adjacent pairs, so a lone digit at the end refuses the whole text.
        // An empty text gives an empty result, not none, which is why the caller tests for both.
        if (i + 1 >= text.size()) return std::nullopt;
        const int hi = common::hexDigit(text[i]), lo = common::hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::optional<std::uint8_t> decimalByte(const std::string& text) {
    const auto n = common::parseInt(text);
    if (!n || *n < 0 || *n > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*n);
}

// The L field from the note "L=0x0B, C=0x44", or none.
std::optional<std::uint8_t> noteLength(const std::string& note) {
    if (note.size() < 6 || note.compare(0, 4, "L=0x") != 0) return std::nullopt;
    const int hi = common::hexDigit(note[4]), lo = common::hexDigit(note[5]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return static_cast<std::uint8_t>(hi * 16 + lo);
}

std::optional<std::uint16_t> makerCode(const std::string& letters) {
    if (letters.size() != 3) return std::nullopt;
    std::uint16_t code = 0;
    // Five bits a letter, 'A' being 1; the table shows codes 0 and 27 to 31 as '@' and '[' to '_'.
    for (char c : letters) {
        if (c < '@' || c > '_') return std::nullopt;
        // "ABC" gives 1, 2 and 3, so 1 * 1024 + 2 * 32 + 3 = 0x0443.
        code = static_cast<std::uint16_t>(code << 5 | (c - '@'));
    }
    return code;
}

}  // namespace

std::size_t RowTelegram::encryptedBytes() const {
    // Bits 4 to 7 count the blocks: 0x0520 gives 2, so 32 bytes. With a count of 0, 37 bytes of
    // data also give 32, the last 5 being no whole block. A count from the field may exceed the
    // data, so callers must compare the two.
    const std::size_t blocks = (configuration >> 4) & 0x0F;
    return blocks ? blocks * 16 : data.size() - data.size() % 16;
}

RowRead readRowTelegram(const WirelessRow& row) {
    const std::string& idText = row[kWId];
    if (idText.size() != 8) return {std::nullopt, "the ID is not 8 digits"};
    RowTelegram t;
    for (std::size_t i = 0; i < 4; ++i) {
        // The cell shows the most significant digits first, so the pairs are taken from the right:
        // "12345678" becomes 78 56 34 12.
        const int hi = common::hexDigit(idText[6 - 2 * i]), lo = common::hexDigit(idText[7 - 2 * i]);
        if (hi < 0 || lo < 0) return {std::nullopt, "the ID is not 8 digits"};
        t.id[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    const auto maker = makerCode(row[kWManufacturer]);
    const auto version = decimalByte(row[kWVersion]), device = decimalByte(row[kWDevice]);
    // These cells are required even for a long header, whose own address replaces them further
    // down.
    if (!maker || !version || !device) return {std::nullopt, "it needs its MFR, Version and Device"};
    t.manufacturer = *maker;
    t.version = *version;
    t.deviceType = *device;

    // The 9 bytes of L before the CI field are C, the two maker bytes, the four ID bytes, version
    // and device type. "L=0x2E" is 46, so the first 37 bytes are kept.
    auto bytes = hexBytes(row[kWTelegram]);
    if (!bytes || bytes->empty()) return {std::nullopt, "it has no telegram"};
    // The telegram's own bytes from the CI field on are L - 9; the receiver added the rest.
    if (const auto length = noteLength(row[kWNote]); length && *length >= 9 && *length - 9u <= bytes->size())
        bytes->resize(*length - 9u);
    else if (bytes->back() == kRelayEnd)
        bytes->pop_back();
    const std::uint8_t ci = (*bytes)[0];
    const std::size_t header = ci == kLongHeaderCi ? kLongHeader : ci == kShortHeaderCi ? kShortHeader : 0;
    if (header == 0) return {std::nullopt, "its CI field is neither 7A nor 72"};
    // Keeps the header reads below inside the telegram; data after the header may still be empty.
    if (bytes->size() < 1 + header) return {std::nullopt, "its header is cut short"};
    const std::uint8_t* h = bytes->data() + 1;
    // The long header names the meter itself, which can differ from the radio module in the link
    // header, and the initialisation vector must be built from that address. Its ID is already
    // least significant byte first. Moving h past the 8 address bytes lets both header kinds share
    // the reads that follow.
    if (ci == kLongHeaderCi) {
        for (int i = 0; i < 4; ++i) t.id[i] = h[i];
        t.manufacturer = static_cast<std::uint16_t>(h[4] | h[5] << 8);
        t.version = h[6];
        t.deviceType = h[7];
        h += 8;
    }
    t.access = h[0];
    t.status = h[1];
    // Bytes 20 05 become 0x0520: security mode 5, two encrypted blocks.
    t.configuration = static_cast<std::uint16_t>(h[2] | h[3] << 8);
    t.data.assign(bytes->begin() + 1 + static_cast<std::ptrdiff_t>(header), bytes->end());
    return {t, {}};
}

std::array<std::uint8_t, 16> modeFiveIv(const RowTelegram& t) {
    std::array<std::uint8_t, 16> iv{};
    // The fill comes first; the address then overwrites bytes 0 to 7 and leaves the access number
    // in 8 to 15.
    iv.fill(t.access);
    iv[0] = static_cast<std::uint8_t>(t.manufacturer & 0xFF);
    iv[1] = static_cast<std::uint8_t>(t.manufacturer >> 8);
    for (int i = 0; i < 4; ++i) iv[2 + i] = t.id[i];
    iv[6] = t.version;
    iv[7] = t.deviceType;
    return iv;
}

std::optional<common::Bytes> decryptModeFive(const RowTelegram& t, const Key& key) {
    const std::size_t n = t.encryptedBytes();
    // Past this check n is a whole number of blocks lying within the data.
    if (n == 0 || n > t.data.size()) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const auto iv = modeFiveIv(t);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.bytes().data(), iv.data()) != 1)
        return std::nullopt;
    // The telegram carries no cipher padding to strip. With padding on, the final call would test
    // the last block for it and fail. With it off a wrong key still decrypts without an error, so
    // the caller has to test the result with decryptedRight.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    common::Bytes out(t.data.size());
    int written = 0, last = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, t.data.data(), static_cast<int>(n)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &last) != 1 ||
        static_cast<std::size_t>(written + last) != n)
        return std::nullopt;
    // Bytes after the encrypted blocks were sent plain and keep their place.
    std::copy(t.data.begin() + static_cast<std::ptrdiff_t>(n), t.data.end(), out.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

common::Bytes asReply(const RowTelegram& t, const common::Bytes& data) {
    // Data beyond the limit are cut off at the end, so the last record may be incomplete.
    const std::size_t n = std::min(data.size(), kMaxReplyData);
    common::Bytes user(kLongHeader + n);
    const std::array<std::uint8_t, kLongHeader> header{
        t.id[0], t.id[1], t.id[2], t.id[3], static_cast<std::uint8_t>(t.manufacturer & 0xFF),
        static_cast<std::uint8_t>(t.manufacturer >> 8), t.version, t.deviceType, t.access, t.status,
        // Read, the data are plain: the signature says no encryption.
        0x00, 0x00};
    std::copy(header.begin(), header.end(), user.begin());
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), user.begin() + kLongHeader);
    return mbus::longFrame(0x08, 0xFD, kLongHeaderCi, user);
}

}  // namespace rvnq
