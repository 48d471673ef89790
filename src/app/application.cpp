/*
 * Builds the program's windows, connects them through callbacks and pointers, runs their create
 * step and shows the login. The windows do not own one another: Application owns them all and
 * passes requests between them. Closing the login leads to terminate, which raises onTerminated.
 */
#include "app/application.h"

#include "access/login.h"
#include "access/users_dialog.h"
#include "app/key_entry_dialog.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "forms/secondary_forms.h"
#include "app/report_window.h"

namespace app {

Application::Application(platform::Platform& platform) : platform_(platform) {
    auto& env = platform.environment();
    login_ = std::make_unique<accounts::LoginDialog>(platform);
    // No separator is added, so the folder must end in one: "/opt/x/" and "tool" give
    // "/opt/x/tool.ini". The settings are built before the main window, which takes a reference to
    // them.
    settings_ = std::make_unique<SettingsDialog>(platform, env.programFolder() + env.programName() + ".ini");
    main_ = std::make_unique<MainWindow>(platform, *settings_);
    users_ = std::make_unique<accounts::UsersDialog>(platform, [this] { return main_->form().English1.checked(); });
    about_ = std::make_unique<forms::AboutForm>();
    report_ = std::make_unique<ReportWindow>(
        platform.dialogs(), [this] { return settings_->form().Edit_export_separator.text(); },
        [this] { return main_->state().dataFolder; });
    main_->replies().setReportWindow(report_.get());
    keyEntry_ = std::make_unique<KeyEntryDialog>(
        [this](const std::string& key, bool forAll) { return main_->tovikKeys().enter(key, forAll); });

    auto& mainForm = main_->form();
    // This list sets the order in which the windows are created below, which differs from the
    // order of construction above.
    for (ui::Form* f : std::initializer_list<ui::Form*>{login_.get(), &mainForm, &settings_->form(), users_.get(),
                                                       about_.get(), &report_->form(), &keyEntry_->form()}) {
        desktop_.add(*f);
        // A handler's failure in a secondary window is reported in the event log like the main window's.
        if (f != &mainForm && !f->onError) f->onError = [this](const std::string& text) { main_->log().append(text); };
    }

    settings_->italianTicked = [this] { return main_->form().Italian1.checked(); };
    settings_->link = &main_->link();
    main_->showAbout = [this] { about_->show(); };
    main_->showSettings = [this] { settings_->form().show(); };
    main_->showUsers = [this] { users_->show(); };
    main_->showKeyEntry = [this] { keyEntry_->show(); };
    // Lets the main window end the program by the same path as closing the login.
    main_->closeLogin = [this] { login_->close(); };
    login_->closed.connect([this] { terminate(); });
    login_->setMainWindow({.mainWindow = mainForm,
                           .users = mainForm.Users1,
                           .settings = mainForm.Settings1,
                           .deviceGroup = mainForm.Group_advanced,
                           .broadcast = mainForm.Check_broadcast,
                           .labelId = mainForm.Label_id,
                           .labelAddr = mainForm.Label_addr,
                           .localDisplayTab = mainForm.TabSheet3,
                           .readingsTab = mainForm.TabSheet4,
                           .log = &main_->log()});

    settings_->applied = [this] { main_->historyPage().applyRetention(); };

    // Runs only now, when every callback and link above is in place, so that create handlers can
    // rely on them.
    for (ui::Form* f : desktop_.forms()) f->create();
    // Every window has read its settings: the data folder and the retention are known.
    main_->historyPage().start();
    login_->show();
}

// Defined here because the header only declares the window classes, and unique_ptr needs the
// complete types to delete them.
Application::~Application() = default;

forms::EnterAesForm& Application::enterAes() {
    return keyEntry_->form();
}

void Application::terminate() {
    if (terminated_) return;
    // Set before the signal is raised, so a handler that leads back here returns at once and the
    // signal is not raised twice.
    terminated_ = true;
    onTerminated();
}

}  // namespace app
