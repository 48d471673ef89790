// Message boxes and file dialogs as the core asks for them, answered the way a user would.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "gui/platform_qt.h"
#include "gui/qt_test_app.h"
#include "gui/qt_translation.h"
#include "gui/views.h"

namespace {

// Runs answer on the modal dialog that the next call opens.
void whenModalOpens(std::function<void(QWidget*)> answer) {
    // A zero timer fires only when an event loop runs, and the modal call that follows runs one of
    // its own. So the answer must be queued before that call: once the call blocks, nothing after
    // it can run until the dialog closes.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        answer(modal);
    });
}

TEST(QtFileFilter, ConvertsTheToolkitsFilterPairs) {
    struct Case {
        std::string in;
        QString out;
    };
    // A description that already carries its pattern in brackets keeps it once, and one without
    // gets it appended, so CSV files|*.csv becomes CSV files (*.csv). Semicolons between patterns
    // become spaces, pairs are joined by two semicolons, and an empty pattern leaves the bare
    // description.
    const Case cases[] = {
        {"Text Files (*.txt)|*.txt", "Text Files (*.txt)"},
        {"CSV files|*.csv|All files (*.*)|*.*", "CSV files (*.csv);;All files (*.*)"},
        {"Data (*.csv;*.txt)|*.csv;*.txt", "Data (*.csv *.txt)"},
        {"", ""},
        {"No pattern|", "No pattern"},
    };
    for (const auto& c : cases) EXPECT_EQ(gui::qtFileFilter(c.in), c.out) << c.in;
}

class DialogsTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    gui::QtPlatform platform;
};

TEST_F(DialogsTest, MessageBoxShowsTextCaptionIconAndReturnsTheAnswer) {
    ui::Desktop desktop;
    ui::Form owner("MainWindow", "Owner");
    ui::Button button{&owner, "Butt"};
    desktop.add(owner);
    gui::Views views(desktop, &platform.qtDialogs());
    owner.show();

    struct Case {
        platform::Buttons buttons;
        QMessageBox::StandardButton press;
        platform::Answer expected;
    };
    const Case cases[] = {
        {platform::Buttons::YesNo, QMessageBox::Yes, platform::Answer::Yes},
        {platform::Buttons::YesNo, QMessageBox::No, platform::Answer::No},
        {platform::Buttons::Ok, QMessageBox::Ok, platform::Answer::Ok},
        {platform::Buttons::YesNoCancel, QMessageBox::Cancel, platform::Answer::Cancel},
    };
    for (const auto& c : cases) {
        QString seenText, seenCaption;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QWidget* seenParent = nullptr;
        // The captured locals outlive the timer's work, because messageBox returns only after the
        // click below has closed the box.
        whenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            seenCaption = box->windowTitle();
            seenIcon = box->icon();
            seenParent = box->parentWidget();
            // Clicking the real button sends the choice through the box's own result, which the
            // platform then has to map to c.expected.
            box->button(c.press)->click();
        });
        platform::Answer answer = platform.dialogs().messageBox({.owner = "MainWindow",
                                                                 .text = "Are you sure you want to exit?",
                                                                 .caption = "Exit Confirmation",
                                                                 .icon = platform::Icon::Warning,
                                                                 .buttons = c.buttons});
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seenText, "Are you sure you want to exit?");
        EXPECT_EQ(seenCaption, "Exit Confirmation");
        EXPECT_EQ(seenIcon, QMessageBox::Warning);
        // The request names its owner by a string, here MainWindow, and the box must get that
        // form's window as its parent.
        EXPECT_EQ(seenParent, views.window("MainWindow")) << "owned by the window that asked";
    }
    owner.hide();
}

// The Italian interface gets Qt's own Italian texts on the message box buttons; English again
// after switching back.
TEST_F(DialogsTest, MessageBoxButtonsSpeakTheInterfacesLanguage) {
    if (!gui::QtTranslation::available("it")) GTEST_SKIP() << "Qt's Italian translation (qtbase_it.qm) is not installed";
    ui::Desktop desktop;
    ui::Form owner("MainWindow", "Owner");
    ui::MainMenu menu{&owner, "MainMenu1"};
    ui::MenuItem languages{&menu, "Language1", "Language"};
    ui::MenuItem english{&languages, "English1", "English"};
    ui::MenuItem italian{&languages, "Italian1", "Italian"};
    desktop.add(owner);
    gui::Views views(desktop, &platform.qtDialogs());
    owner.show();

    // Opens a fresh three-button box, reads its labels and cancels it, so each call reports the
    // language in force at that moment.
    auto buttonTexts = [&] {
        QStringList texts;
        whenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // The ampersand marks the keyboard shortcut in a label, so &Yes is compared as Yes.
            // The loop order fixes the order of the expected lists.
            for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
                texts << box->button(b)->text().remove('&');
            box->button(QMessageBox::Cancel)->click();
        });
        platform.dialogs().messageBox({.owner = "MainWindow", .text = "Save?", .caption = "Tovikset",
                                       .buttons = platform::Buttons::YesNoCancel});
        return texts;
    };
    italian.setChecked(true);
    // The escaped bytes are the UTF-8 form of ì, so the first label is Sì.
    EXPECT_EQ(buttonTexts(), (QStringList{QString::fromUtf8("S\xc3\xac"), "No", "Annulla"}));
    italian.setChecked(false);
    english.setChecked(true);
    EXPECT_EQ(buttonTexts(), (QStringList{"Yes", "No", "Cancel"}));
    owner.hide();
}

TEST_F(DialogsTest, SaveDialogProposesTheFolderNameAndFilter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string folder = dir.path().toStdString() + "/";
    QStringList filters;
    QString proposedFolder;
    whenModalOpens([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        filters = files->nameFilters();
        proposedFolder = files->directory().absolutePath();
        // QFileDialog declares accept as protected while QDialog has it public, so the call goes
        // through the base pointer; being virtual, it still runs the file dialog's version. The
        // new folder holds no log.txt, so no overwrite question comes up.
        static_cast<QDialog*>(files)->accept();
    });
    auto chosen = platform.dialogs().saveFile({.title = "Save log",
                                               .folder = folder,
                                               .fileName = folder + "log.txt",
                                               .filter = "Text Files (*.txt)|*.txt"});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, folder + "log.txt");
    EXPECT_EQ(filters, QStringList{"Text Files (*.txt)"});
    // The folder was passed with a trailing slash but absolutePath gives none, hence the
    // comparison with dir.path().
    EXPECT_EQ(proposedFolder, dir.path());

    // Rejecting is the user's Cancel, which must come back as an empty optional and not as an
    // empty path.
    whenModalOpens([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(platform.dialogs().openFile({.folder = folder, .filter = "CSV|*.csv"}).has_value());
}

}  // namespace
