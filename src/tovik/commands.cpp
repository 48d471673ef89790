/*
 * Checks the typed settings and packs them into the bytes of the receiver's frames. The checks
 * come first: a conversion that refuses its text logs the reason and returns no value, so a caller
 * must test the optional before it builds a frame. Most builders pass through command(), which
 * adds the block start, marker, code and parameter count, then leaves the outer frame to
 * mbus::longFrame. Nothing is stored between calls and nothing is sent from here.
 */
#include "tovik/commands.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "mbus/frames.h"

namespace tovik {

namespace {

constexpr std::uint8_t kBlockStart = 0x0F;    // manufacturer-specific data follows
constexpr std::uint8_t kCommandMarker = 0xFF;
constexpr std::uint8_t kDifDateTime = 0x04;  // 32-bit
constexpr std::uint8_t kVifDateTime = 0x6D;  // date and time, type F

// Appends the bytes at more behind the listed parameters and counts both in the length byte.
// StoreKey, for example, has 4 ID bytes and 16 key bytes, so the count is 20 (0x14) and L is 27.
// The count is a single byte, so the two parts together must stay within 255.
common::Bytes command(std::uint8_t address, Command code, std::initializer_list<std::uint8_t> parameters,
                      const std::uint8_t* more = nullptr, std::size_t moreSize = 0) {
    common::Bytes data{kBlockStart, kCommandMarker, static_cast<std::uint8_t>(code),
                       static_cast<std::uint8_t>(parameters.size() + moreSize)};
    data.insert(data.end(), parameters.begin(), parameters.end());
    if (more) data.insert(data.end(), more, more + moreSize);
    return mbus::longFrame(mbus::kSndUd, address, mbus::kCiDataSend, data);
}

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only a capital F is the wildcard; a small f gives -1 and is refused like any other letter.
    return c == 'F' ? 0xF : -1;
}

}  // namespace

std::optional<std::uint8_t> checkTovikSettings(std::string_view tovikId, std::string_view address,
                                               common::EventLog& log) {
    if (tovikId.size() != 8) {
        log.append("Tovik ID is wrong, must be 8 digits...");
        return std::nullopt;
    }
    if (address.empty()) {
        log.append("No primary address for Tovik...");
        return std::nullopt;
    }
    // A text that is not a number and a number outside 0..250 end in the same line. The upper
    // limit also makes the cast to one byte lossless.
    const auto n = common::parseInt(address);
    if (!n || *n < 0 || *n > kHighestAddress) {
        log.append("Error in TovikPrimary address, skipping...");
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*n);
}

std::optional<MeterId> encodeMeterId(std::string_view id, common::EventLog& log) {
    auto refuse = [&](const std::string& reason) {
        log.append("Error in Tovik ID, exception " + reason);
        return std::nullopt;
    };
    if (id.size() != 8) return refuse("'" + std::string(id) + "' does not have 8 characters");
    MeterId out{};
    for (int i = 0; i < 4; ++i) {
        // Byte i comes from characters 7-2i and 8-2i (1-based): the last pair first.
        const char high = id[6 - 2 * i], low = id[7 - 2 * i];
        for (char c : {high, low})
            if (nibble(c) < 0)
                return refuse("'" + std::string(id) + "' holds '" + std::string(1, c) +
                              "', which is neither a digit nor F");
        out[i] = static_cast<std::uint8_t>((nibble(high) << 4) | nibble(low));
    }
    return out;
}

