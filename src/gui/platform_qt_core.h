#pragma once
// The parts of the Qt platform that need no window: the clock, the locale and the program's
// environment. With the scheduler, the serial port and the sockets they make the platform of a
// program that runs on QCoreApplication alone (the command-line master).
#include <string>
#include <vector>

#include "platform/platform.h"

namespace gui {

class QtClock : public platform::Clock {
public:
    platform::DateTime now() const override;
    std::int64_t utcMs() const override;
    platform::DateTime localTime(std::int64_t utcMs) const override;
};

class QtLocale : public platform::Locale {
public:
    std::string shortDate(const platform::DateTime& dt) const override;
    std::string longTime(const platform::DateTime& dt) const override;
    char decimalSeparator() const override;
};

class QtEnvironment : public platform::Environment {
public:
    // Empty texts mean: the folder and base name of the running program.
    QtEnvironment(std::string folder, std::string name)
        : folder_(std::move(folder)), name_(std::move(name)) {}
    std::string programFolder() const override;
    std::string programName() const override;

private:
    std::string folder_, name_;
};

// The serial ports the system reports (USB adapters and the like).
std::vector<platform::SerialDeviceInfo> qtSerialDevices();

}  // namespace gui
