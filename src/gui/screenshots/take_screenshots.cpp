// Takes the README's pictures of the running program: logs in with the given account, then
// grabs the main window, the settings dialog and the meter table after a primary scan of the
// network the settings point at (the simulated one, when scripts/screenshots.sh starts it).
// Usage: tovikset_screenshots PROGRAM_FOLDER OUTPUT_FOLDER USER  (the password on stdin)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <iostream>
#include <string>

#include "access/login.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "gui/platform_qt.h"
#include "gui/views.h"

namespace {

// Lets the windows paint (and the bus operation run) for about ms milliseconds.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool save(QWidget* window, const QString& path) {
    if (!window || !window->isVisible()) {
        std::cerr << "tovikset_screenshots: the window for " << path.toStdString() << " is not shown\n";
        return false;
    }
    window->raise();
    window->activateWindow();
    settle(400);
    if (!window->grab().save(path)) {
        std::cerr << "tovikset_screenshots: cannot write " << path.toStdString() << '\n';
        return false;
    }
    std::cout << "Wrote " << path.toStdString() << '\n';
    return true;
}

// Answers the next message box (the scan's "are you sure") with Yes.
void answerYesToTheNextBox() {
    QTimer::singleShot(200, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    if (argc != 4) {
        std::cerr
            << "Usage: tovikset_screenshots PROGRAM_FOLDER OUTPUT_FOLDER USER  (the password on stdin)\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    const QString output = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(output);
    QApplication::setApplicationName(app::Application::kTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/') folder += '/';
    gui::QtPlatform platform({.programFolder = folder, .programName = "tovikset"});
    app::Application application(platform);
    gui::Views views(application.desktop(), &platform.qtDialogs());
    settle(500);

    auto& login = application.login();
    login.Edit_username.setText(argv[3]);
    login.Edit_pass.setText(password);
    login.Butt_enter.userClick();
    settle(800);
    QWidget* main = views.window(application.mainWindow().form().name());
    bool ok = save(main, output + "/main-window.png");

    auto& form = application.mainWindow().form();
    form.Settings1.userClick();
    settle(500);
    ok = save(views.window(application.settings().form().name()), output + "/settings-dialog.png") && ok;
    application.settings().form().BitBtn2.userClick();  // Cancel
    settle(300);

    form.UD_address_min.setPosition(1);  // 0 holds two factory-fresh meters that collide
    form.UD_address_max.setPosition(12);
    answerYesToTheNextBox();
    form.Butt_find_primary.userClick();
    QElapsedTimer waited;
    waited.start();
    while (application.mainWindow().busGate().busy() && waited.elapsed() < 60'000) settle(100);
    if (application.mainWindow().busGate().busy()) {
        std::cerr << "tovikset_screenshots: the scan did not end within a minute\n";
        ok = false;
    }
    ok = save(main, output + "/scan-result.png") && ok;
    return ok ? 0 : 1;
}
