/*
 * Builds the receiver's commands as byte buffers and checks the user's text that goes into them.
 * The box entries are turned into numbers through fixed tables, and an entry without a row yields
 * no command. Key commands also record where the raw key lies, which lets shown() mask it, and
 * both Key and Command overwrite their bytes when they are destroyed. parseKey and bindData turn
 * text into the fixed-size arrays that the key and bind commands append as raw bytes.
 */
#include "rvnq/commands.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

namespace rvnq {

namespace {

struct Code {
    std::string_view entry;
    int value;
};

// The numbers are the receiver's codes and do not follow the order of the entries: "S2" is 0.
constexpr std::array kRadioModes{Code{"T1", 1}, Code{"T2", 2}, Code{"S1", 3},  Code{"S2", 0},
                                 Code{"R", 4},  Code{"T1+C", 10}, Code{"T2+C", 11}};
constexpr std::array kRadioRoles{Code{"Master", 1}, Code{"Repeater", 2}, Code{"Slave", 0}};
// "Install" is not in the box's list; it is typed.
constexpr std::array kWorkModes{Code{"Normal", 0}, Code{"Install", 1}, Code{"Accept All", 2}};

struct Option {
    std::string_view entry;
    std::string_view command;
};
// Each command text already ends with "=", so optionCommand only has to add "1" or "0".
constexpr std::array kOptions{Option{"RSSI", "set rssi="},        Option{"Timestamp", "set tmst="},
                              Option{"Min/Hours", "set minc="},   Option{"Transparent", "set trns="},
                              Option{"Secondary ID", "set ambr="}, Option{"Master Key", "set mast="}};

// The receiver's unit codes. The first rows are the names of the receiver's own list; the rest
// are the device-type names the wireless and meter tables write, mapped to the same codes.
constexpr std::array kUnitCodes{
    Code{"Other", 0},          Code{"Oil", 1},          Code{"Electricity", 2},  Code{"Gas", 3},
    Code{"Heat", 12},          Code{"Steam", 5},        Code{"Hot water", 6},    Code{"Water", 7},
    Code{"H.C.A", 8},          Code{"Compr. air", 9},   Code{"Cool (out)", 10},  Code{"Cool (in)", 11},
    Code{"Heat/Cool", 13},     Code{"Bus", 14},         Code{"Unknown", 15},     Code{"Cold water", 16},
    Code{"Heat (rt)", 12},     Code{"Heat (ft)", 12},   Code{"Heat C.A.", 8},    Code{"Compr. Air", 9},
    Code{"Cooling, rt", 10},   Code{"Cooling, ft", 11}, Code{"H/C load meter", 13}, Code{"Bus/System", 14},
};
constexpr int kUnknownUnit = 15;

// Compares exactly, including case, which is why kUnitCodes holds both "Compr. air" and "Compr.
// Air". The result is optional because 0 is a real code ("S2", "Slave", "Normal", "Other") and
// could not also mean "not found".
template <std::size_t N>
std::optional<int> lookUp(const std::array<Code, N>& table, std::string_view entry) {
    for (const auto& row : table)
        if (row.entry == entry) return row.value;
    return std::nullopt;
}

std::string twoDigits(int n) {
    // The second modulo step brings negative input into 0..99: the year 1999 arrives as -1 and is
    // sent as "99".
    n = ((n % 100) + 100) % 100;
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

Command text(std::string_view command, std::string_view value = {}) {
    common::Bytes b(command.begin(), command.end());
    b.insert(b.end(), value.begin(), value.end());
    return Command(std::move(b));
}

// Prefix text and raw bytes after it, the raw bytes named secret when they are a key.
template <std::size_t N>
Command withRaw(const std::string& prefix, const std::array<std::uint8_t, N>& raw, bool secret) {
    common::Bytes b(prefix.begin(), prefix.end());
    b.insert(b.end(), raw.begin(), raw.end());
    // The secret starts right after the prefix, so its offset follows the length of the address or
    // ID. With secret false the span is left at its default, as for bind data.
    return Command(std::move(b), secret ? common::SecretSpan{prefix.size(), N} : common::SecretSpan{});
}

bool letters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A decimal byte cell ("27"), or none.
std::optional<std::uint8_t> byteCell(std::string_view text) {
    // At most three digits get through, so n cannot overflow before the check against 255. Signs
    // and blanks are refused, while leading zeros as in "007" are accepted.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    if (n > 255) return std::nullopt;
    return static_cast<std::uint8_t>(n);
}

}  // namespace

void wipe(void* data, std::size_t size) {
    // OPENSSL_cleanse is used because a plain memset just before memory is released may be
    // optimised away.
    if (data && size) OPENSSL_cleanse(data, size);
}

Key::~Key() {
    wipe(bytes_.data(), bytes_.size());
}

Command::Command(common::Bytes bytes, common::SecretSpan secret) : bytes_(std::move(bytes)), secret_(secret) {}

Command& Command::operator=(const Command& other) {
    if (this == &other) return *this;
    // The old bytes must be overwritten before the assignment, which may free this buffer or reuse
    // it for shorter contents and leave part of an old key behind. The self-assignment test above
    // keeps the wipe from destroying the source.
    wipe(bytes_.data(), bytes_.size());
    bytes_ = other.bytes_;
    secret_ = other.secret_;
    return *this;
}

Command::Command(Command&& other) noexcept : bytes_(std::move(other.bytes_)), secret_(other.secret_) {
    // Leaves the source empty, so its destructor has nothing to wipe and the key bytes live on
    // only in the new object.
    other.bytes_.clear();
}

Command& Command::operator=(Command&& other) noexcept {
    if (this == &other) return *this;
    // As in the copy assignment, this command's own old bytes are wiped before their buffer is
    // given up.
    wipe(bytes_.data(), bytes_.size());
    bytes_ = std::move(other.bytes_);
    secret_ = other.secret_;
    other.bytes_.clear();
    return *this;
}

Command::~Command() {
    wipe(bytes_.data(), bytes_.size());
}

std::string Command::shown() const {
    std::string out;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (secret_.covers(i)) {
            // The whole span yields a single "**" at its first byte, so a key command for address
            // 5 reads "set encr=5,**" and does not reveal the key's length.
            if (i == secret_.offset) out += "**";
            continue;
        }
        out += static_cast<char>(bytes_[i]);
    }
    return out;
}

Command dateCommand(const platform::DateTime& now) {
    // The year goes as its last two digits, so 2100 reads "00" rather than a third digit.
    return text("set date=", twoDigits(now.day) + "/" + twoDigits(now.month) + "/" + twoDigits(now.year - 2000));
}

Command timeCommand(const platform::DateTime& now) {
    return text("set time=", twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second));
}

