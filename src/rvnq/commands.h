#pragma once
// The RVN-Q receiver's ASCII commands: the word set, get or del, a blank, a four-letter name and,
// for set and del, "=" and a value, with no terminator. Values are decimal text, except the raw
// key (16 bytes) and bind (8 bytes) data. Pure: values in, bytes out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/secret_span.h"
#include "platform/clock.h"

namespace rvnq {

// An AES-128 key; its bytes are wiped when it goes.
class Key {
public:
    Key() = default;
    explicit Key(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    Key(const Key& other) = default;
    Key& operator=(const Key& other) = default;
    ~Key();
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    std::array<std::uint8_t, 16>& bytes() { return bytes_; }

private:
    std::array<std::uint8_t, 16> bytes_{};
};

// Overwrites memory the optimiser may not skip (key material after use).
void wipe(void* data, std::size_t size);

// A command as it goes on the line. The raw key bytes are named, so no log line shows them, and
// wiped when the command goes.
class Command {
public:
    Command() = default;
    explicit Command(common::Bytes bytes, common::SecretSpan secret = {});
    Command(const Command& other) = default;
    Command& operator=(const Command& other);
    Command(Command&& other) noexcept;
    Command& operator=(Command&& other) noexcept;
    ~Command();

    const common::Bytes& bytes() const { return bytes_; }
    common::SecretSpan secret() const { return secret_; }
    // As a log may show it: the secret bytes as "**".
    std::string shown() const;

private:
    common::Bytes bytes_;
    common::SecretSpan secret_;
};

// ---- the settings commands
Command dateCommand(const platform::DateTime& now);  // "set date=DD/MM/YY"
Command timeCommand(const platform::DateTime& now);  // "set time=HH:MM:SS"
Command readoutIntervalCommand(int interval);        // "set pito=" 1..240
// The entry of the page's box, or none for an entry that has no code.
std::optional<Command> radioModeCommand(std::string_view entry);  // "set wmod="
std::optional<Command> radioRoleCommand(std::string_view entry);  // "set nrol="
std::optional<Command> workModeCommand(std::string_view entry);   // "set wwrk="
std::optional<Command> optionCommand(std::string_view option, bool on);
Command serviceInfoCommand();    // "get serv"
Command wirelessStatusCommand(); // "get wsta"
Command relayCommand(bool on);   // "set rtra=1" / "set rtra=0"

// ---- the meter list
inline constexpr int kMaxEntryAddress = 463;
inline constexpr int kMaxKeyAddress = 128;
inline constexpr int kMaxBindAddress = 64;
inline constexpr std::string_view kAllDevicesId = "00000000";

Command entryCommand(int address, std::string_view id);  // "set entr=" address "," ID
Command deleteEntryCommand(int address);                 // "del entr="
Command unitCommand(int address, int code);              // "set unit=" address "," code
// "set bind=" address "," and the 8 bind bytes: ID (BCD, least significant first), manufacturer
// code (low byte first), version, device type.
Command bindCommand(int address, const std::array<std::uint8_t, 8>& data);
Command unbindCommand(int address);  // "del bind="
// "set encr=" address "," key; address 0 is the one key of every device.
Command keyByAddressCommand(int address, const Key& key);
// "set akey=" ID "," key; kAllDevicesId is the one key of every device.
Command keyByIdCommand(std::string_view id, const Key& key);

// The receiver's unit code of a medium name, as the wireless table and the meter table write
// them; 15 (unknown) for any other text.
int unitCode(std::string_view medium);

// An ID made 8 characters long: leading zeros for 1 to 7 characters; an empty ID stays empty and
// a longer one is left as it is, so that it is refused rather than cut.
std::string normaliseRvnId(std::string_view id);
// Eight decimal digits.
bool isMeterId(std::string_view id);

// The key of the key group's edit: the text itself ("ASCII") or 32 hex digits ("HEX").
struct KeyText {
    std::optional<Key> key;
    std::string error;  // the event-log line when there is no key
};
KeyText parseKey(std::string_view text, bool hex);

// The 8 bind bytes from the table's cells, or the line that refuses them (empty: nothing is
// said and nothing is sent).
struct BindData {
    std::optional<std::array<std::uint8_t, 8>> data;
    std::string error;
};
BindData bindData(std::string_view id, std::string_view manufacturer, std::string_view version,
                  std::string_view device);

}  // namespace rvnq
