#pragma once
// The virtual platform the tests run the program on: virtual time, scripted dialogs, a fixed
// clock and locale, a temporary program folder, recording printer and shell, and serial ports and
// sockets wired to simulated devices. The program under test must be destroyed before the world.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "sim/devices/sim_bus.h"
#include "sim/world/fixed_clock.h"
#include "sim/world/scripted_dialogs.h"
#include "sim/world/serial_device.h"
#include "sim/world/virtual_printer.h"
#include "sim/world/virtual_scheduler.h"
#include "sim/world/virtual_serial_port.h"
#include "sim/world/virtual_tcp.h"

namespace sim {

class World : public platform::Platform, private platform::Environment {
public:
    World();
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    platform::Platform& platform() { return *this; }

    VirtualScheduler& scheduler() override { return scheduler_; }
    FixedClock& clock() override { return clock_; }
    FixedLocale& locale() override { return locale_; }
    ScriptedDialogs& dialogs() override { return dialogs_; }
    VirtualPrinter& printer() override { return printer_; }
    RecordingShell& shell() override { return shell_; }
    platform::Environment& environment() override { return *this; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override;
    std::unique_ptr<platform::TcpServer> createTcpServer() override;
    std::unique_ptr<platform::TcpClient> createTcpClient() override;

    // The simulated bus on a serial device ("COM1", "/dev/ttyUSB0"), attached on first use.
    SimBus& attachBus(const std::string& portName);
    SimBus& bus(const std::string& portName = "COM1") { return attachBus(portName); }
    // A raw byte device (no M-Bus slave) on a serial device; the world owns it.
    SerialDevice& attachDevice(const std::string& portName, std::unique_ptr<SerialDevice> device);
    // Another program holds the device: the in-use probe fails and opening raises.
    void holdPort(const std::string& portName);
    void releasePort(const std::string& portName);
    TcpRegistry& tcp() { return tcp_; }

    void runFor(std::int64_t ms) { scheduler_.runFor(ms); }
    bool runUntil(const std::function<bool()>& pred, std::int64_t limitMs) {
        return scheduler_.runUntil(pred, limitMs);
    }
    std::int64_t now() const { return scheduler_.now(); }

    // The fresh temporary folder, ending with '/'; removed with the world.
    std::string programFolder() const override { return folder_; }
    std::string programName() const override { return "tovikset"; }
    std::string settingsPath() const { return folder_ + "tovikset.ini"; }
    // Paths relative to the program folder (an absolute path is taken as is); folders are made.
    void writeFile(const std::string& path, const std::string& text) const;
    // Raises std::runtime_error when the file cannot be read.
    std::string readFile(const std::string& path) const;
    bool fileExists(const std::string& path) const;
    std::string path(const std::string& relative) const;

private:
    VirtualScheduler scheduler_;
    FixedClock clock_;
    FixedLocale locale_;
    ScriptedDialogs dialogs_;
    VirtualPrinter printer_;
    RecordingShell shell_;
    SerialDevices serial_;
    TcpRegistry tcp_;
    std::string folder_;
};

}  // namespace sim
