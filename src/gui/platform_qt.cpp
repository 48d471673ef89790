#include "gui/platform_qt.h"

#include <QDesktopServices>
#include <QUrl>

#include "gui/platform_qt_serial.h"
#include "gui/platform_qt_tcp.h"

namespace gui {

void QtShell::openDocument(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

QtPlatform::QtPlatform(QtPlatformOptions options)
    : dialogs_(printer_),
      printerCanvas_(printer_),
      environment_(std::move(options.programFolder), std::move(options.programName)) {
    if (!options.pdfOutput.empty()) printerCanvas_.printToPdf(options.pdfOutput);
}

QtPlatform::~QtPlatform() = default;

std::vector<platform::SerialDeviceInfo> QtPlatform::serialDevices() { return qtSerialDevices(); }

std::unique_ptr<platform::SerialPort> QtPlatform::createSerialPort() {
    return std::make_unique<QtSerialPort>();
}
std::unique_ptr<platform::TcpServer> QtPlatform::createTcpServer() {
    return std::make_unique<QtTcpServer>();
}
std::unique_ptr<platform::TcpClient> QtPlatform::createTcpClient() {
    return std::make_unique<QtTcpClient>();
}

}  // namespace gui
