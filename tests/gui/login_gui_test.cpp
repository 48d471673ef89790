// Logging in through the real Login window: typing, Tab and Enter on the widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "access/accounts_file.h"
#include "access/login.h"
#include "app/application.h"
#include "gui/platform_qt.h"
#include "gui/program_folder.h"
#include "gui/qt_test_app.h"
#include "gui/views.h"

namespace {

// Works the login window as a user would, with key events sent to the Qt widgets and results read
// from both the models and the windows. One test types the credentials and confirms with Return,
// one presses the focused Enter button, and one cancels with Escape, which ends the program. Each
// test starts the program on a fresh folder with an account of limited rights, so the controls of
// the main window show which rights the login applied. The event queue is flushed before a
// window's visibility is checked.
class LoginGuiTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    QTemporaryDir folder;
    // One of the three flags is false, so the first test can see a login both grant and withhold.
    std::string programFolder =
        testing_qt::programFolderWith(folder, {"tech", "pass1", "Operator", true, false, true});
    gui::QtPlatform platform{{.programFolder = programFolder, .programName = "tovikset"}};
    app::Application application{platform};
    gui::Views views{application.desktop(), &platform.qtDialogs()};
};

TEST_F(LoginGuiTest, TypingTheCredentialsAndEnterOpensTheMainWindowWithTheAccountsRights) {
    testing_qt::flush();
    QWidget* login = views.window("Login");
    QWidget* main = views.window("Form11");
    // Widgets carry the names of their model controls; findChild gives null when no widget has
    // that name and type.
    auto* user = login->findChild<QLineEdit*>("Edit_username");
    auto* pass = login->findChild<QLineEdit*>("Edit_pass");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);

    user->setFocus();
    QTest::keyClicks(user, "tech");
    QTest::keyClick(user, Qt::Key_Tab);
    testing_qt::flush();
    QTest::keyClicks(pass, "pass1");
    // No flush follows the last keystroke, so the models must take the typed text as it is
    // entered.
    EXPECT_EQ(application.login().Edit_username.text(), "tech");
    EXPECT_EQ(application.login().Edit_pass.text(), "pass1");
    QTest::keyClick(pass, Qt::Key_Return);
    testing_qt::flush();

    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(login->isVisible());
    // The login window is only hidden, so its field would otherwise still hold the password at the
    // next showing.
    EXPECT_TRUE(pass->text().isEmpty());
    // An operator may use neither Tools entry; the device group and the readings tab are granted.
    auto* users = main->findChild<QAction*>("Users1");
    auto* settings = main->findChild<QAction*>("Settings1");
    ASSERT_NE(users, nullptr);
    EXPECT_FALSE(users->isEnabled());
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_TRUE(main->findChild<QWidget*>("Group_advanced")->isVisible());
    auto* pages = main->findChild<QTabWidget*>("PageControl1");
    ASSERT_NE(pages, nullptr);
    // Tabs count from 0, and a hidden tab keeps its index, so the third page is still 2.
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_TRUE(pages->isTabVisible(2));
}

// The Login window by keyboard alone: Return presses the focused button, Escape cancels, and
// each picture button says what it does beside its picture.
TEST_F(LoginGuiTest, ReturnPressesTheFocusedButtonAndThePictureButtonsSayWhatTheyDo) {
    testing_qt::flush();
    QWidget* login = views.window("Login");
    QWidget* main = views.window("Form11");
    auto* enter = login->findChild<QPushButton*>("Butt_enter");
    auto* cancel = login->findChild<QPushButton*>("Butt_cancel");
    ASSERT_TRUE(enter && cancel);
    for (QPushButton* b : {enter, cancel}) {
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_FALSE(b->text().isEmpty()) << b->objectName().toStdString();
    }

    application.login().Edit_username.setText("tech");
    application.login().Edit_pass.setText("pass1");
    // Qt itself presses a focused button on Space, but on Return only if it is a default or
    // auto-default button, so Return needs its own check.
    enter->setFocus();
    QTest::keyClick(enter, Qt::Key_Return);
    testing_qt::flush();
    EXPECT_TRUE(main->isVisible()) << "Return on the focused Enter button logs in";
}

TEST_F(LoginGuiTest, EscapeInTheLoginWindowCancelsAndEndsTheProgram) {
    testing_qt::flush();
    QWidget* login = views.window("Login");
    auto* user = login->findChild<QLineEdit*>("Edit_username");
    ASSERT_NE(user, nullptr);
    user->setFocus();
    // Sent to the text field and not to the window, so cancelling has to work while the user is
    // typing.
    QTest::keyClick(user, Qt::Key_Escape);
    testing_qt::flush();
    EXPECT_TRUE(application.terminated());
    EXPECT_FALSE(login->isVisible());
}

}  // namespace
