#pragma once
// "Decode telegram" of the wireless table: the selected row's telegram read by the wired decoder
// into the detailed report, decrypted first when it is in security mode 5 and a key is known
// for its meter (the key group's, or the meter table's AES-128 key of the same ID), which is
// also the check that the key fits the meter.
#include "operations/bus_context.h"
#include "rvnq/rvn_page.h"
#include "rvnq/wireless_rows.h"

namespace rvnq {

class KeyCheck {
public:
    KeyCheck(ops::BusContext& context, WirelessRows& table, RvnPage& page);
    // DecodeTelegram1Click.
    void decodeSelected();

private:
    ops::BusContext& c_;
    WirelessRows& table_;
    RvnPage& page_;
};

}  // namespace rvnq
