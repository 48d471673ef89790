/*
 * Turns each settings action into one RVN-Q command and passes it to the channel with a short
 * text. Nothing is kept between calls. Where a builder can meet an entry it does not know, it
 * gives an optional, and without a value nothing is sent. Both references must outlive the object.
 */
#include "rvnq/rvn_settings.h"

namespace rvnq {

RvnSettings::RvnSettings(ops::BusContext& context, RvnChannel& channel) : c_(context), channel_(channel) {}

void RvnSettings::setDate() {
    channel_.send(dateCommand(c_.platform.clock().now()), "Setting date of RVN-Q...");
}

void RvnSettings::setTime() {
    channel_.send(timeCommand(c_.platform.clock().now()), "Setting time of RVN-Q...");
}

void RvnSettings::setReadoutInterval(const std::string& shown, int interval) {
    // The text serves only for this test; the number sent comes from interval.
    if (shown.empty()) return;
    channel_.send(readoutIntervalCommand(interval), "Setting readout intervals of RVN-Q...");
}

void RvnSettings::setRadioMode(const std::string& entry) {
    const auto command = radioModeCommand(entry);
    // The refusal is logged only while the gate is idle, so a running operation gets no extra
    // line.
    if (!command) {
        // Sending mode 1 for a typing error would switch the receiver's radio unasked.
        if (!c_.gate.busy())
            c_.log.append("Unknown WM-bus mode, nothing sent: choose T1, T2, S1, S2, R, T1+C or T2+C");
        return;
    }
    channel_.send(*command, "Setting wireless working mode of RVN-Q...");
}

void RvnSettings::setRole(const std::string& entry) {
    if (const auto command = radioRoleCommand(entry)) channel_.send(*command, "Setting wireless role of RVN-Q...");
}

void RvnSettings::setWorkMode(const std::string& entry) {
    // An unknown entry is dropped without a log line, unlike in setRadioMode.
    if (const auto command = workModeCommand(entry)) channel_.send(*command, "Setting mode of work of RVN-Q...");
}

void RvnSettings::setOption(const std::string& option, bool on) {
    if (const auto command = optionCommand(option, on)) channel_.send(*command, "Setting " + option + " of RVN-Q...");
}

void RvnSettings::askServiceInfo() {
    channel_.send(serviceInfoCommand(), "");
}

void RvnSettings::askWirelessStatus() {
    channel_.send(wirelessStatusCommand(), "");
}

}  // namespace rvnq
