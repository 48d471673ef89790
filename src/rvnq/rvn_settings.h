#pragma once
// The settings actions of the RVN-Q page: date, time, readout interval, radio mode, role, mode
// of work, the on/off options and the two information requests; each one command.
#include <string>

#include "operations/bus_context.h"
#include "rvnq/rvn_channel.h"

namespace rvnq {

class RvnSettings {
public:
    RvnSettings(ops::BusContext& context, RvnChannel& channel);

    void setDate();                                       // BitBtn34, "Date": the PC's date now
    void setTime();                                       // BitBtn35, "Time": the PC's time now
    void setReadoutInterval(const std::string& shown, int interval);  // Button5: nothing when the edit is empty
    void setRadioMode(const std::string& entry);          // Button2: an unknown mode is refused
    void setRole(const std::string& entry);               // Button3
    void setWorkMode(const std::string& entry);           // Button4
    void setOption(const std::string& option, bool on);   // BitBtn33
    void askServiceInfo();                                // BitBtn36, "Info"
    void askWirelessStatus();                             // BitBtn37, "wm-bus"

private:
    ops::BusContext& c_;
    RvnChannel& channel_;
};

}  // namespace rvnq
