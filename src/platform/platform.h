#pragma once
// Everything the core needs from the outside world, in one place.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/scheduler.h"
#include "platform/serial_port.h"
#include "platform/tcp.h"

namespace platform {

// Printing canvas of one print job, in printer pixels.
class Printer {
public:
    virtual ~Printer() = default;
    virtual void beginDoc() = 0;
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    virtual int textHeight(const std::string& text) const = 0;
    virtual int textWidth(const std::string& text) const = 0;
    virtual void drawText(int x, int y, const std::string& text) = 0;
    virtual void newPage() = 0;
    virtual void endDoc() = 0;
};

class Shell {
public:
    // Why a document could not be opened ("the file does not exist", ...).
    using OpenFailed = std::function<void(const std::string& reason)>;
    virtual ~Shell() = default;
    // Opens a document with its associated program. When none opens it, `failed` runs on the
    // user-interface thread with the reason: at once, or once the desktop's opener has given up.
    virtual void openDocument(const std::string& path, OpenFailed failed) = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    // The program's folder, ending with a path separator; files are addressed inside it by absolute path.
    virtual std::string programFolder() const = 0;
    // The program file's name without folder ("tovikset"); the settings file is named after it.
    virtual std::string programName() const = 0;
};

struct SerialDeviceInfo {
    std::string path;  // "/dev/ttyUSB0"
    std::string description, serialNumber;  // empty when the system does not say
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual Scheduler& scheduler() = 0;
    virtual Clock& clock() = 0;
    virtual Locale& locale() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Printer& printer() = 0;
    virtual Shell& shell() = 0;
    virtual Environment& environment() = 0;
    virtual std::unique_ptr<SerialPort> createSerialPort() = 0;
    // The serial ports the system reports (USB adapters and the like).
    virtual std::vector<SerialDeviceInfo> serialDevices() { return {}; }
    virtual std::unique_ptr<TcpServer> createTcpServer() = 0;
    virtual std::unique_ptr<TcpClient> createTcpClient() = 0;
};

}  // namespace platform
