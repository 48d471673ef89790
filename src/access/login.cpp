/*
 * Checks the typed name and password against the accounts file and, on a match, applies the
 * account's rights to the main window, shows it and hides itself. Each press of the login button
 * reads the file again, so nothing about the accounts is kept between attempts. A missing or empty
 * file closes the window, while an unreadable file or a wrong login leaves it open for another
 * try. setMainWindow must run before the first login.
 */
#include "access/login.h"

#include <stdexcept>
#include <vector>

#include "access/secret_text.h"

namespace accounts {

namespace {

constexpr const char* kMissingFile = "Missing account file!\nContact administrator";
constexpr const char* kEmptyFile = "Account file is empty (no valid accounts)!\nContact administrator";
constexpr const char* kLoginFail = "Login fail";
constexpr const char* kWrongLogin = "Wrong username or password!";
constexpr const char* kApplicationTitle = "Tovikset";

}  // namespace

LoginDialog::LoginDialog(platform::Platform& platform) : ui::Form("Login", "Login "), platform_(platform) {
    stayOnTop = true;
    Label1.setCaption("Username:");
    Label2.setCaption("Password:");
    Edit_username.maxLength = 15;
    Edit_pass.maxLength = 15;
    Edit_pass.passwordChar = '*';
    // Beside their pictures, so the keyboard user knows which button has the focus.
    Butt_enter.setCaption("Log in");
    Butt_cancel.setCaption("Cancel");
    tabOrder = {"Edit_username", "Edit_pass", "Butt_enter", "Butt_cancel"};
    setFocus("Edit_username");

    // A failed login moves the focus to the password, so it is set back to the name whenever the
    // window is shown.
    onShow = [this] { setFocus("Edit_username"); };
    Butt_enter.onClick = [this] { Butt_enterClick(); };
    Butt_cancel.onClick = [this] { Butt_cancelClick(); };
    // The view moves the focus itself; these keys matter where only the models run.
    Edit_username.onKeyPress = [this](char& key) {
        if (key == ui::kTab || key == ui::kReturn) {
            key = 0;
            setFocus("Edit_pass");
        }
    };
    // Return logs in just as the button does; Tab goes on to Butt_enter, the next name in
    // tabOrder. As key is a reference, the caller sees 0 instead of the key used here.
    Edit_pass.onKeyPress = [this](char& key) {
        if (key == ui::kReturn) {
            key = 0;
            Butt_enterClick();
        } else if (key == ui::kTab) {
            key = 0;
            focusNext();
        }
    };
}

void LoginDialog::setMainWindow(const MainWindowRights& rights) {
    // MainWindowRights has reference members and so cannot be assigned; emplace builds a new one
    // in place. The controls it refers to must outlive this window.
    rights_.emplace(rights);
}

void LoginDialog::message(const std::string& text, const std::string& caption, platform::Icon icon) {
    platform_.dialogs().messageBox({name(), text, caption, icon, platform::Buttons::Ok});
}

void LoginDialog::Butt_enterClick() {
    // Tested before any file work, because the steps below dereference rights_.
    if (!rights_) throw std::logic_error("Login: the main window is not attached");
    const AccountsFile file(accountsFilePath(platform_.environment().programFolder()));
    if (!file.exists()) {
        message(kMissingFile, kLoginFail, platform::Icon::Warning);
        // Application ends the program when this window closes, so the message has to come first.
        close();
        return;
    }
    std::vector<Account> accounts;
    try {
        accounts = file.read();
    } catch (const AccountsFileError& e) {
        // The window stays open with the name still filled in; only the password has to be typed
        // again.
        wipe(Edit_pass);
        message(e.what(), kApplicationTitle, platform::Icon::Error);
        return;
    }
    if (accounts.empty()) {
        message(kEmptyFile, kLoginFail, platform::Icon::Warning);
        close();
        return;
    }

    // A name is checked against its first record only, the one the users dialog shows.
    const std::vector<std::string> repeated = repeatedNames(accounts);
    // log may be null; the flag is then left unset, as nothing has been reported.
    if (!repeated.empty() && !repeatsWarned_ && rights_->log) {
        repeatsWarned_ = true;
        std::string names;
        // Joins the names with commas: anna and bruno give "the names anna, bruno".
        for (const std::string& name : repeated) names += (names.empty() ? "" : ", ") + escapeControlCharacters(name);
        rights_->log->append(std::string("The accounts file holds ") + (repeated.size() == 1 ? "the name " : "the names ") +
                             names + " in more than one record; only the first record of a name is used");
    }
    const auto matches = findLogins(accounts, Edit_username.text(), Edit_pass.text());
    if (matches.empty()) {
        message(kWrongLogin, kApplicationTitle, platform::Icon::None);
        wipe(Edit_pass);
        setFocus("Edit_pass");
        return;
    }
    wipe(Edit_pass);
    // The rights are set before the main window appears, so it never shows with the wrong parts
    // enabled. This window is then hidden, not closed, since closing it would end the program.
    applyRights(*matches.front(), *rights_);
    rights_->mainWindow.show();
    hide();
}

void LoginDialog::Butt_cancelClick() {
    close();
}

}  // namespace accounts
