#pragma once
// Start-up: the seven windows of the program, created in their fixed order; the Login window
// comes first and closing it ends the program.
#include <memory>

#include "platform/platform.h"
#include "ui/form.h"

namespace accounts {
class LoginDialog;
class UsersDialog;
}  // namespace accounts

namespace forms {
class AboutForm;
class EnterAesForm;
}  // namespace forms

namespace app {

class KeyEntryDialog;
class ReportWindow;

class MainWindow;
class SettingsDialog;

class Application {
public:
    explicit Application(platform::Platform& platform);
    ~Application();

    static constexpr const char* kTitle = "Tovikset";

    // The windows in creation order: Login, main window, settings, users, about, report, key entry.
    ui::Desktop& desktop() { return desktop_; }

    accounts::LoginDialog& login() { return *login_; }
    MainWindow& mainWindow() { return *main_; }
    SettingsDialog& settings() { return *settings_; }
    accounts::UsersDialog& users() { return *users_; }
    forms::AboutForm& about() { return *about_; }
    ReportWindow& report() { return *report_; }
    forms::EnterAesForm& enterAes();
    KeyEntryDialog& keyEntry() { return *keyEntry_; }

    bool terminated() const { return terminated_; }
    // Raised once, when the program must end.
    ui::Signal<> onTerminated;

private:
    void terminate();

    platform::Platform& platform_;
    ui::Desktop desktop_;
    std::unique_ptr<accounts::LoginDialog> login_;
    std::unique_ptr<SettingsDialog> settings_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<accounts::UsersDialog> users_;
    std::unique_ptr<forms::AboutForm> about_;
    std::unique_ptr<ReportWindow> report_;
    std::unique_ptr<KeyEntryDialog> keyEntry_;
    bool terminated_ = false;
};

}  // namespace app
