// The program: the core's windows behind Qt widgets, on the real platform.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <iostream>

#include "app/application.h"
#include "gui/platform_qt.h"
#include "gui/views.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName(app::Application::kTitle);
    // The core decides when the program ends: closing the Login window, or Exit.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        gui::QtPlatform platform;
        app::Application application(platform);
        gui::Views views(application.desktop(), &platform.qtDialogs());
        if (application.terminated()) return 0;
        application.onTerminated.connect([] { QCoreApplication::quit(); });
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << app::Application::kTitle << ": " << e.what() << '\n';
        QMessageBox::critical(nullptr, app::Application::kTitle, QString::fromStdString(e.what()));
        return 1;
    }
}
