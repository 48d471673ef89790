// Takes the pictures of the README and the user manual from the running program: logs in with
// the given account and grabs each window on the network the settings point at (the simulated
// one, when scripts/screenshots.sh starts it): the login, the main window before and after a
// primary scan (once with numbered markers on its parts), the configuration group, the meter
// table's context menu, a full read's report, the settings and users dialogs in English and
// Italian, and the event log of a secondary search with its collisions.
// Usage: tovikset_screenshots PROGRAM_FOLDER OUTPUT_FOLDER USER  (the password on stdin)
#include <QApplication>
#include <cstdlib>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "access/login.h"
#include "access/users_dialog.h"
#include "app/application.h"
#include "app/history_model.h"
#include "app/main_window.h"
#include "app/report_window.h"
#include "app/settings_dialog.h"
#include "gui/platform_qt.h"
#include "gui/views.h"
#include "operations/meter_rows.h"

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

bool write(const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) {
        std::cerr << "tovikset_screenshots: cannot write " << path.toStdString() << '\n';
        return false;
    }
    std::cout << "Wrote " << path.toStdString() << '\n';
    return true;
}

QPixmap grabbed(QWidget* widget) {
    widget->window()->raise();
    widget->window()->activateWindow();
    settle(400);
    return widget->grab();
}

bool save(QWidget* window, const QString& path) {
    if (!window || !window->isVisible()) {
        std::cerr << "tovikset_screenshots: the window for " << path.toStdString() << " is not shown\n";
        return false;
    }
    return write(grabbed(window), path);
}

// Answers the next message box (the "clear the table?" of a scan or search) with Yes.
void answerYesToTheNextBox() {
    QTimer::singleShot(200, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    });
}

// Runs until the main window's bus operation has ended, at most `limitMs`.
bool waitForTheBus(app::MainWindow& main, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    settle(300);
    while (main.busGate().busy() && waited.elapsed() < limitMs) settle(100);
    settle(300);
    return !main.busGate().busy();
}

// The main window with a numbered marker at the top-left corner of each of its parts; the
// manual's table explains the numbers.
bool saveWithMarkers(QWidget* main, const std::vector<QWidget*>& parts, const QString& path) {
    QPixmap picture = grabbed(main);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    const int size = 24;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        QWidget* part = parts[i];
        if (!part || !part->isVisible()) {
            std::cerr << "tovikset_screenshots: part " << i + 1 << " of the main window is not shown\n";
            return false;
        }
        const QPoint corner = part->mapTo(main, QPoint(0, 0));
        const QRect circle(corner.x() + 2, corner.y() + 2, size, size);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(0xC0, 0x10, 0x10));
        painter.drawEllipse(circle);
        painter.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
    }
    painter.end();
    return write(picture, path);
}

template <class Widget = QWidget>
Widget* child(QWidget* window, const char* name) {
    return window ? window->findChild<Widget*>(QString::fromLatin1(name)) : nullptr;
}

// The row of the meter table whose Addr. cell reads `address`, or -1.
int rowOfAddress(const forms::MainForm& form, const std::string& address) {
    const auto& grid = form.Grid_bmeters;
    for (int r = 1; r < grid.rowCount(); ++r)
        if (grid.cell(ops::kColAddress, r) == address) return r;
    return -1;
}

