// The whole program's windows on the Qt platform: every control has its widget, and the
// program starts with only the Login window on screen.
#include "app/application.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include "gui/kind_classes.h"
#include "gui/platform_qt.h"
#include "gui/qt_test_app.h"
#include "gui/views.h"

namespace {

// WithApp is the first base, so it is set up before any member. The members are then built in the
// order written, each from the one before: the folder gives the platform its path, the platform
// serves the application, and the views bind the application's desktop. They are destroyed in
// reverse, so the views go first. Keep this order.
class ApplicationViewsTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    // The program folder is an empty temporary one: default settings, no accounts, nothing
    // written next to the test program.
    QTemporaryDir folder;
    gui::QtPlatform platform{{.programFolder = folder.path().toStdString(), .programName = "tovikset"}};
    app::Application application{platform};
    gui::Views views{application.desktop(), &platform.qtDialogs()};
};

TEST_F(ApplicationViewsTest, EveryControlOfEveryWindowHasAWidgetOfItsName) {
    ASSERT_TRUE(folder.isValid());
    const auto& forms = application.desktop().forms();
    // Both counts are asserted before the loop, because it reads the two lists with the same
    // index.
    ASSERT_EQ(forms.size(), 7u);
    ASSERT_EQ(views.all().size(), 7u);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const ui::Form& form = *forms[i];
        const gui::FormView& view = *views.all()[i];
        EXPECT_EQ(&view.form(), &form) << "views follow the creation order";
        EXPECT_EQ(view.window()->objectName().toStdString(), form.name());
        EXPECT_EQ(view.window()->windowTitle().toStdString(), form.caption());
        for (const ui::Control* c : form.controls()) {
            // Timers have no widget, so they are skipped before the lookup that requires one.
            if (c->kind() == "Timer") continue;
            QObject* bound = view.bound(c->name());
            ASSERT_NE(bound, nullptr) << form.name() << "." << c->name();
            const char* qtClass = testing_qt::qtClassOf(c->kind());
            ASSERT_NE(qtClass, nullptr) << "no widget kind for " << c->kind() << " (" << c->name() << ")";
            // A class derived from the expected one passes too, so a view may use its own
            // subclass.
            EXPECT_TRUE(bound->inherits(qtClass))
                << form.name() << "." << c->name() << " is a " << bound->metaObject()->className();
        }
    }
}

TEST_F(ApplicationViewsTest, StartsWithTheLoginWindowAloneAndClosingItEndsTheProgram) {
    testing_qt::flush();
    QWidget* login = views.window("Login");
    QWidget* main = views.window("Form11");
    ASSERT_NE(login, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(main->isVisible());
    for (const auto& view : views.all()) {
        if (view->window() == login) continue;
        EXPECT_FALSE(view->window()->isVisible()) << view->form().name();
    }

    auto* mainWindow = qobject_cast<QMainWindow*>(main);
    // The cast gives null for a plain widget, so this proves the window type before its menu bar
    // is used.
    ASSERT_NE(mainWindow, nullptr) << "the main window has its menu bar and status bar";
    EXPECT_EQ(mainWindow->menuBar()->objectName(), "MainMenu1");
    EXPECT_NE(mainWindow->findChild<QWidget*>("Memo_current"), nullptr);

    bool ended = false;
    // The handler is connected before the close, and the flag is read straight after it without
    // running the event loop, so the end must be signalled during close() itself.
    application.onTerminated.connect([&] { ended = true; });
    login->close();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(application.terminated());
    EXPECT_FALSE(login->isVisible());
}

}  // namespace
