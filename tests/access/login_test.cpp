// The Login window as a user meets it: typing, the messages, and the main window it opens.
#include "access/login.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sim/world/world.h"
#include "test_accounts.h"

namespace accounts {
namespace {

using namespace accounts::testing;
using platform::Icon;

class LoginTest : public ::testing::Test {
protected:
    LoginTest() {
        login.setMainWindow(main.rights());
        login.onClose = [this] { ++closed; };
        login.show();
    }

    // Keys go to the control that has the focus, as on the screen.
    void typeKeys(std::string_view keys) {
        for (char k : keys) {
            // The focus is looked up again for each key, because a tab in the middle of the text
            // moves it to another control.
            auto* edit = dynamic_cast<ui::Edit*>(login.find(login.focused()));
            ASSERT_NE(edit, nullptr) << "focus on " << login.focused();
            edit->type(k);
        }
    }

    // This sets the texts directly and clicks the button, so it does not depend on the focus or on
    // key handling. Tests about typing use typeKeys instead.
    void attempt(const std::string& user, const std::string& password) {
        login.Edit_username.setText(user);
        login.Edit_pass.setText(password);
        login.Butt_enter.userClick();
    }

    // Both halves matter: the main window must have appeared and the Login window must have gone.
    bool loggedIn() const { return main.form.visible() && !login.visible(); }