Command readoutIntervalCommand(int interval) {
    // The interval is sent as given; keeping it within 1..240 is up to the caller.
    return text("set pito=", std::to_string(interval));
}

std::optional<Command> radioModeCommand(std::string_view entry) {
    const auto code = lookUp(kRadioModes, entry);
    if (!code) return std::nullopt;
    return text("set wmod=", std::to_string(*code));
}

std::optional<Command> radioRoleCommand(std::string_view entry) {
    const auto code = lookUp(kRadioRoles, entry);
    if (!code) return std::nullopt;
    return text("set nrol=", std::to_string(*code));
}

std::optional<Command> workModeCommand(std::string_view entry) {
    const auto code = lookUp(kWorkModes, entry);
    if (!code) return std::nullopt;
    return text("set wwrk=", std::to_string(*code));
}

std::optional<Command> optionCommand(std::string_view option, bool on) {
    for (const auto& row : kOptions)
        if (row.entry == option) return text(row.command, on ? "1" : "0");
    return std::nullopt;
}

Command serviceInfoCommand() {
    return text("get serv");
}

Command wirelessStatusCommand() {
    return text("get wsta");
}

Command relayCommand(bool on) {
    return text(on ? "set rtra=1" : "set rtra=0");
}

// Neither the address nor the ID is checked in these builders. The caller has to respect the kMax
// limits of the header and pass an ID that normaliseRvnId and isMeterId have dealt with.
Command entryCommand(int address, std::string_view id) {
    return text("set entr=", std::to_string(address) + "," + std::string(id));
}

Command deleteEntryCommand(int address) {
    return text("del entr=", std::to_string(address));
}

Command unitCommand(int address, int code) {
    return text("set unit=", std::to_string(address) + "," + std::to_string(code));
}

