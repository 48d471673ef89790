// The program's windows as a user meets them on a laptop screen: where they open, how much of
// the meter table shows, how Italian accents show, the menus' keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <filesystem>

#include "access/accounts_file.h"
#include "access/login.h"
#include "access/users_dialog.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/report_window.h"
#include "app/settings_dialog.h"
#include "gui/platform_qt.h"
#include "gui/program_folder.h"
#include "gui/qt_test_app.h"
#include "gui/views.h"

namespace {

class WindowsTest : public testing_qt::WithApp, public ::testing::Test {
protected:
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
    std::string programFolder =
        testing_qt::programFolderWith(folder, {"admin", "pass1", "Administrator", true, true, true});
    gui::QtPlatform platform{{.programFolder = programFolder, .programName = "tovikset"}};
    app::Application application{platform};
    gui::Views views{application.desktop(), &platform.qtDialogs()};
};

TEST_F(WindowsTest, ReportWindowOpensCentredOverTheMainWindowWithMinimiseMaximiseAndClose) {
    logIn();
    // The virtual screen is smaller than the main window: place it so that its centre is on it,
    // near the screen's centre, where the report has room to open centred over it.
    const QPoint screenCentre = main()->screen()->availableGeometry().center();
    auto centreMainAt = [&](QPoint centre) {
        main()->move(main()->pos() + centre - main()->frameGeometry().center());
        testing_qt::flush();
    };
    centreMainAt(screenCentre + QPoint(-30, 10));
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
    centreMainAt(screenCentre + QPoint(20, 30));
    application.report().showReport();
    testing_qt::flush();
    const QPoint again = report->frameGeometry().center() - main()->frameGeometry().center();
    EXPECT_LE(again.manhattanLength(), 4) << again.x() << "," << again.y();
}

// The report opens with room for its record lines, inside the screen, and Escape closes it.
TEST_F(WindowsTest, ReportWindowOpensShowingItsLinesAndEscapeClosesIt) {
    logIn();
    QWidget* report = views.window("FormFullMbus");
    application.report().showReport();
    testing_qt::flush();
    ASSERT_TRUE(report->isVisible());
    auto* text = report->findChild<QPlainTextEdit*>("Memo_fullMbus");
    ASSERT_NE(text, nullptr);
    // A hundred characters and twenty lines of its text, or most of a screen too small for them.
    const QFontMetrics metrics(text->font());
    const QRect screen = report->screen()->availableGeometry();
    EXPECT_GE(text->viewport()->width(),
              std::min(100 * metrics.horizontalAdvance(QLatin1Char('0')), screen.width() * 3 / 4 - 40));
    EXPECT_GE(text->viewport()->height(), std::min(20 * metrics.lineSpacing(), screen.height() * 3 / 4 - 80));
    EXPECT_TRUE(screen.contains(report->frameGeometry()));

    QTest::keyClick(text, Qt::Key_Escape);
    testing_qt::flush();
    EXPECT_FALSE(report->isVisible());
    EXPECT_FALSE(application.report().form().visible());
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

namespace {

// Down on the meter table moves the highlight with the row in hand; Space toggles its mark.
TEST_F(WindowsTest, TheMeterTablesHighlightFollowsTheKeyboard) {
    logIn();
    auto& grid = application.mainWindow().form().Grid_bmeters;
    grid.setRowCount(5);
    for (int r = 1; r < 5; ++r) {
        grid.setCell(0, r, "1111111" + std::to_string(r));
        grid.setCell(1, r, std::to_string(r));
    }
    auto* view = main()->findChild<QTableView*>("Grid_bmeters");
    ASSERT_NE(view, nullptr);
    testing_qt::flush();
    auto highlighted = [&](int row) {
        const QImage shot = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(view->model()->index(row, 1));
        return QColor(shot.pixel(cell.center().x(), cell.bottom() - 3)) ==
               view->palette().color(QPalette::Highlight);
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(1, 1)).center());
    ASSERT_TRUE(highlighted(1));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    testing_qt::flush();
    EXPECT_EQ(application.mainWindow().form().Label_id.caption(), "ID:11111113");
    EXPECT_FALSE(highlighted(1));
    EXPECT_TRUE(highlighted(3));
    QTest::keyClick(view, Qt::Key_Space);
    testing_qt::flush();
    EXPECT_FALSE(highlighted(3));
    EXPECT_EQ(application.mainWindow().countSelectedRows(), 0);
}

// The event log can be read: a third of the window at first, the splitter stays where the user
// puts it, and a telegram wraps at its blanks instead of running off the panel.
TEST_F(WindowsTest, TheEventLogTakesAThirdKeepsItsSplitterAndWrapsAtBlanks) {
    logIn();
    auto* log = main()->findChild<QWidget*>("Panel_log");
    auto* splitter = qobject_cast<QSplitter*>(log->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_GE(3 * log->width(), main()->width() - 3 * splitter->handleWidth())
        << log->width() << " of " << main()->width();

    splitter->setSizes({700, splitter->width() - 700 - splitter->handleWidth()});  // as a drag leaves it
    testing_qt::flush();
    const QList<int> left = splitter->sizes();
    auto& menu = application.mainWindow().form();
    menu.Italian1.userClick();
    testing_qt::flush();
    menu.English1.userClick();
    testing_qt::flush();
    EXPECT_EQ(splitter->sizes(), left);

    auto* memo = main()->findChild<QPlainTextEdit*>("Memo_current");
    ASSERT_NE(memo, nullptr);
    std::string telegram = "Respond: ";
    for (int i = 0; i < 120; ++i) telegram += "0A ";
    application.mainWindow().log().append(telegram);
    testing_qt::flush();
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0) << "nothing of the line lies beside the panel";
    const QTextBlock block = memo->document()->lastBlock();
    ASSERT_GT(block.layout()->lineCount(), 1);
    for (int l = 1; l < block.layout()->lineCount(); ++l)
        EXPECT_EQ(block.text().at(block.layout()->lineAt(l).textStart() - 1), QLatin1Char(' '))
            << "line " << l;
}

TEST_F(WindowsTest, MenusHaveMnemonicsDialogItemsAnEllipsisAndF1StaysWithFullRead) {
    logIn();
    auto* bar = main()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Tools", "&Language", "&Help"}));
    struct Case {
        const char* item;
        QString text;
    };
    const Case cases[] = {
        {"Open1", "&Open…"},      {"Save1", "&Save…"},         {"Exit1", "&Exit"},
        {"Users1", "&Users…"},    {"Settings1", "&Settings…"}, {"English1", "&English"},
        {"Italian1", "&Italian"}, {"About2", "&About…"},       {"UserManual2", "&User Manual"},
    };
    for (const auto& c : cases) {
        auto* action = main()->findChild<QAction*>(c.item);
        ASSERT_NE(action, nullptr) << c.item;
        EXPECT_EQ(action->text(), c.text) << c.item;
        EXPECT_TRUE(action->shortcut().isEmpty()) << c.item;
    }
    auto* fullRead = main()->findChild<QAction*>("Fullread1");
    ASSERT_NE(fullRead, nullptr);
    EXPECT_TRUE(fullRead->text().endsWith("\tF1"));
}

// Italian words with an accented last letter are written whole; no label shows a lone accent.
TEST_F(WindowsTest, ItalianAccentsAreWrittenAsOneWordWithNoStrayAccentLabel) {
    logIn();
    application.mainWindow().form().Italian1.userClick();
    application.mainWindow().form().Settings1.userClick();
    testing_qt::flush();
    QWidget* settings = views.window("Settings");
    ASSERT_TRUE(settings->isVisible());
    struct Case {
        QWidget* window;
        const char* label;
        QString text;
    };
    const Case cases[] = {{main(), "Label13", QString::fromUtf8("Imp. velocit\u00e0:")},
                          {main(), "Label35", QString::fromUtf8("Imposta Unit\u00e0:")},
                          {settings, "Label2", QString::fromUtf8("Velocit\u00e0")},
                          {settings, "Label3", QString::fromUtf8("Parit\u00e0")}};
    for (const auto& c : cases) {
        auto* label = c.window->findChild<QLabel*>(c.label);
        ASSERT_NE(label, nullptr) << c.label;
        EXPECT_EQ(label->text(), c.text) << c.label;
    }
    for (QWidget* window : {main(), settings})
        for (auto* label : window->findChildren<QLabel*>())
            EXPECT_FALSE(label->isVisibleTo(window) && label->text().contains('`'))
                << label->objectName().toStdString() << " shows a lone accent";
}

TEST_F(WindowsTest, InTheSettingsDialogEscapeCancelsAndReturnApplies) {
    logIn();
    auto& menu = application.mainWindow().form();
    menu.Settings1.userClick();
    testing_qt::flush();
    QWidget* settings = views.window("Settings");
    ASSERT_TRUE(settings->isVisible());
    auto* port = settings->findChild<QLineEdit*>("Edit_tcp_port");
    ASSERT_NE(port, nullptr);
    QTest::keyClick(port, Qt::Key_Escape);
    testing_qt::flush();
    EXPECT_FALSE(settings->isVisible());

    menu.Settings1.userClick();
    testing_qt::flush();
    port->selectAll();
    QTest::keyClicks(port, "50123");
    QTest::keyClick(port, Qt::Key_Return);
    testing_qt::flush();
    EXPECT_EQ(application.settings().form().Edit_tcp_port.text(), "50123");
    QFile ini(QString::fromStdString(programFolder) + "/tovikset.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("50123"));
    // Apply and Cancel end the button row.
    auto* apply = settings->findChild<QWidget*>("BitBtn1");
    auto* cancel = settings->findChild<QWidget*>("BitBtn2");
    EXPECT_GT(std::min(apply->x(), cancel->x()), settings->width() / 2);
}

// The users dialog at its drawn size: every column of its table shows, a selected account is
// marked across its whole row, and every control lies inside the window.
TEST_F(WindowsTest, UsersDialogHasItsSizeShowsEveryColumnAndSelectsWholeRows) {
    logIn();
    application.mainWindow().form().Users1.userClick();
    testing_qt::flush();
    QWidget* users = views.window("FUsers");
    ASSERT_TRUE(users->isVisible());
    EXPECT_EQ(users->size(), QSize(570, 360));
    EXPECT_EQ(users->minimumSize(), users->maximumSize()) << "a fixed size";

    auto* grid = users->findChild<QTableView*>("Grid_users");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->columnCount(), 6);
    EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width()) << "no column cut off";
    for (auto* w : users->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(users) || w->parentWidget() != users) continue;
        EXPECT_TRUE(users->rect().contains(w->geometry())) << w->objectName().toStdString();
    }

