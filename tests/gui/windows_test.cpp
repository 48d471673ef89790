// The program's windows as a user meets them on a laptop screen: where they open, how much of
// the meter table shows, where the accent labels sit, the menus' keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "access/accounts_file.h"
#include "access/login.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/report_window.h"
#include "gui/platform_qt.h"
#include "gui/qt_test_app.h"
#include "gui/views.h"

namespace {

class WindowsTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    static std::string makeAccounts(const QTemporaryDir& dir) {
        accounts::AccountsFile file(accounts::accountsFilePath(dir.path().toStdString() + "/"));
        std::filesystem::create_directories(file.path().parent_path());
        file.create();
        accounts::addOrChange(file, {"admin", "pass1", "Administrator", true, true, true}, "20.12.2026");
        return dir.path().toStdString();
    }

    void logIn() {
        testing_qt::flush();
        application.login().Edit_username.setText("admin");
        application.login().Edit_pass.setText("pass1");
        application.login().Butt_enter.userClick();
        testing_qt::flush();
        ASSERT_TRUE(main()->isVisible());
    }

    QWidget* main() const { return views.window("Form11"); }

    QTemporaryDir folder;
    std::string programFolder = makeAccounts(folder);
    gui::QtPlatform platform{{.programFolder = programFolder, .programName = "tovikset"}};
    app::Application application{platform};
    gui::Views views{application.desktop(), &platform.qtDialogs()};
};

TEST_F(WindowsTest, ReportWindowOpensCentredOverTheMainWindowWithMinimiseMaximiseAndClose) {
    logIn();
    // The virtual screen is smaller than the main window: place it so that its centre is on it.
    main()->move(-300, 30);
    testing_qt::flush();
    QWidget* report = views.window("FormFullMbus");
    application.report().showReport();
    testing_qt::flush();
    ASSERT_TRUE(report->isVisible());

    const Qt::WindowFlags flags = report->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    const QPoint offset = report->frameGeometry().center() - main()->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();

    // Closed by its frame and opened again after the main window moved: centred again.
    report->close();
    testing_qt::flush();
    EXPECT_FALSE(report->isVisible());
    EXPECT_FALSE(application.report().form().visible());
    main()->move(-250, 60);
    testing_qt::flush();
    application.report().showReport();
    testing_qt::flush();
    const QPoint again = report->frameGeometry().center() - main()->frameGeometry().center();
    EXPECT_LE(again.manhattanLength(), 4) << again.x() << "," << again.y();
}

}  // namespace

namespace {

TEST_F(WindowsTest, AtTheDefaultSizeTheMainWindowFitsALaptopScreenAndTheMeterTableShowsTwelveRows) {
    logIn();
    EXPECT_LE(main()->frameGeometry().width(), 1366);
    EXPECT_LE(main()->frameGeometry().height(), 768 - 40);  // a panel of the desktop keeps its room
    auto* grid = main()->findChild<QTableView*>("Grid_bmeters");
    ASSERT_NE(grid, nullptr);
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    const int rows = (grid->viewport()->height()) / rowHeight;
    EXPECT_GE(rows, 12) << "viewport " << grid->viewport()->height() << " px, rows of " << rowHeight << " px";
    // The columns as the meter table lays them down.
    const auto& widths = forms::MainForm::kMeterColumnWidths;
    for (int c = 0; c < forms::MainForm::kMeterColumns; ++c) EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
}

}  // namespace