    sim::World world;
    StandInMainWindow main;
    LoginDialog login{world.platform()};
    int closed = 0;
};

TEST_F(LoginTest, WindowAsItOpens) {
    EXPECT_EQ(login.name(), "Login");
    EXPECT_EQ(login.caption(), "Login ");
    EXPECT_TRUE(login.stayOnTop);
    EXPECT_EQ(login.Label1.caption(), "Username:");
    EXPECT_EQ(login.Label2.caption(), "Password:");
    EXPECT_EQ(login.Edit_username.maxLength, 15);
    EXPECT_EQ(login.Edit_pass.maxLength, 15);
    EXPECT_EQ(login.Edit_pass.passwordChar, '*');
    EXPECT_EQ(login.focused(), "Edit_username");
}

TEST_F(LoginTest, TypingNameTabPasswordEnterLogsIn) {
    // The file is written after the window was shown, so the login succeeds only if the accounts
    // are read at the attempt and not when the window opens.
    writeAccounts(world, {account("boss", "secret", "Administrator")});
    typeKeys("boss\t");
    EXPECT_EQ(login.focused(), "Edit_pass");
    typeKeys("secret");
    EXPECT_EQ(login.Edit_pass.text(), "secret");
    // Enter in the password field has the effect of a click on the button. After success the
    // password is wiped while the name stays in its box.
    typeKeys("\r");
    EXPECT_TRUE(loggedIn());
    EXPECT_EQ(login.Edit_pass.text(), "");
    EXPECT_EQ(login.Edit_username.text(), "boss");
    EXPECT_EQ(closed, 0) << "the Login window is hidden, not closed";
    EXPECT_TRUE(world.dialogs().shown().empty());
}

// Every access level with a mix of permissions; the menus start as given, to tell
// "enabled" from "left as it was".
TEST_F(LoginTest, RightsOfEachAccessLevelAndPermission) {
    struct Case {
        const char* level;
        bool device, communication, display;
        bool menusBefore;
        bool users, settings;
    };
    // Users is enabled for Administrator alone and disabled for the other levels. Settings is
    // enabled for Administrator, disabled for Operator and left as it was for the rest: Setup
    // gives true after true and false after false. The last row shows that a level in other letter
    // case counts as an unknown one.
    const Case cases[] = {
        {"Administrator", true, true, true, false, true, true},
        {"Setup", true, false, false, true, false, true},
        {"Setup", false, true, false, false, false, false},
        {"Operator", false, false, true, true, false, false},
        {"Head of maintenance", false, false, false, true, false, true},
        {"Head of maintenance", true, true, false, false, false, false},
        {"administrator", false, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) +
                     (c.menusBefore ? ", menus enabled before" : ", menus disabled before"));
        // Window and dialog are new in each round, because a login sets only part of the state and
        // rights from the previous case could hide a mistake.
        StandInMainWindow window;
        window.users.setEnabled(c.menusBefore);
        window.settings.setEnabled(c.menusBefore);
        LoginDialog form{world.platform()};
        form.setMainWindow(window.rights());
        // ann comes first, with every permission and the same password. The rights must be taken
        // from bob's record, so code that uses the first record, or the first matching password,
        // fails here.
        writeAccounts(world, {account("ann", "pw", "Operator", true, true, true),
                              account("bob", "pw", c.level, c.device, c.communication, c.display)});
        form.show();
        form.Edit_username.setText("bob");
        form.Edit_pass.setText("pw");
        form.Butt_enter.userClick();

        ASSERT_TRUE(window.form.visible());
        EXPECT_FALSE(form.visible());
        EXPECT_EQ(window.users.enabled(), c.users);
        EXPECT_EQ(window.settings.enabled(), c.settings);
        for (ui::Control* part :
             {static_cast<ui::Control*>(&window.advanced), static_cast<ui::Control*>(&window.broadcast),
              static_cast<ui::Control*>(&window.labelId), static_cast<ui::Control*>(&window.labelAddr)})
            EXPECT_EQ(part->visible(), c.device) << part->name();
        EXPECT_EQ(window.localDisplay.tabVisible(), c.communication);
        EXPECT_EQ(window.readings.tabVisible(), c.display);
        // This page depends on no permission and stays visible in each case, also for a user
        // without any rights.
        EXPECT_TRUE(window.devices.tabVisible());
    }
}

TEST_F(LoginTest, WrongNameOrPasswordLetsTheUserTryAgain) {
    writeAccounts(world, {account("boss", "secret", "Administrator"), account("op", "12345", "Operator")});
    // The tries cover letter case in password and name, a trailing space, empty fields and another
    // user's password. The last one shows that name and password must belong to the same record.
    const std::pair<const char*, const char*> tries[] = {
        {"boss", "Secret"}, {"Boss", "secret"}, {"boss", "secret "},
        {"boss", ""},       {"", ""},           {"boss", "12345"},
    };
    for (const auto& [user, password] : tries) {
        SCOPED_TRACE(std::string(user) + "/" + password);
        // Earlier messages are removed so that the count of one below applies to this try alone.
        world.dialogs().clear();
        attempt(user, password);
        ASSERT_EQ(world.dialogs().shown().size(), 1u);
        const platform::MessageBox& box = world.dialogs().last();
        EXPECT_EQ(box.text, "Wrong username or password!");
        EXPECT_EQ(box.caption, "Tovikset");
        EXPECT_EQ(box.owner, "Login");
        EXPECT_EQ(box.icon, Icon::None);
        EXPECT_EQ(login.Edit_pass.text(), "");
        EXPECT_EQ(login.focused(), "Edit_pass");
        EXPECT_TRUE(login.visible());
        EXPECT_FALSE(main.form.visible());
    }
    EXPECT_EQ(closed, 0);
    // Six failures in a row neither close the window nor block the account, and the right password
    // still works in the same window.
    attempt("boss", "secret");
    EXPECT_TRUE(loggedIn());
}

TEST_F(LoginTest, MissingOrEmptyAccountFileEndsTheProgram) {
    struct Case {
        const char* what;
        bool write;
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"missing", false, "", "Missing account file!\nContact administrator"},
        {"empty", true, "", "Account file is empty (no valid accounts)!\nContact administrator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a world of its own, so the missing file is really missing and no message
        // is left from the other case.
        sim::World w;
        if (c.write) w.writeFile(kAccountsFile, c.bytes);
        StandInMainWindow window;
        LoginDialog form{w.platform()};
        form.setMainWindow(window.rights());
        int ended = 0;
        form.onClose = [&] { ++ended; };
        form.show();
        form.Edit_username.setText("boss");
        form.Edit_pass.setText("secret");
        form.Butt_enter.userClick();

        ASSERT_EQ(w.dialogs().shown().size(), 1u);
        const platform::MessageBox& box = w.dialogs().last();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "Login fail");
        EXPECT_EQ(box.icon, Icon::Warning);
        EXPECT_EQ(box.owner, "Login");
        // Without accounts nobody could log in, so after the message the window closes itself.
        // onClose must run exactly once, and the main window must not appear.
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(form.visible());
        EXPECT_FALSE(window.form.visible());
    }
}

