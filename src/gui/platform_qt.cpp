/*
 * Hands a document to the desktop's viewer, reporting failures through a callback, and builds the
 * platform object that supplies dialogs, printing, ports and sockets. Where xdg-open is found, its
 * outcome comes from the event loop after openDocument has returned; the other paths report before
 * returning. Dialogs and printer canvas work on one shared QPrinter, so what the user picks in the
 * print dialog holds for the next job. Ports and sockets are made fresh and belong to the caller.
 */
#include "gui/platform_qt.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "gui/platform_qt_serial.h"
#include "gui/platform_qt_tcp.h"

namespace gui {

namespace {

// xdg-open's exit codes, as its manual lists them.
std::string openerFailure(int code) {
    switch (code) {
        case 1:
            return "the desktop's opener refused its command line";
        case 2:
            return "the file does not exist";
        case 3:
            return "no program that opens this kind of file is installed";
        case 4:
            return "the program that opens this kind of file failed";
        default:
            return "the program that opened it ended with code " + std::to_string(code);
    }
}

}  // namespace

void QtShell::openDocument(const std::string& path, OpenFailed failed) {
    // Holds its own copy of the callback, since the process signals arrive when the parameter is
    // long gone. An empty callback is skipped.
    auto fail = [failed](const std::string& reason) {
        if (failed) failed(reason);
    };
    const QString file = QString::fromStdString(path);
    if (!QFileInfo(file).isFile()) {
        fail("the file does not exist");
        return;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // QDesktopServices only says whether it could start xdg-open, which then fails alone on the
    // terminal when no viewer is installed: run it here and listen for how it ends.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        auto* process = new QProcess(&openers_);
        process->setProgram(opener);
        process->setArguments({file});
        // Nobody reads the opener's output, so it is dropped rather than gathered in QProcess's
        // buffers.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, process,
                         [process, fail](int code, QProcess::ExitStatus status) {
                             // Deferred, because the process is still emitting this signal. The
                             // status is tested before the code, as a crashed process has no
                             // meaningful exit code.
                             process->deleteLater();
                             if (status != QProcess::NormalExit)
                                 fail("the desktop's opener stopped");
                             else if (code != 0)
                                 fail(openerFailure(code));
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, fail](QProcess::ProcessError error) {
                             // A crash also emits finished, which reports it; a failed start does
                             // not, so it is handled here and each failure is told once.
                             if (error != QProcess::FailedToStart) return;
                             process->deleteLater();
                             fail("the desktop's opener did not start");
                         });
        process->start();
        return;
    }
#endif
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        fail("no program that opens this kind of file was found");
}

QtPlatform::QtPlatform(QtPlatformOptions options)
    : dialogs_(printer_),
      printerCanvas_(printer_),
      environment_(std::move(options.programFolder), std::move(options.programName)) {
    // Still intact here: the initializers moved just the folder and the name out of options.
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
