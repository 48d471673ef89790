#pragma once
// Start-up: the seven windows of the program, created in their fixed order; the Login window
// comes first and closing it ends the program.
#include <memory>

#include "platform/platform.h"
#include "ui/form.h"

namespace accounts {
class TLogin;
class TFUsers;
}  // namespace accounts

namespace forms {
class AboutForm;
class EnterAesForm;
}  // namespace forms

namespace app {

class TFormFullMbus;

class TForm11;
class TSettings;

class Application {
public:
    explicit Application(platform::Platform& platform);
    ~Application();

    static constexpr const char* kTitle = "Tovikset";

    // The windows in creation order: Login, main window, settings, users, about, report, key entry.
    ui::Desktop& desktop() { return desktop_; }

    accounts::TLogin& login() { return *login_; }
    TForm11& mainWindow() { return *main_; }
    TSettings& settings() { return *settings_; }
    accounts::TFUsers& users() { return *users_; }
    forms::AboutForm& about() { return *about_; }
    TFormFullMbus& report() { return *report_; }
    forms::EnterAesForm& enterAes() { return *enterAes_; }

    bool terminated() const { return terminated_; }
    // Raised once, when the program must end.
    ui::Signal<> onTerminated;

private:
    void terminate();

    platform::Platform& platform_;
    ui::Desktop desktop_;
    std::unique_ptr<accounts::TLogin> login_;
    std::unique_ptr<TSettings> settings_;
    std::unique_ptr<TForm11> main_;
    std::unique_ptr<accounts::TFUsers> users_;
    std::unique_ptr<forms::AboutForm> about_;
    std::unique_ptr<TFormFullMbus> report_;
    std::unique_ptr<forms::EnterAesForm> enterAes_;
    bool terminated_ = false;
};

}  // namespace app
