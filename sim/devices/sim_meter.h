#pragma once
// A wired M-Bus slave meter: answers SND_NKE and REQ_UD2 at its primary address, at FE and, once
// selected by its secondary address, at FD; takes the standard address, ID, baud and medium
// commands and the maker's pulse-counter ones (sim_meter_config.cpp). A meter with no reply
// telegram acknowledges but never answers REQ_UD2.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "sim/devices/bus_slave.h"
#include "sim/devices/sim_meter_config.h"

namespace sim {

struct MeterConfig {
    int primary = 0;  // 0..250
    std::string id;   // eight digits, "12345678"
    // Identity used by selection; when absent, taken from the reply's fixed header, else SIM / 1 / 07.
    std::optional<std::string> manufacturer;
    std::optional<std::uint8_t> version;
    std::optional<std::uint8_t> medium;
    int baud = 2400;
    common::Bytes reply;                 // one RSP_UD telegram
    std::vector<common::Bytes> replies;  // several, returned in turn (the ones before the last end in DIF 1F)
    int replyDelayMs = 0;                // a late answer: EN 13757-2 allows up to 330 bit times + 50 ms
    // The next this many REQ_UD2 at FD after a selection get no answer (a lost RSP_UD).
    int lostRepliesAtFd = 0;
    // The next this many REQ_UD2 at FD are answered this much later than usual (a loaded line or a
    // slow converter), so the answer may land in the master's next exchange.
    int lateRepliesAtFd = 0;
    int lateByMs = 0;
};

class SimMeter : public BusSlave {
public:
    using Config = MeterConfig;
    // Raises std::invalid_argument for a bad address, ID or manufacturer.
    SimMeter(MeterConfig config, std::recursive_mutex& busMutex);

    int primary() const;
    std::string id() const;
    std::uint16_t manufacturer() const;
    std::uint8_t version() const;
    std::uint8_t medium() const;
    int baud() const override;
    bool selected() const;
    // Telegrams this meter acted on (addressed to it, a broadcast, or a selection).
    std::vector<common::Bytes> received() const;
    // The configuration changes applied, in order (see MeterSettings::changes).
    std::vector<std::string> configChanges() const;

    // Off line the meter hears nothing, as when unplugged.
    void setOnline(bool online);
    void setReply(common::Bytes reply);
    void setReplies(std::vector<common::Bytes> replies);
    // From now on, the next `count` REQ_UD2 at FD are answered `byMs` late.
    void setLateRepliesAtFd(int count, int byMs);

    std::optional<SlaveAnswer> onTelegram(const common::Bytes& telegram) override;

private:
    std::optional<SlaveAnswer> onShort(std::uint8_t c, std::uint8_t a, const common::Bytes& telegram);
    std::optional<SlaveAnswer> onLong(const common::Bytes& telegram);
    bool matchesSelection(const std::uint8_t* data, std::size_t size) const;
    // In sim_meter_config.cpp: the configuration telegrams and how the replies show them.
    void applyCommand(const common::Bytes& data);
    void showChanges(common::Bytes& reply) const;
    common::Bytes nextReply();
    std::optional<SlaveAnswer> answer(common::Bytes bytes) const;

    std::recursive_mutex& mutex_;
    MeterConfig config_;
    std::array<std::uint8_t, 4> idBytes_{};
    std::uint16_t manufacturer_ = 0;
    std::uint8_t version_ = 1;
    std::uint8_t medium_ = 0x07;
    bool selected_ = false;
    bool online_ = true;
    bool identityChanged_ = false;  // the replies then follow the new address and ID
    std::size_t nextReply_ = 0;
    std::vector<common::Bytes> received_;
    MeterSettings settings_;
};

}  // namespace sim
