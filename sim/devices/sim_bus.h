#pragma once
// One wired M-Bus segment with its slaves, on a time line in microseconds.
//
// The master's bytes take their transmission time at the master's baud; the bus splits them into
// telegrams (`TelegramSplitter`; a pause of 33 bit times inside a telegram drops the part
// received), records every telegram and hands each well-formed one to every slave at the same
// speed. A slave's answer starts 11 bit times after the request (plus its own delay), one byte
// every 11 bit times; bytes of several slaves that overlap in time are combined by bitwise AND, as
// on a real bus.
//
// Nothing runs by itself: each call first brings the bus up to now() of its time source.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "sim/devices/bus_slave.h"
#include "sim/devices/sim_meter.h"
#include "sim/devices/telegram_splitter.h"

namespace sim {

class SimBus {
public:
    // Microseconds on the bus's time line; the virtual world passes its virtual clock.
    using TimeSource = std::function<std::int64_t()>;
    explicit SimBus(TimeSource nowUs);
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Raises std::invalid_argument for a bad address, ID or manufacturer.
    SimMeter& addMeter(MeterConfig config);
    // Any other slave (a receiver that sits on the bus); the bus owns it.
    BusSlave& addSlave(std::unique_ptr<BusSlave> slave);
    // Meters in the order added.
    std::vector<SimMeter*> meters() const;
    // The first meter with this primary address, or nullptr.
    SimMeter* meterAt(int primary) const;

    // Every telegram the master sent, in order, including malformed ones that had a frame's shape.
    std::vector<common::Bytes> received() const;
    void clearReceived();
    // received() and clearReceived() in one step.
    std::vector<common::Bytes> takeReceived();

    // One well-formed telegram of the master and the longest answer it got (0: none).
    struct Exchange {
        std::size_t requestBytes = 0;
        std::size_t replyBytes = 0;
        int baud = 0;
    };
    std::vector<Exchange> exchanges() const;
    // The EN 13757-2 floor of the exchanges so far, in microseconds: every request's and reply's
    // transfer time at 11 bits per byte, plus 330 bit times + 50 ms for each unanswered request.
    std::int64_t floorUs() const;

    // Master side. transmit queues bytes after whatever is still being sent and returns the time
    // the last one has arrived. bitsPerByte counts start, data, parity and stop bits.
    std::int64_t transmit(const common::Bytes& data, int baud, int bitsPerByte = 11);
    // Drops the master's bytes not yet begun (a purge of the transmit buffer).
    void abortTransmit();
    // Slave bytes that have completely arrived by now, taken out of the line.
    common::Bytes takeArrived();
    // Forgets the slave bytes arrived by now; those still on the wire arrive later.
    void dropArrived();
    // When the next thing happens on the line (a master byte ends or a slave byte arrives).
    std::optional<std::int64_t> nextEventUs() const;
    std::int64_t nowUs() const { return now_(); }

    // Bytes of one byte-time at baud, in microseconds, from the start of byte index to its end.
    static std::int64_t byteEndUs(std::int64_t startUs, std::size_t index, int baud, int bitsPerByte);

private:
    struct MasterByte {
        std::int64_t startUs, endUs;
        std::uint8_t value;
        int baud;
    };
    struct SlaveByte {
        std::int64_t startUs, endUs;
        std::uint8_t value;
    };

    void advance() const;
    void feed(const MasterByte& b) const;
    void dispatch(const common::Bytes& telegram, int baud, std::int64_t endUs) const;
    void putOnLine(const common::Bytes& bytes, std::int64_t startUs, int baud) const;

    TimeSource now_;
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<BusSlave>> slaves_;
    std::vector<SimMeter*> meters_;
    // The bus is lazy: it catches up with the time line whenever it is looked at.
    mutable std::deque<MasterByte> pendingTx_;
    mutable std::int64_t txFreeUs_ = 0;
    mutable TelegramSplitter splitter_;
    mutable int frameBaud_ = 0;  // 0 when the bytes of the frame came at different speeds
    mutable std::int64_t lastByteEndUs_ = 0;
    mutable std::vector<common::Bytes> received_;
    mutable std::vector<Exchange> exchanges_;
    mutable std::vector<SlaveByte> upstream_;  // sorted by start
};

}  // namespace sim