Command bindCommand(int address, const std::array<std::uint8_t, 8>& data) {
    // Bind data holds no key, so it is not marked secret and shown() puts its raw bytes in the
    // text.
    return withRaw("set bind=" + std::to_string(address) + ",", data, false);
}

Command unbindCommand(int address) {
    return text("del bind=", std::to_string(address));
}

Command keyByAddressCommand(int address, const Key& key) {
    return withRaw("set encr=" + std::to_string(address) + ",", key.bytes(), true);
}

Command keyByIdCommand(std::string_view id, const Key& key) {
    return withRaw("set akey=" + std::string(id) + ",", key.bytes(), true);
}

int unitCode(std::string_view medium) {
    return lookUp(kUnitCodes, medium).value_or(kUnknownUnit);
}

std::string normaliseRvnId(std::string_view id) {
    // "1234567" becomes "01234567". The early return also keeps 8 - id.size() from wrapping round
    // for longer IDs.
    if (id.empty() || id.size() >= 8) return std::string(id);
    return std::string(8 - id.size(), '0') + std::string(id);
}

bool isMeterId(std::string_view id) {
    return id.size() == 8 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

KeyText parseKey(std::string_view text, bool hex) {
    constexpr const char* kLength = "Encryption key must be 16 bytes exactly, skipping...";
    Key key;
    // The 16 characters are the key bytes themselves, with no conversion and no limit on which
    // characters may occur.
    if (!hex) {
        if (text.size() != 16) return {std::nullopt, kLength};
        std::copy(text.begin(), text.end(), key.bytes().begin());
        return {key, {}};
    }
    if (text.size() != 32) return {std::nullopt, kLength};
    // Every character is checked before any is converted, so hexDigit sees only 0-9 and A-F.
    // Lowercase digits are refused.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return {std::nullopt, "Wrong HEX key, 0..F uppercase allowed only"};
    // Two digits make one byte, the high half first: "1F" gives 1 * 16 + 15 = 31.
    for (std::size_t i = 0; i < 16; ++i)
        key.bytes()[i] =
            static_cast<std::uint8_t>(common::hexDigit(text[2 * i]) * 16 + common::hexDigit(text[2 * i + 1]));
    return {key, {}};
}

BindData bindData(std::string_view id, std::string_view manufacturer, std::string_view version,
                  std::string_view device) {
    // The checks run from left to right through the cells and the first failure decides the
    // message. The later steps rely on them: the ID loop needs eight digits and the letter packing
    // needs three letters.
    if (!isMeterId(id)) return {std::nullopt, "Wrong ID, must be 8-digits..."};
    if (manufacturer.empty() || version.empty() || device.empty())
        return {std::nullopt, "Must have MFR, VER and Device to bind..."};
    if (manufacturer.size() != 3 || !letters(manufacturer))
        return {std::nullopt, "Wrong manufacturer code, must be 3-letters..."};
    const auto v = byteCell(version), t = byteCell(device);
    // A version or device that is no decimal byte, or is 254, returns neither data nor error,
    // which the caller takes as "do nothing, say nothing".
    if (!v || !t || *v == 254 || *t == 254) return {};
    std::array<std::uint8_t, 8> data{};
    for (int i = 0; i < 4; ++i) {
        // Digit pairs are taken from the end of the ID, each packed as BCD: "12345678" becomes 78
        // 56 34 12 in hex.
        const auto pair = id.substr(static_cast<std::size_t>(6 - 2 * i), 2);
        data[i] = static_cast<std::uint8_t>((pair[0] - '0') << 4 | (pair[1] - '0'));
    }
    auto letter = [&manufacturer](std::size_t i) {
        char c = manufacturer[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return c - 'A' + 1;
    };
    // Each letter counts 1 to 26 regardless of case and takes five bits. "ABC" gives 1024 + 64 + 3
    // = 1091, or 0x0443, stored below as 43 then 04.
    const auto code = static_cast<std::uint16_t>(letter(0) << 10 | letter(1) << 5 | letter(2));
    data[4] = static_cast<std::uint8_t>(code & 0xFF);
    data[5] = static_cast<std::uint8_t>(code >> 8);
    data[6] = *v;
    data[7] = *t;
    return {data, {}};
}

}  // namespace rvnq