TEST_F(LoginTest, ReadErrorLeavesTheLoginWindowForAnotherTry) {
    // The path exists but cannot be read as a file. This has to be told apart from a missing file:
    // it gives an error with the file's name, and the window stays open.
    std::filesystem::create_directories(world.path(kAccountsFile));  // a folder where the file should be
    attempt("boss", "secret");
    ASSERT_EQ(world.dialogs().shown().size(), 1u);
    EXPECT_NE(world.dialogs().last().text.find("users.dat"), std::string::npos)
        << world.dialogs().last().text;
    EXPECT_EQ(world.dialogs().last().icon, Icon::Error);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(login.visible());
    EXPECT_EQ(login.Edit_pass.text(), "");

    // Once the obstacle is gone, the same window logs in, so the failed read left nothing behind
    // that blocks a later attempt.
    std::filesystem::remove(world.path(kAccountsFile));
    writeAccounts(world, {account("boss", "secret", "Administrator")});
    attempt("boss", "secret");
    EXPECT_TRUE(loggedIn());
}

// A name is checked against its first record only, the one the users dialog shows; copies of it
// further down the file decide nothing and are named once in the event log.
TEST_F(LoginTest, OnlyTheFirstRecordOfANameIsCheckedAndRepeatsAreNamed) {
    // The first boss record is an Operator with communication only, and later ones are
    // Administrators with more rights or another password. Any use of a later record would show in
    // the password check or in the rights.
    std::vector<Account> accounts = {account("boss", "secret", "Operator", false, true, false),
                                     account("boss", "other", "Administrator", false, false, false),
                                     account("ann", "pw", "Setup"), account("ann", "pw", "Setup")};
    for (int i = 0; i < 50; ++i) accounts.push_back(account("boss", "secret", "Administrator", true, true, true));
    writeAccounts(world, accounts);
    attempt("boss", "other");
    EXPECT_EQ(world.dialogs().last().text, "Wrong username or password!") << "the second record is not asked";
    EXPECT_FALSE(loggedIn());
    attempt("boss", "secret");
    ASSERT_TRUE(loggedIn());
    EXPECT_FALSE(main.users.enabled());
    EXPECT_FALSE(main.settings.enabled()) << "the first record's level, Operator";
    EXPECT_FALSE(main.advanced.visible());
    EXPECT_TRUE(main.localDisplay.tabVisible());
    EXPECT_FALSE(main.readings.tabVisible());
    // Each repeated name appears once, although boss has 52 records, and the names are in
    // alphabetical order, not in file order. The two attempts together leave a single line.
    EXPECT_EQ(main.log.lines, std::vector<std::string>{"The accounts file holds the names ann, boss in more than one "
                                                       "record; only the first record of a name is used"});
}

// A file that is no accounts file is named in the message and left as it is; the Login window
// stays for another try.
TEST_F(LoginTest, AFileOfAnotherKindIsRefusedByName) {
    // One byte less than a full record is enough for a refusal. The file is not empty, so the
    // message about an empty account file would be wrong here.
    const std::string cut = recordsOf({account("boss", "secret", "Administrator")}).substr(0, 183);
    world.writeFile(kAccountsFile, cut);
    attempt("boss", "secret");
    ASSERT_EQ(world.dialogs().shown().size(), 1u);
    EXPECT_EQ(world.dialogs().last().text,
              world.path(kAccountsFile) + " is not an accounts file (its 183 bytes are no whole number of 184-byte records)");
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(login.visible());
    EXPECT_EQ(world.readFile(kAccountsFile), cut);
}

TEST_F(LoginTest, DamagedRecordsMatchNothingAndHurtNoOtherAccount) {
    Record damaged = encodeRecord(account("boss", "secret", "Administrator", true, true, true));
    // The name is read as ten characters, "boss" plus six from the padding, so it no longer equals
    // "boss". The hash filled below would match no password either.
    damaged[kUserOffset] = 0xFF;  // clamped to ten characters
    std::fill(damaged.begin() + kHashOffset, damaged.begin() + kLevelOffset, 'x');  // no NUL, no hash
    std::string bytes(damaged.begin(), damaged.end());
    bytes += recordsOf({account("op", "12345", "Operator")});
    world.writeFile(kAccountsFile, bytes);

    attempt("boss", "secret");
    EXPECT_EQ(world.dialogs().last().text, "Wrong username or password!");
    // The good record comes after the damaged one, so the search must go past it and still find op
    // at its proper offset.
    attempt("op", "12345");
    EXPECT_TRUE(loggedIn());
    EXPECT_FALSE(main.users.enabled());
}

TEST_F(LoginTest, CancelEndsTheProgram) {
    // Cancel takes the closing path: onClose runs once, unlike after a successful login, where the
    // window is only hidden.
    login.Butt_cancel.userClick();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(login.visible());
    EXPECT_FALSE(main.form.visible());
}

}  // namespace
}  // namespace accounts
