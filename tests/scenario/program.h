/*
 * Holds a virtual world and the application running in it, so that a test can act as the user and
 * then look at windows, files and the log. Files go into `world` first, then start() builds the
 * application on world.platform(), then login() fills in the login window and presses its button.
 * The window and log accessors go through `app`, which is null until start() has run. `world` is
 * declared before `app`, so the application is destroyed first.
 */
#pragma once
// The whole program on the virtual platform, driven the way a user drives it.
#include <memory>
#include <string>
#include <vector>

#include "access/accounts_file.h"
#include "access/login.h"
#include "app/application.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "forms/secondary_forms.h"
#include "sim/world/world.h"

namespace scenario {

struct Account {
    std::string user = "boss";
    std::string password = "secret";
    std::string level = "Administrator";
    bool device = true, comm = true, display = true;
};

class Program {
public:
    sim::World world;
    std::unique_ptr<app::Application> app;

    void writeSettings(const std::string& text) { world.writeFile("tovikset.ini", text); }
    std::string settingsText() { return world.readFile("tovikset.ini"); }

    void addAccounts(const std::vector<Account>& accounts) {
        accounts::AccountsFile file(accounts::accountsFilePath(world.programFolder()));
        std::filesystem::create_directories(file.path().parent_path());
        // Created only when absent, so a repeated call adds to the same file.
        if (!file.exists()) file.create();
        for (const auto& a : accounts)
            accounts::addOrChange(file, {a.user, a.password, a.level, a.device, a.comm, a.display}, "20.12.2026");
    }

    // A second call builds the new application before the old one is destroyed; references taken
    // from the old one end here.
    app::Application& start() {
        app = std::make_unique<app::Application>(world.platform());
        return *app;
    }

    void login(const std::string& user, const std::string& password) {
        auto& l = app->login();
        l.Edit_username.setText(user);
        l.Edit_pass.setText(password);
        l.Butt_enter.userClick();
    }

    // Starts with one administrator account and logs in.
    app::Application& startLoggedIn() {
        addAccounts({Account{}});
        start();
        // Must match the defaults of Account, written just above.
        login("boss", "secret");
        return *app;
    }

    app::MainWindow& main() { return app->mainWindow(); }
    forms::MainForm& form() { return app->mainWindow().form(); }
    forms::SettingsForm& settings() { return app->settings().form(); }
    const std::vector<std::string>& log() { return form().Memo_current.lines(); }
    std::string lastLog() { return log().empty() ? std::string() : log().back(); }
};

}  // namespace scenario