    auto& form = application.users();
    ASSERT_GE(form.Grid_users.rowCount(), 2);
    form.Grid_users.selectCell(0, 1);
    testing_qt::flush();
    const QImage shot = grid->viewport()->grab().toImage();
    const QColor highlight = grid->palette().color(QPalette::Highlight);
    for (int col : {0, 3, 5}) {
        const QRect cell = grid->visualRect(grid->model()->index(1, col));
        EXPECT_EQ(QColor(shot.pixel(cell.right() - 2, cell.bottom() - 2)), highlight) << "column " << col;
    }
    const QRect header = grid->visualRect(grid->model()->index(0, 3));
    EXPECT_NE(QColor(shot.pixel(header.right() - 2, header.bottom() - 2)), highlight);
}

}  // namespace

namespace {

// Help > User Manual opens this file in the program's folder; the build renders it there.
TEST(UserManual, IsRenderedBesideTheProgram) {
    QFile pdf(QStringLiteral(TOVIKSET_BINARY_DIR "/src/gui/UsrManRVN.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
}

}  // namespace

namespace {

// A laptop screen of 1366 x 768 less a desktop panel, and a window frame around each window.
constexpr QSize kLaptopRoom(1366 - 8, 768 - 40 - 32);

// Every window of the program fits a laptop screen, in both languages, at its smallest; and the
// main window keeps the size it has when the language changes.
TEST_F(WindowsTest, EveryWindowFitsALaptopScreenInBothLanguagesAndALanguageSwitchKeepsTheSize) {
    logIn();
    main()->resize(1300, 690);
    testing_qt::flush();
    const QSize before = main()->size();
    auto& menu = application.mainWindow().form();
    for (bool italian : {true, false, true}) {
        (italian ? menu.Italian1 : menu.English1).userClick();
        testing_qt::flush();
        menu.Settings1.userClick();  // the dialog takes the language at its activation
        testing_qt::flush();
        for (const auto& view : views.all()) {
            QWidget* w = view->window();
            const QSize smallest = w->minimumSize().expandedTo(w->minimumSizeHint());
            EXPECT_LE(smallest.width(), kLaptopRoom.width())
                << view->form().name() << (italian ? " in Italian" : "");
            EXPECT_LE(smallest.height(), kLaptopRoom.height())
                << view->form().name() << (italian ? " in Italian" : "");
        }
        EXPECT_EQ(main()->width(), before.width())
            << (italian ? "after choosing Italian" : "after choosing English");
        EXPECT_EQ(main()->height(), before.height())
            << (italian ? "after choosing Italian" : "after choosing English");
        application.settings().form().BitBtn2.userClick();
        testing_qt::flush();
    }
}

}  // namespace
