#pragma once
// The real program's platform: Qt event loop, clock and locale, dialogs, printer, ports and sockets
// (the parts without windows are in platform_qt_core and the other platform_qt_* files).
#include <QObject>
#include <QPrinter>
#include <memory>
#include <string>

#include "gui/platform_qt_core.h"
#include "gui/platform_qt_dialogs.h"
#include "gui/platform_qt_scheduler.h"
#include "platform/platform.h"

namespace gui {

class QtShell : public platform::Shell {
public:
    void openDocument(const std::string& path, OpenFailed failed) override;

private:
    // The desktop openers still running: they end with the platform at the latest.
    QObject openers_;
};

struct QtPlatformOptions {
    std::string programFolder;  // empty: the program's own folder
    std::string programName;    // empty: the program file's base name
    std::string pdfOutput;      // non-empty: print into this PDF file
};

class QtPlatform : public platform::Platform {
public:
    // Needs a QApplication; everything runs on the thread that creates it.
    explicit QtPlatform(QtPlatformOptions options = {});
    ~QtPlatform() override;

    platform::Scheduler& scheduler() override { return scheduler_; }
    platform::Clock& clock() override { return clock_; }
    platform::Locale& locale() override { return locale_; }
    platform::Dialogs& dialogs() override { return dialogs_; }
    platform::Printer& printer() override { return printerCanvas_; }
    platform::Shell& shell() override { return shell_; }
    platform::Environment& environment() override { return environment_; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override;
    std::vector<platform::SerialDeviceInfo> serialDevices() override;
    std::unique_ptr<platform::TcpServer> createTcpServer() override;
    std::unique_ptr<platform::TcpClient> createTcpClient() override;

    QtDialogs& qtDialogs() { return dialogs_; }
    QtPrinter& qtPrinter() { return printerCanvas_; }

private:
    QtScheduler scheduler_;
    QtClock clock_;
    QtLocale locale_;
    QPrinter printer_;
    QtDialogs dialogs_;
    QtPrinter printerCanvas_;
    QtShell shell_;
    QtEnvironment environment_;
};

}  // namespace gui