// A click on that row, as the user makes it: the meter in hand and the only marked row.
void clickRow(forms::MainForm& form, int row) {
    form.Grid_bmeters.selectCell(0, row);
    form.Grid_bmeters.userMouseUp({.button = ui::MouseButton::Left, .col = 0, .row = row});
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
    auto file = [&output](const char* name) { return output + QLatin1Char('/') + QLatin1String(name); };
    QApplication::setApplicationName(app::Application::kTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/') folder += '/';
    gui::QtPlatform platform({.programFolder = folder, .programName = "tovikset"});
    app::Application application(platform);
    gui::Views views(application.desktop(), &platform.qtDialogs());
    settle(500);
    bool ok = true;

    auto& login = application.login();
    login.Edit_username.setText(argv[3]);
    login.Edit_pass.setText(password);
    ok = save(views.window(login.name()), file("login.png")) && ok;
    login.Butt_enter.userClick();
    settle(800);

    app::MainWindow& mainWindow = application.mainWindow();
    auto& form = mainWindow.form();
    QWidget* main = views.window(form.name());
    ok = save(main, file("main-window.png")) && ok;

    auto& settings = application.settings();
    auto& users = application.users();
    // The two dialogs, in the language the main window shows now.
    auto dialogs = [&](const char* settingsFile, const char* usersFile) {
        form.Settings1.userClick();
        settle(500);
        bool shot = save(views.window(settings.form().name()), file(settingsFile));
        settings.form().BitBtn2.userClick();  // Cancel
        settle(300);
        form.Users1.userClick();
        settle(500);
        users.Grid_users.selectCell(0, 2);  // the second account, so the fields show what a row holds
        shot = save(views.window(users.name()), file(usersFile)) && shot;
        users.Butt_end.userClick();
        settle(300);
        return shot;
    };
    ok = dialogs("settings-dialog.png", "users-dialog.png") && ok;

    form.UD_address_min.setPosition(1);  // 0 holds two factory-fresh meters that collide
    form.UD_address_max.setPosition(12);
    answerYesToTheNextBox();
    form.Butt_find_primary.userClick();
    if (!waitForTheBus(mainWindow, 60'000)) {
        std::cerr << "tovikset_screenshots: the scan did not end within a minute\n";
        ok = false;
    }
    ok = save(main, file("scan-result.png")) && ok;
    QWidget* menuBar = main->findChild<QMenuBar*>();
    QWidget* statusBar = main->findChild<QStatusBar*>();
    QWidget* tabs = child<QTabWidget>(main, "PageControl1");
    ok = saveWithMarkers(
             main,
             {menuBar, tabs ? tabs->findChild<QTabBar*>() : nullptr, child(main, "Group_search"),
              child(main, "Group_command"), child(main, "Group_advanced"), child(main, "Grid_bmeters"),
              child(main, "Butt_readonce"), child(main, "Group_tovik"), child(main, "Panel_log"), statusBar},
             file("main-window-parts.png")) &&
         ok;
    if (QWidget* group = child(main, "Group_advanced"))
        ok = write(grabbed(group), file("configuration-group.png")) && ok;

    // The context menu of the row of address 2, opened where a right click on it would open it.
    if (const int row = rowOfAddress(form, "2"); row > 0) {
        clickRow(form, row);
        settle(300);
        if (QWidget* grid = child(main, "Grid_bmeters")) QCursor::setPos(grid->mapToGlobal(QPoint(160, 80)));
        form.Grid_bmeters.userMouseDown({.button = ui::MouseButton::Right, .col = 0, .row = row});
        settle(500);
        if (QWidget* menu = QApplication::activePopupWidget()) {
            ok = write(menu->grab(), file("context-menu.png")) && ok;
            menu->close();
        } else {
            std::cerr << "tovikset_screenshots: the context menu did not open\n";
            ok = false;
        }
        settle(300);

        // A full read of that meter (the heat meter, which reports several records).
        form.Fullread1.userClick();
        if (!waitForTheBus(mainWindow, 30'000)) ok = false;
        auto& report = application.report().form();
        // Large enough for the records' lines, as a user would size it to read them.
        if (QWidget* window = views.window(report.name())) window->resize(760, 300);
        ok = save(views.window(report.name()), file("report-window.png")) && ok;
        report.BitBtn3.userClick();  // Close
        settle(300);
    } else {
        std::cerr << "tovikset_screenshots: the scan found no meter at address 2\n";
        ok = false;
    }

    form.Italian1.userClick();
    settle(500);
    ok = save(main, file("main-window-it.png")) && ok;
    ok = dialogs("settings-dialog-it.png", "users-dialog-it.png") && ok;
    form.English1.userClick();
    settle(500);

    // Find all: every meter by its ID, the two at address 0 included. Fast replies keep the
    // search short; the event log is widened so its lines show whole.
    settings.form().Check_fastReply.setChecked(true);
    form.BitBtn5.userClick();  // Clear log
    if (auto* splitter = main->findChild<QSplitter*>()) {
        const QList<int> sizes = splitter->sizes();
        main->resize(main->width() + 640 - sizes.value(1), main->height());
        settle(300);
        splitter->setSizes({splitter->width() - 640 - splitter->handleWidth(), 640});
    }
    answerYesToTheNextBox();
    form.Butt_find_all.userClick();
    if (!waitForTheBus(mainWindow, 600'000)) {
        std::cerr << "tovikset_screenshots: the secondary search did not end within ten minutes\n";
        ok = false;
    }
    // The log shows the first collision and how the search narrowed it.
    if (auto* log = child<QPlainTextEdit>(main, "Memo_current")) {
        log->moveCursor(QTextCursor::Start);
        log->find(QStringLiteral("Collision"));
    }
    // The log's first thirty lines: the first collision lies among them.
    if (auto* log = child<QPlainTextEdit>(main, "Memo_current")) {
        const QPixmap whole = grabbed(log);
        const int height = log->viewport()->geometry().top() +
                           static_cast<int>(log->document()->documentMargin()) +
                           30 * QFontMetrics(log->font()).lineSpacing() + 2;
        ok = write(whole.copy(0, 0, whole.width(), std::min(whole.height(), height)),
                   file("secondary-search.png")) &&
             ok;
    } else {
        ok = false;
    }

    // The readings page after the scan, the full read and the search: the heat meter's readings
    // and their plot, at the window's own size again.
    main->resize(1340, 700);
    settle(300);
    if (auto* splitter = main->findChild<QSplitter*>()) splitter->setSizes({2000, 1000});
    form.TabSheet4.userSelect();
    settle(800);
    // The meter read most often (the heat meter, read once more by the full read).
    std::int64_t chosen = -1;
    int most = 1;
    for (std::int64_t row = 0; row < form.Grid_history_meters.rowCount(); ++row) {
        const int readings = std::atoi(form.Grid_history_meters.cell(row, app::kMeterColReadings).c_str());
        if (readings > most) {
            most = readings;
            chosen = row;
        }
    }
    if (chosen >= 0) form.Grid_history_meters.userSelect(chosen);
    settle(800);
    if (chosen < 0) {
        std::cerr << "tovikset_screenshots: no meter of the readings page has two readings\n";
        ok = false;
    }
    ok = save(main, file("readings-page.png")) && ok;
    return ok ? 0 : 1;
}
