#pragma once
// A Tovik receiver on the wired bus: a slave at a primary address of its own that keeps a list of
// 64 slots (a wireless meter's ID and the primary address it is reached at), one AES-128 key per
// meter, a flag word, three filter tables of 8 entries and a clock that runs with the bus's time.
// It answers the receiver's commands (E5 to every write, RSP_UD to the status request, the ID and
// address lists, a key read and the filter reads) and, for the meters it lists, takes part in
// the secondary addressing of the wired bus: selection by ID at FD, a new primary address, REQ_UD2
// and SND_NKE at FD. Faults on demand: lost requests, late, split or damaged replies, a short
// status.
//
// The frames are read and built here, apart from the program's own code, so a fault there cannot
// hide itself in the simulator.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/clock.h"
#include "sim/devices/bus_slave.h"

namespace sim {

struct TovikConfig {
    int primary = 20;              // 0..250
    std::string id = "00000001";   // its own ID, in the fixed header of its replies
    int baud = 2400;
    int allowed = 64;              // "devices allowed" of the status telegram
    // The clock at time 0 of the bus's time line.
    platform::DateTime clock{.year = 2026, .month = 12, .day = 20, .hour = 10, .minute = 30};
};

class SimTovik : public BusSlave {
public:
    static constexpr int kSlots = 64;
    static constexpr int kFilterPositions = 8;
    using Key = std::array<std::uint8_t, 16>;

    struct Slot {
        std::string id;     // eight digits
        int address = 0;    // the primary address its meter answers at
        std::optional<Key> key;
    };

    // `nowUs`: the bus's time line, in microseconds.
    SimTovik(TovikConfig config, std::function<std::int64_t()> nowUs);

    int baud() const override;
    int primary() const;
    std::optional<SlaveAnswer> onTelegram(const common::Bytes& telegram) override;

    // ---- its memory, as a test or the demo sets it up and reads it back
    std::vector<Slot> listedSlots() const;
    // Adds a meter at the end of the list; false when it is full or the ID is listed already.
    bool addMeter(const std::string& id, int address = 0, std::optional<Key> key = std::nullopt);
    std::uint32_t flags() const;
    std::array<std::array<std::uint8_t, 4>, kFilterPositions> idFilter() const;
    std::array<std::uint16_t, kFilterPositions> manufacturerFilter() const;
    std::array<std::uint8_t, kFilterPositions> mediumFilter() const;
    platform::DateTime clock() const;
    // Telegrams the receiver acted on (to its address, or at FD for a meter it lists).
    std::vector<common::Bytes> received() const;

    // ---- faults, each for the next `count` telegrams to the receiver's own address
    void ignoreNext(int count);                 // the request is lost: not heard, not answered
    void answerLate(int count, int byMs);       // heard and answered this much later than usual
    void splitReplies(int count, int pauseMs);  // a long reply pauses in its middle
    void spoilChecksum(int count);              // a long reply's checksum is wrong
    void shortenStatus(int count);              // the status telegram ends one byte early

private:
    std::optional<SlaveAnswer> onShort(std::uint8_t c, std::uint8_t a);
    std::optional<SlaveAnswer> onLong(const common::Bytes& t);
    std::optional<SlaveAnswer> onCommand(const std::uint8_t* data, std::size_t size);
    std::optional<SlaveAnswer> answer(common::Bytes bytes, bool ownAddress);
    common::Bytes reply(const common::Bytes& data) const;  // RSP_UD from the receiver itself
    common::Bytes block(std::uint8_t code, const common::Bytes& payload) const;
    common::Bytes statusTelegram();
    common::Bytes meterReply();  // the selected meters' RSP_UD at FD (several collide)
    bool selectionMatches(const Slot& slot, const std::uint8_t* data, std::size_t size) const;
    int slotOf(const std::array<std::uint8_t, 4>& id) const;
    platform::DateTime clockNow() const;
    void setBit(int number, bool on);

    mutable std::mutex mutex_;
    TovikConfig config_;
    std::function<std::int64_t()> nowUs_;
    std::vector<Slot> slots_;
    std::vector<bool> selected_;  // by slot
    std::uint32_t flags_ = 0;
    std::array<std::array<std::uint8_t, 4>, kFilterPositions> idFilter_{};
    std::array<std::uint16_t, kFilterPositions> manufacturerFilter_{};
    std::array<std::uint8_t, kFilterPositions> mediumFilter_{};
    platform::DateTime clockBase_;
    std::int64_t clockBaseUs_ = 0;
    std::uint8_t access_ = 0;
    std::vector<common::Bytes> received_;
    int ignore_ = 0, late_ = 0, lateByMs_ = 0, split_ = 0, splitPauseMs_ = 0, spoil_ = 0, shortStatus_ = 0;
};

}  // namespace sim
