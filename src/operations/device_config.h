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

class DeviceConfig {
public:
    // Timer_set's configuration modes.
    static constexpr const char* kBaudMode = "baud";
    static constexpr const char* kPulseWidthMode = "pulse width";
    static constexpr const char* kMediumMode = "medium";
    static constexpr const char* kUnitMode = "unit";

    DeviceConfig(BusContext& context, BusHooks& hooks, PrimaryScan& scan, SecondarySearch& search);

    void Butt_set_addressClick();
    void Butt_set_idClick();
    void Butt_set_baudClick();
    void Butt_set_mediumClick();
    void Butt_set_unitClick();
    void BitBtn19Click();
    void Butt_set_pulseClick();
    void Butt_setValueClick();
    void Butt_counterTypeClick();
    void Butt_resetClick();
    void Check_halvikClick();
    // Timer_set's tick in the configuration modes.
    void Timer_setConfigTick();

    // The set-address step of auto addressing: the walk already holds the gate and the link.
    void setAddressForAutoAddressing();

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
    bool openForOneOrBatch(const char* mode);
    // Several marked rows: the batch on Timer_set in `mode`.
    void startBatch(const char* mode, int marked);
    // Opens the link and counts the marked rows; 0 (link closed, line logged) when none.
    int openAndCount();
    void closeWith(const std::string& line);
    std::string cell(int col, int row) const;
    // Medium and unit go without the "Sent: " line and with their own write-error texts.
    void sendMedium(int a, const std::string& id);
    void sendUnit(int a, std::uint8_t medium);
    void setAddress();
    // The relay telegram to the meter in hand, the link open (closed again on a refusal).
    void sendRelayUnit();
    // The line for an empty unit or constant of the relay telegram; nullptr when both are given.
    const char* relayInputError() const;

    BusContext& c_;
    BusHooks& hooks_;
    PrimaryScan& scan_;
    SecondarySearch& search_;
    std::uint8_t batchBaud_ = 0;  // the baud code chosen when the batch started
};

}  // namespace ops
