#pragma once
// Acquisition of radio meters: the RVN-Q relays every radio telegram it hears ("set rtra=1"),
// Timer_acquire cuts them out of what arrives and each new one becomes a row of the wireless
// table; and the table filled from the meter table instead.
#include "operations/bus_context.h"
#include "rvnq/radio_telegram.h"
#include "rvnq/rvn_page.h"
#include "rvnq/wireless_rows.h"

namespace rvnq {

class RfAcquisition {
public:
    static constexpr int kStopPauseMs = 1500;  // between the two "set rtra=0"

    RfAcquisition(ops::BusContext& context, WirelessRows& table, RvnPage& page);

    // BitBtn26Click: starts the acquisition, or stops the one running.
    void startOrStop();
    bool running() const { return c_.gate.activity() == ops::Activity::RvnAcquisition; }
    // Timer_acquire: every complete telegram that has arrived, decoded into the table.
    void onTick();
    // decodeRadioTelegram: one telegram to a row of the table and a line of the log.
    void decodeRadioTelegram(const common::Bytes& frame);
    // BitBtn38Click: the table from the meter table's ID, Addr., Mfr. and Medium.
    void fillFromMeterTable();

private:
    void start();
    void stop();
    void holdPage(bool hold);

    ops::BusContext& c_;
    WirelessRows& table_;
    RvnPage& page_;
    RelayFramer framer_;
    bool fullReported_ = false;
};

}  // namespace rvnq
