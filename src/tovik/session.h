#pragma once
// What the Tovik receiver's operations share: the inputs of the action that runs, the receiver's
// checked address, the programming chain's stage, what a read-back collected, and the steps every
// action and tick takes (the settings check, the link and the gate, the tick's reply, the end).
// Only one bus operation runs at a time, so one session serves them all.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "operations/bus_context.h"

namespace tovik {

// What the receiver's controls hold when an action starts; a loop works with these to its end.
struct Inputs {
    std::string tovikId;          // Edit_tovikID, the receiver's own ID
    std::string address;          // Edit_rvnAddress, its primary address
    std::string meterId;          // Edit_IDtovik
    std::string key;              // Edit_aesKey
    bool all = false;             // Check_deleteAll: the whole table or list
    bool tableAddresses = false;  // Check_tableAddress: the chain keeps the table's addresses
    int startAddress = 1;         // UD_autoAddress: else the first address the chain gives
    std::string flag;             // Combo_rvnFlags
    bool setFlag = false;         // Check_tovikFlag
    std::string filterId;         // Edit_filterID
    int filterIdPosition = 1;     // UD_filterID
    std::string filterManufacturer;  // Combo_filterManf
    int filterManufacturerPosition = 1;
    std::string filterMedium;     // Combo_filterMedium
    int filterMediumPosition = 1;
};

// The stages of "Send table with meters in Tovik".
enum class Chain { Idle, Deleting, Adding, Addressing, SendingKeys, Verifying };

// What a read-back of the receiver's list found, slot by slot.
struct Readback {
    std::vector<std::string> ids;
    std::vector<int> slotNumbers;                    // each ID's slot, from 1
    std::vector<int> addresses;                      // by slot, as the receiver sent them
    std::vector<std::optional<std::string>> keys;    // by meter; none when the read failed
    bool whole = true;                               // every block of the list was read
};

class Session {
public:
    explicit Session(ops::BusContext& context) : c(context) {}

    ops::BusContext& c;
    Inputs in;
    std::uint8_t address = 0;
    Chain chain = Chain::Idle;
    bool readAllKeys = false;  // the read-all-keys mode
    bool comparing = false;    // the list and keys go into `readback`, not into the table
    Readback readback;

    // The chain's stages hand on through these; the programming chain fills them in.
    std::function<void()> addAllDone, keysSent, readbackDone;

    // checkTovikSettings on `inputs`, which become the session's. False (logged) when refused.
    bool check(const Inputs& inputs);
    // openLink and the gate; false when the link cannot be opened.
    bool openLink();
    // check, then openLink, refused while another operation runs.
    bool open(const Inputs& inputs);

    void send(const common::Bytes& frame);
    void requestStatus();  // REQ_UD2 to the receiver
    void arm(ops::Timer timer) { c.window.setTimer(timer, true); }
    // The reply a tick works on; its timer is then off. None while a gateway's packet is still
    // awaited or a long frame is still arriving (one more interval), the timer running on.
    std::optional<common::Bytes> take(ops::Timer timer);
    // Whatever else the link holds is dropped: a late answer must not meet the next request.
    void discardRest();
    // One more unanswered try of the current request: true while the retries allow another.
    bool retryLeft() { return ++c.state.retryCount <= c.retry(); }
    int retryCount() const { return c.state.retryCount; }
    void log(std::string line) { c.log.append(std::move(line)); }

    // The link and the gate go, every receiver timer stops; the chain and the modes stay.
    void release();
    // The action is over: release, and the chain and the modes end too.
    void end();

private:
    common::Bytes pending_;
    bool waitedForRest_ = false;
};

// The receiver's timers, all stopped when an action ends.
inline constexpr ops::Timer kTovikTimers[] = {ops::Timer::ReadTovik,  ops::Timer::ActivateAllTovik,
                                              ops::Timer::ReadMetersTovik, ops::Timer::ReadAesKey,
                                              ops::Timer::SendAllAes, ops::Timer::FilterTovik};

// A meter's ID from the table; empty for rows outside it.
std::string rowId(const ops::MeterRows& table, int row);

}  // namespace tovik
