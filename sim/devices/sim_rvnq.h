#pragma once
// The RVN-Q wireless M-Bus receiver on a serial line: it takes short ASCII commands ("set wmod=1",
// "get serv", "set encr=5," and 16 raw key bytes), answers each one ("Done!", a text containing
// "already" for a duplicate entry, an error text for a bad command, free text for the two
// information requests), keeps its list of 128 entries, their units, bindings and keys and its
// settings, and while "set rtra=1" is in force relays every radio telegram it hears.
//
// A command ends at a carriage return or line feed, or when the line has been idle for the gap;
// the raw key and bind bytes are counted, so a key may hold 0A or 0D. Two commands written
// without a pause merge into one, as on the real line.
//
// Nothing runs by itself: every call first brings the receiver up to the time it is given.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "sim/devices/radio_telegrams.h"
#include "sim/world/serial_device.h"

namespace sim {

struct RvnqOptions {
    int baud = 9600;          // of the receiver's serial line, for the byte timing
    int idleGapMs = 5;        // a pause this long ends a command
    int answerDelayMs = 20;   // from the end of a command to the first byte of its answer
    bool echo = false;        // repeats each command (and CR LF) before its answer
    std::uint32_t serial = 4711;
};

struct RvnqEntry {
    int address = 0;
    std::string id;
    std::optional<int> unit;
    bool operator==(const RvnqEntry&) const = default;
};

class SimRvnq : public SerialDevice {
public:
    static constexpr std::size_t kMaxEntries = 128;

    explicit SimRvnq(RvnqOptions options = {});

    // ---- the line (SerialDevice)
    void onBytes(const common::Bytes& bytes, std::int64_t nowUs) override;
    common::Bytes takeArrived(std::int64_t nowUs) override;
    void dropArrived(std::int64_t nowUs) override;
    // When something next happens (a byte arrives, a command ends, a meter sends).
    std::optional<std::int64_t> nextEventUs() const;
    // Brings the receiver up to `nowUs` without a read (a test looks at it with the port closed).
    void catchUp(std::int64_t nowUs) { advance(nowUs); }

    // ---- the radio side
    void addRadioMeter(RadioMeter meter);
    const std::vector<RadioMeter>& radioMeters() const { return meters_; }
    // Pieces of line bytes relayed as they are, gapMs apart, from the moment relaying starts
    // (at once when it runs): split, joined, truncated or garbled telegrams for the tests.
    void scriptRelay(std::vector<common::Bytes> pieces, int gapMs);
    bool relaying() const { return setting("rtra") == "1"; }

    // ---- what it holds, for the tests and the simulator's log
    // Every command as it was split on the line, in order.
    const std::vector<common::Bytes>& commands() const { return commands_; }
    std::vector<RvnqEntry> entries() const;  // by address
    const std::map<int, AesKey>& keysByAddress() const { return keysByAddress_; }  // 0: every device
    const std::map<std::string, AesKey>& keysById() const { return keysById_; }   // 00000000: every device
    const std::map<int, common::Bytes>& bindings() const { return bindings_; }
    // A setting by its four-letter name ("wmod", "rssi", "date", ...); empty when never set.
    std::string setting(const std::string& name) const;
    // The free-text answers of "get serv" and "get wsta".
    std::string serviceText() const;
    std::string statusText() const;

    // A command as the simulator's log shows it: raw key and bind bytes as "**".
    static std::string maskedCommand(const common::Bytes& command);

private:
    struct Timed {
        std::int64_t atUs;
        std::uint8_t value;
    };
    struct Scripted {
        std::int64_t atUs;
        common::Bytes bytes;
    };

    void advance(std::int64_t nowUs);
    std::optional<std::int64_t> pendingEndUs() const;
    void splitTerminated(std::int64_t atUs);
    void finishCommand(common::Bytes command, std::int64_t atUs);
    std::string answer(const common::Bytes& command, std::int64_t atUs);
    std::string setCommand(const std::string& name, const common::Bytes& value, std::int64_t atUs);
    std::string deleteCommand(const std::string& name, const std::string& value);
    void startRelaying(std::int64_t atUs);
    void emit(std::size_t meter, std::int64_t atUs);
    void putOnLine(const common::Bytes& bytes, std::int64_t startUs);
    std::int64_t byteUs() const;

    RvnqOptions options_;
    std::vector<RadioMeter> meters_;
    std::vector<std::int64_t> nextSendUs_;
    std::vector<std::uint8_t> access_;
    std::vector<common::Bytes> scriptPieces_;
    int scriptGapMs_ = 0;
    std::deque<Scripted> scripted_;
    std::int64_t relayStartUs_ = 0;

    common::Bytes pending_;  // a command not ended yet
    std::int64_t inputFreeUs_ = 0;
    std::vector<common::Bytes> commands_;
    std::deque<Timed> out_;
    std::int64_t lineFreeUs_ = 0;

    std::map<int, RvnqEntry> entries_;
    std::map<int, AesKey> keysByAddress_;
    std::map<std::string, AesKey> keysById_;
    std::map<int, common::Bytes> bindings_;
    std::map<std::string, std::string> settings_;
};

}  // namespace sim
