#pragma once
// The platforms tovikset-cli runs the operations on: Qt's event loop, serial port and sockets on
// QCoreApplication (no window), or the virtual world with the demonstration network (--sim).
// Both answer where the window would ask, and print values with a full stop.
#include <functional>
#include <memory>
#include <string>

#include "gui/platform_qt_core.h"
#include "gui/platform_qt_scheduler.h"
#include "platform/platform.h"
#include "sim/world/world.h"

namespace cli {

// Nobody can be asked: a question is answered Yes (the table the command line keeps in memory is
// cleared without one), a message goes to the event log; no file is chosen, nothing printed.
class Answers : public platform::Dialogs {
public:
    std::function<void(const std::string&)> message;

    platform::Answer messageBox(const platform::MessageBox& box) override;
    std::optional<std::string> openFile(const platform::FileDialog&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const platform::FileDialog&) override { return std::nullopt; }
    bool printSetup() override { return false; }
};

class NoPrinter : public platform::Printer {
public:
    void beginDoc() override {}
    int pageWidth() const override { return 0; }
    int pageHeight() const override { return 0; }
    int textHeight(const std::string&) const override { return 0; }
    int textWidth(const std::string&) const override { return 0; }
    void drawText(int, int, const std::string&) override {}
    void newPage() override {}
    void endDoc() override {}
};

class NoShell : public platform::Shell {
public:
    void openDocument(const std::string&, OpenFailed) override {}
};

// Dates and times as the system writes them; values with a full stop, as tovikset-decode prints
// them, whatever the system's decimal separator.
class PointLocale : public platform::Locale {
public:
    explicit PointLocale(const platform::Locale& system) : system_(system) {}
    std::string shortDate(const platform::DateTime& dt) const override { return system_.shortDate(dt); }
    std::string longTime(const platform::DateTime& dt) const override { return system_.longTime(dt); }
    char decimalSeparator() const override { return '.'; }

private:
    const platform::Locale& system_;
};

class CliPlatform : public platform::Platform {
public:
    Answers& answers() { return answers_; }
    platform::Dialogs& dialogs() override { return answers_; }
    platform::Printer& printer() override { return printer_; }
    platform::Shell& shell() override { return shell_; }

private:
    Answers answers_;
    NoPrinter printer_;
    NoShell shell_;
};

// Needs a QCoreApplication; everything runs on the thread that creates it. The program's folder
// is this program's own, and the settings file is named after the window program.
class QtCliPlatform : public CliPlatform {
public:
    QtCliPlatform();
    platform::Scheduler& scheduler() override { return scheduler_; }
    platform::Clock& clock() override { return clock_; }
    platform::Locale& locale() override { return locale_; }
    platform::Environment& environment() override { return environment_; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override;
    std::vector<platform::SerialDeviceInfo> serialDevices() override { return gui::qtSerialDevices(); }
    std::unique_ptr<platform::TcpServer> createTcpServer() override;
    std::unique_ptr<platform::TcpClient> createTcpClient() override;

private:
    gui::QtScheduler scheduler_;
    gui::QtClock clock_;
    gui::QtLocale systemLocale_;
    PointLocale locale_{systemLocale_};
    gui::QtEnvironment environment_;
};

// The virtual world: virtual time, a temporary program folder, serial ports on simulated buses.
class SimCliPlatform : public CliPlatform {
public:
    SimCliPlatform() = default;
    sim::World& world() { return world_; }
    platform::Scheduler& scheduler() override { return world_.scheduler(); }
    platform::Clock& clock() override { return world_.clock(); }
    platform::Locale& locale() override { return locale_; }
    platform::Environment& environment() override { return world_.environment(); }
    std::unique_ptr<platform::SerialPort> createSerialPort() override { return world_.createSerialPort(); }
    std::unique_ptr<platform::TcpServer> createTcpServer() override { return world_.createTcpServer(); }
    std::unique_ptr<platform::TcpClient> createTcpClient() override { return world_.createTcpClient(); }

    // The demonstration network of tovikset-sim on a serial device, its meters at `baud`; the bus
    // is returned for its transfer-time floor.
    sim::SimBus& addDemoNetwork(const std::string& portName, int baud);

private:
    sim::World world_;
    PointLocale locale_{world_.locale()};
};

}  // namespace cli
