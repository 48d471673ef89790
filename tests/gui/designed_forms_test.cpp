// Every window has a Qt Designer form, and its widgets and the window's control models match
// name for name.
#include "gui/designed_forms.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <set>
#include <string>

#include "app/application.h"
#include "gui/platform_qt.h"
#include "gui/qt_test_app.h"

namespace {

// Controls that have no widget in a form file: menus and the status bar are built from their
// models, timers have no widget at all.
bool hasNoDesignedWidget(const ui::Control& c) {
    static const std::set<std::string_view> kinds{"Timer", "MainMenu", "MenuItem", "PopupMenu", "StatusBar"};
    return kinds.count(c.kind()) > 0;
}

class DesignedFormsTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    QTemporaryDir folder;
    gui::QtPlatform platform{{.programFolder = folder.path().toStdString(), .programName = "tovikset"}};
    app::Application application{platform};
};

TEST_F(DesignedFormsTest, EveryControlHasAWidgetInItsFormAndEveryWidgetAModel) {
    for (const ui::Form* form : application.desktop().forms()) {
        const gui::DesignedForm* designed = gui::designedForm(form->name());
        ASSERT_NE(designed, nullptr) << "window " << form->name() << " has no form in src/gui/forms";
        const std::string file = "src/gui/forms/" + std::string(designed->file);
        QWidget root;
        designed->setup(&root);

        for (const ui::Control* c : form->controls()) {
            if (hasNoDesignedWidget(*c)) continue;
            EXPECT_NE(root.findChild<QWidget*>(QString::fromStdString(c->name())), nullptr)
                << "control " << c->name() << " (" << c->kind() << ") of window " << form->name()
                << " has no widget in " << file;
        }
        std::set<QString> seen;
        for (const QWidget* w : root.findChildren<QWidget*>()) {
            const QString name = w->objectName();
            if (gui::isLayoutHelper(name)) continue;
            // Qt names the inner parts of a tab bar itself.
            if (w->parentWidget() && w->parentWidget()->inherits("QTabBar")) continue;
            EXPECT_TRUE(seen.insert(name).second) << "widget " << name.toStdString() << " twice in " << file;
            const ui::Control* model = form->find(name.toStdString());
            EXPECT_TRUE(model && !hasNoDesignedWidget(*model))
                << "widget " << name.toStdString() << " in " << file << " names no control of window "
                << form->name();
        }
    }
}

}  // namespace