std::optional<Key> keyFromHex(std::string_view text, common::EventLog& log) {
    if (text.size() != 32) {
        log.append("Encryption key must be 16 bytes exactly (32 symbols), skipping...");
        return std::nullopt;
    }
    // Small letters are refused here, so a caller that accepts them must convert the text first,
    // as Keys::enter does.
    const bool hex = std::all_of(text.begin(), text.end(),
                                 [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
    if (!hex) {
        log.append("Wrong HEX key, 0..F uppercase allowed only");
        return std::nullopt;
    }
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(common::hexDigit(text[2 * i]) * 16 + common::hexDigit(text[2 * i + 1]));
    return key;
}

// The pointer leads into the constant table kFlags, so it stays valid and must not be freed; null
// means the entry is not in the list.
const FlagRow* flagOf(std::string_view entry) {
    for (const auto& row : kFlags)
        if (row.entry == entry) return &row;
    return nullptr;
}

std::uint8_t filterMediumCode(std::string_view entry) {
    for (const auto& row : kFilterMedia)
        if (row.entry == entry) return row.code;
    // An unknown entry is not refused as a wrong ID or manufacturer is: Filters::write puts this
    // code in the frame.
    return kUnknownMedium;
}

std::optional<std::uint16_t> manufacturerCode(std::string_view text, common::EventLog& log) {
    const std::string letters = common::upper(common::trim(text));
    // This zero is a valid result and is sent; only an empty optional means that the text was
    // refused.
    if (letters == "N/A") return 0;
    const bool ok = letters.size() == 3 &&
                    std::all_of(letters.begin(), letters.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!ok) {
        log.append("Wrong manufacturer \"" + std::string(text) +
                   "\" for the filter, three letters A..Z or N/A allowed only");
        return std::nullopt;
    }
    // Each letter counts from A = 1 and takes five bits. "ABC" gives 1 * 1024 + 2 * 32 + 3 = 1091,
    // or 0x0443.
    return static_cast<std::uint16_t>((letters[0] - 64) * 1024 + (letters[1] - 64) * 32 + (letters[2] - 64));
}

std::optional<std::array<std::uint8_t, 4>> dateTimeRecord(const platform::DateTime& now, common::EventLog& log) {
    if (now.year < 2000 || now.year > 2099) {
        log.append("Incorrect year of the PC, skipping datetime set...");
        return std::nullopt;
    }
    // The seven bits of the year are split over the day and month bytes. For 15 June 2025 the year
    // is 25: its low three bits, 1, make the day byte 0x2F, and the rest, 3, makes the month byte
    // 0x36.
    const int year = now.year - 2000;
    return std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(now.minute & 0x3F),
        static_cast<std::uint8_t>(now.hour & 0x1F),
        static_cast<std::uint8_t>((now.day & 0x1F) | ((year & 0x07) << 5)),
        static_cast<std::uint8_t>((now.month & 0x0F) | ((year >> 3) << 4)),
    };
}

// The caller works out the length, which counts the control, address and CI bytes and all data
// after them, but not the checksum or the stop byte.
common::Bytes tovikHeader(std::uint8_t address, std::uint8_t length) {
    return {0x68, length, length, 0x68, mbus::kSndUd, address, mbus::kCiDataSend};
}

common::Bytes meterCommand(std::uint8_t address, Command code, const MeterId& id) {
    return command(address, code, {id[0], id[1], id[2], id[3]});
}

common::Bytes slotsCommand(std::uint8_t address, Command code, int firstSlot, int count) {
    // The casts keep only the low eight bits; slots 1 to kSlots fit, and the caller has to stay in
    // that range.
    return command(address, code, {static_cast<std::uint8_t>(firstSlot), static_cast<std::uint8_t>(count), 0x00, 0x00});
}

common::Bytes flagCommand(std::uint8_t address, std::uint8_t flag, bool set) {
    return command(address, Command::Flag, {flag, static_cast<std::uint8_t>(set ? 0x01 : 0x00), 0x00, 0x00});
}

common::Bytes keyCommand(std::uint8_t address, const MeterId& id, const Key& key) {
    return command(address, Command::StoreKey, {id[0], id[1], id[2], id[3]}, key.data(), key.size());
}

common::Bytes idFilterCommand(std::uint8_t address, std::uint8_t position, const MeterId& id) {
    return command(address, Command::WriteIdFilter, {position, id[0], id[1], id[2], id[3]});
}

common::Bytes manufacturerFilterCommand(std::uint8_t address, std::uint8_t position, std::uint16_t code) {
    // Code 0x0443 at position 2 travels as the parameters 02 04 43.
    return command(address, Command::WriteManufacturerFilter,
                   {position, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)});
}

common::Bytes mediumFilterCommand(std::uint8_t address, std::uint8_t position, std::uint8_t medium) {
    return command(address, Command::WriteMediumFilter, {position, medium});
}

common::Bytes readFilterCommand(std::uint8_t address, FilterKind kind) {
    const Command code = kind == FilterKind::Id             ? Command::ReadIdFilter
                         : kind == FilterKind::Manufacturer ? Command::ReadManufacturerFilter
                                                            : Command::ReadMediumFilter;
    return command(address, code, {0x00});
}

common::Bytes dateTimeCommand(std::uint8_t address, const std::array<std::uint8_t, 4>& r) {
    // The record goes without block start and marker, so it bypasses command(): three header bytes
    // and six data bytes make L = 9.
    return mbus::longFrame(mbus::kSndUd, address, mbus::kCiDataSend, {kDifDateTime, kVifDateTime, r[0], r[1], r[2], r[3]});
}

}  // namespace tovik
