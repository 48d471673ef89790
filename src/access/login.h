#pragma once
// The Login window: the first window of the program. It checks a user name and password against
// the accounts file and opens the main window with the account's rights; closing it ends the program.
#include <optional>

#include "access/rights.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace accounts {

// The Login window, TLogin.
class LoginDialog : public ui::Form {
public:
    explicit LoginDialog(platform::Platform& platform);

    // The main window is created after this one; a login before this call reports an error.
    void setMainWindow(const MainWindowRights& rights);

    ui::Label Label1{this, "Label1"};
    ui::Label Label2{this, "Label2"};
    ui::Edit Edit_username{this, "Edit_username"};
    ui::Edit Edit_pass{this, "Edit_pass"};
    ui::Button Butt_enter{this, "Butt_enter"};
    ui::Button Butt_cancel{this, "Butt_cancel"};

    void Butt_enterClick();
    void Butt_cancelClick();

private:
    void message(const std::string& text, const std::string& caption, platform::Icon icon);

    platform::Platform& platform_;
    std::optional<MainWindowRights> rights_;
    bool repeatsWarned_ = false;  // the repeated names of the file are told once a run
};

}  // namespace accounts
