#pragma once
// The configuration commands of "Configuration m-bus": new primary address (through a
// selection), new ID, baud, medium, unit and constant (or a relay's unit), pulse width, counter
// value and type, and the reset. One marked row works on the meter in hand and ends on the
// respond timer (or the selection timer, or the custom command's timer); several marked rows run
// as a batch on Timer_set in one of its configuration modes.
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "operations/bus_context.h"
#include "operations/primary_scan.h"
#include "operations/secondary_search.h"

namespace ops {

// What the boxes of "Configuration m-bus" hold when a Set button is clicked.
struct ConfigInputs {
    int newAddress = 0;          // the new primary address
    std::string newId;           // the new secondary ID
    std::string baud;            // "300", "2400", ...
    std::string medium;          // a medium's name
    std::string unit, constant;  // "l", "Wh", ... and "0.001", "0.01", ...
    bool relay = false;          // "Relay": the unit goes as a relay's unit
    std::string relayValue;      // "Relay value:"
    std::string pulseWidth;
    std::string pulses;          // the counter value
    std::string counterType;
};

class DeviceConfig {
public:
    DeviceConfig(BusContext& context, BusHooks& hooks, PrimaryScan& scan, SecondarySearch& search);

    // Each command: the meter in hand (or 0xFE with "work on broadcast"), or every marked row as
    // a batch where the command has one.
    void setPrimaryAddress(const ConfigInputs& in);
    void setSecondaryId(const ConfigInputs& in);
    void setBaud(const ConfigInputs& in);
    void setMedium(const ConfigInputs& in);
    void setUnit(const ConfigInputs& in);
    void setRelayUnit(const ConfigInputs& in);
    void setPulseWidth(const ConfigInputs& in);
    void setCounterValue(const ConfigInputs& in);
    void setCounterType(const ConfigInputs& in);
    void reset();
    // "Relay" ticked or not: a relay has no secondary ID to set.
    void relayTicked(bool relay);
    // Timer_set's tick in the configuration modes.
    void onBatchTick();

    // The set-address step of auto addressing: the walk already holds the gate and the link.
    void setAddressForAutoAddressing(int newAddress);

private:
    // The batch command of the current mode to address `a`; false when the mode has none.
    void sendBatchCommand(int a);
    void repeatBatchRow();
    // One marked row: sends to the target (0xFE or currentAddress) and starts the respond timer.
    // false when there is no meter in hand or `send` threw (logged after `exceptionLine`); the
    // link is closed then.
    template <typename Send>
    bool sendSingle(const char* exceptionLine, bool reread, Send&& send);
    // Opens the link for a command on exactly one marked row; false (link closed, `notOneLine`
    // logged) when none or several are marked.
    bool openForOne(const char* notOneLine);
    // Opens the link for a command that runs as a batch in `mode` on several marked rows; true
    // only when exactly one is marked and the caller sends it.
    bool openForOneOrBatch(BatchMode mode);
    // Several marked rows: the batch on Timer_set in `mode`.
    void startBatch(BatchMode mode, int marked);
    // Opens the link and counts the marked rows; 0 (link closed, line logged) when none.
    int openAndCount();
    void closeWith(const std::string& line);
    // Medium and unit go without the "Sent: " line and with their own write-error texts.
    void sendMedium(int a, const std::string& id);
    void sendUnit(int a, std::uint8_t medium);
    void setAddress(int newAddress);
    // The relay telegram to the meter in hand, the link open (closed again on a refusal).
    void sendRelayUnit();
    // The line for an empty unit or constant of the relay telegram; nullptr when both are given.
    const char* relayInputError() const;

    BusContext& c_;
    BusHooks& hooks_;
    PrimaryScan& scan_;
    SecondarySearch& search_;
    ConfigInputs in_;             // the boxes as they were at the last click
    std::uint8_t batchBaud_ = 0;  // the baud code chosen when the batch started
};

}  // namespace ops
