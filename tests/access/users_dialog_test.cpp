// The users dialog as an administrator uses it: the list, Add/Change, Delete, the two languages.
#include "access/users_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "access/login.h"
#include "sim/world/world.h"
#include "test_accounts.h"

namespace accounts {
namespace {

using namespace accounts::testing;
using platform::Icon;
using Row = std::vector<std::string>;

// Each test gets its own world and a dialog that is created but not yet shown. The dialog reads
// the accounts when it is shown, so a test writes the file first and then calls open(); a file
// changed behind an open dialog needs reopen().
class UsersDialogTest : public ::testing::Test {
protected:
    UsersDialogTest() { dialog.create(); }

    // Earlier message boxes are cleared first, so whatever shown() holds afterwards comes from
    // this showing or from later steps.
    void open() {
        world.dialogs().clear();
        dialog.show();
    }
    // Leaves through the dialog's own exit button, so the fields are reset as they are for a user
    // before the list is loaded again.
    void reopen() {
        dialog.Butt_end.userClick();
        open();
    }
    // The permission boxes are left alone. A test sets them by selecting a row or clicking, which
    // is how it can tell where a stored permission came from.
    void fill(const std::string& user, const std::string& pass1, const std::string& pass2,
              const std::string& level) {
        dialog.Edit_user.setText(user);
        dialog.Edit_pass1.setText(pass1);
        dialog.Edit_pass2.setText(pass2);
        dialog.Combo_access.setText(level);
    }
    // Row 0 is the heading row and an empty row closes the list, so a file of two accounts gives
    // four rows.
    std::vector<Row> grid() const {
        std::vector<Row> rows;
        for (int r = 0; r < dialog.Grid_users.rowCount(); ++r) rows.push_back(dialog.Grid_users.rowTexts(r));
        return rows;
    }
    std::string fileBytes() const { return world.readFile(kAccountsFile); }

    const Row english{"User", "Access", "Date reg.", "m-bus", "Comm", "Display"};
    const Row italian{"Utenti", "Accesso", "Data res.", "m-bus", "Comm", "Display"};
    const Row empty{"", "", "", "", "", ""};

    // The world comes first because the dialog is built on its platform; members are destroyed in
    // reverse order, so the dialog also goes before the world does.
    sim::World world;
    // The dialog asks for the language through a callback that reads this flag. It is declared
    // before the dialog so that it has its value when the dialog is built.
    bool englishTicked = true;
    UsersDialog dialog{world.platform(), [this] { return englishTicked; }};
};

TEST_F(UsersDialogTest, ActivationListsEveryRecordAndOneEmptyRow) {
    EXPECT_EQ(dialog.name(), "FUsers");
    // This is the caption after create(); showing the dialog replaces it, as checked further down.
    EXPECT_EQ(dialog.caption(), "Tovik -> Users and accounts");
    // The two accounts have opposite permissions, so a swapped column or a flag taken from the
    // wrong record shows up in the grid.
    writeAccounts(world, {account("boss", "pw", "Administrator", true, false, true, "20.12.2026"),
                          account("op", "pw", "Operator", false, true, false, "21.12.2026")});
    open();
    EXPECT_TRUE(world.dialogs().shown().empty());
    EXPECT_EQ(grid(), (std::vector<Row>{english,
                                        {"boss", "Administrator", "20.12.2026", "Yes", "No", "Yes"},
                                        {"op", "Operator", "21.12.2026", "No", "Yes", "No"},
                                        empty}));
    EXPECT_EQ(dialog.caption(), "Users and accounts");
    EXPECT_EQ(dialog.Grid_users.colWidths, (std::vector<int>{64, 88, 97, 106, 64, 64}));
    EXPECT_FALSE(dialog.Check_comm.visible());
    EXPECT_FALSE(dialog.Check_display.visible());
    EXPECT_FALSE(dialog.Check_require.visible());
    EXPECT_EQ(dialog.Combo_access.items, (std::vector<std::string>{"Administrator", "Setup", "Operator"}));
    EXPECT_EQ(dialog.Edit_pass1.passwordChar, '*');
    EXPECT_EQ(dialog.Edit_pass2.maxLength, 10);
    EXPECT_EQ(dialog.Edit_user.maxLength, 10);

    // A damaged file shows what it holds: clamped texts and whole records only.
    Record odd = encodeRecord(account("abcdefghij", "pw", "Setup"));
    // The name starts with its length byte. 0xEE claims 238 characters where the field holds 10,
    // so reading must cut the length down, and all ten letters still appear.
    odd[kUserOffset] = 0xEE;
    world.writeFile(kAccountsFile, std::string(odd.begin(), odd.end()));
    reopen();
    EXPECT_EQ(grid(),
              (std::vector<Row>{english, {"abcdefghij", "Setup", "01.03.2025", "No", "No", "No"}, empty}));
    // A file that is no accounts file is named and left as it is.
    world.writeFile(kAccountsFile, std::string(odd.begin(), odd.end()) + "partial");
    // One record of 184 bytes and the 7 bytes of "partial" make 191. The file is refused as a
    // whole instead of being read up to its last full record.
    reopen();
    ASSERT_FALSE(world.dialogs().shown().empty());
    EXPECT_EQ(world.dialogs().last().text, world.path(kAccountsFile) +
                                               " is not an accounts file (its 191 bytes are no whole number of "
                                               "184-byte records)");
    EXPECT_EQ(world.readFile(kAccountsFile), std::string(odd.begin(), odd.end()) + "partial");
}

TEST_F(UsersDialogTest, SelectingARowCopiesItIntoTheFieldsButNoPassword) {
    writeAccounts(world, {account("boss", "pw", "Administrator", true, false, false),
                          account("op", "pw", "Operator", false, true, true)});
    open();
    dialog.Edit_pass1.setText("typed");
    // selectCell takes the column first, then the row. With the headings in row 0, row 2 is the
    // second account.
    dialog.Grid_users.selectCell(0, 2);
    EXPECT_EQ(dialog.Edit_user.text(), "op");
    EXPECT_EQ(dialog.Combo_access.text(), "Operator");
    EXPECT_FALSE(dialog.Check_dev.checked());
    EXPECT_TRUE(dialog.Check_comm.checked());
    EXPECT_TRUE(dialog.Check_display.checked());
    // A record holds a hash and no password, so selecting a row has nothing to put here and must
    // not wipe what was typed.
    EXPECT_EQ(dialog.Edit_pass1.text(), "typed");
    // A different column this time: the row alone decides which account is copied.
    dialog.Grid_users.selectCell(2, 1);
    EXPECT_EQ(dialog.Edit_user.text(), "boss");
    EXPECT_TRUE(dialog.Check_dev.checked());
    EXPECT_FALSE(dialog.Check_comm.checked());
    dialog.Grid_users.selectCell(0, 3);  // the empty row
    EXPECT_EQ(dialog.Edit_user.text(), "");
    EXPECT_FALSE(dialog.Check_dev.checked());
}

TEST_F(UsersDialogTest, AddChecksComeInOrderAndWriteNothing) {
    writeAccounts(world, {account("boss", "pw", "Administrator")});
    open();
    // Raw bytes are compared because the grid does not show a changed password hash.
    const std::string before = fileBytes();
    struct Case {
        const char *user, *pass1, *pass2, *level, *message;
    };
    // Inputs with several mistakes fix the order of the checks. The first lacks everything and is
    // told about the name; the fourth has unequal passwords and no level, and the level is
    // reported. "secreT" and "secre" show that the comparison heeds case and length. The last
    // names an existing account, which must stay unchanged too.
    const Case cases[] = {
        {"", "", "", "", "Enter username"},
        {"ann", "", "secret", "Setup", "Enter password (both fields)"},
        {"ann", "secret", "", "Setup", "Enter password (both fields)"},
        {"ann", "secret", "other", "", "Select access level for this user"},
        {"ann", "secret", "secreT", "Setup", "Passwords does not match!"},
        {"ann", "secret", "secre", "Setup", "Passwords does not match!"},
        {"boss", "secret1", "secret2", "Administrator", "Passwords does not match!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared for each case, so the count of one below means one box per click.
        world.dialogs().clear();
        fill(c.user, c.pass1, c.pass2, c.level);
        dialog.Butt_add.userClick();
        ASSERT_EQ(world.dialogs().shown().size(), 1u);
        const platform::MessageBox& box = world.dialogs().last();
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Tovikset");
        EXPECT_EQ(box.icon, Icon::None);
        EXPECT_EQ(box.buttons, platform::Buttons::Ok);
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(dialog.Edit_user.text(), c.user) << "fields stay for correction";
    }
}

TEST_F(UsersDialogTest, ChangingAnAccountKeepsItsNameAndDateAndAddsNoRow) {
    // The two dates differ, so the test can tell that the changed record keeps its own 02.03.2025
    // and takes neither today's date nor that of its neighbour.
    writeAccounts(world, {account("boss", "pw", "Administrator", true, false, false, "01.03.2025"),
                          account("op", "old", "Operator", false, false, false, "02.03.2025")});
    open();
    dialog.Grid_users.selectCell(0, 2);
    // Selecting the row loaded its boxes, all off. This click turns the device permission on, and
    // the stored Yes must come from here, since fill() does not touch the boxes.
    dialog.Check_dev.userClick();
    fill("op", "new", "new", "Setup");
    dialog.Butt_add.userClick();

    EXPECT_TRUE(world.dialogs().shown().empty());
    EXPECT_EQ(grid(), (std::vector<Row>{english,
                                        {"boss", "Administrator", "01.03.2025", "Yes", "No", "No"},
                                        {"op", "Setup", "02.03.2025", "Yes", "No", "No"},
                                        empty}));
    const auto stored = readAccounts(world);
    ASSERT_EQ(stored.size(), 2u);
    // The new password must work and the old one must stop working; either check alone would miss
    // a record that was not properly replaced.
    EXPECT_TRUE(verifyPassword(stored[1].passwordHash, "new"));
    EXPECT_FALSE(verifyPassword(stored[1].passwordHash, "old"));
    EXPECT_EQ(stored[0].passwordHash, hashOf("pw")) << "the other record is untouched";
    for (const ui::Edit* e : {&dialog.Edit_user, &dialog.Edit_pass1, &dialog.Edit_pass2})
        EXPECT_EQ(e->text(), "") << e->name();
    EXPECT_EQ(dialog.Combo_access.text(), "");
    EXPECT_TRUE(dialog.Check_dev.checked()) << "the permission boxes keep their state";
}

TEST_F(UsersDialogTest, NewAccountIsDatedTodayAndTakesTheHiddenBoxesOfTheSelectedRow) {
    writeAccounts(world, {account("boss", "pw", "Administrator", false, true, true)});
    open();
    // This row has communication and display allowed. Selecting it ticks those two boxes although
    // they are not visible, and adding a different name afterwards stores them with the new
    // account.
    dialog.Grid_users.selectCell(1, 1);
    // The level is free text of 19 characters, but the record keeps 15, so "Head of maintenance"
    // comes back as "Head of mainten".
    fill("ann", "pw2", "pw2", "Head of maintenance");
    dialog.Butt_add.userClick();

    // The new record is appended after the existing one. Its date is the simulated world's today,
    // so the expected text does not depend on the day the test runs.
    EXPECT_EQ(grid().at(2), (Row{"ann", "Head of mainten", "20.12.2026", "No", "Yes", "Yes"}));
    EXPECT_EQ(grid().size(), 4u);
    EXPECT_EQ(readAccounts(world).at(1).accessLevel, "Head of mainten");

    // The free-text level logs in with Settings as it was, but may not manage accounts.
    StandInMainWindow window;
    LoginDialog login{world.platform()};
    // The login needs the window's controls before the button is pressed, because a successful
    // login shows the form and applies the account's rights to them.
    login.setMainWindow(window.rights());
    login.Edit_username.setText("ann");
    login.Edit_pass.setText("pw2");
    login.Butt_enter.userClick();
    ASSERT_TRUE(window.form.visible());
    EXPECT_FALSE(window.users.enabled());
    EXPECT_TRUE(window.settings.enabled());
    // This tab starts hidden, so seeing it proves that the display permission picked up from the
    // selected row reached the file and was applied at login.
    EXPECT_TRUE(window.localDisplay.tabVisible());
}

TEST_F(UsersDialogTest, DeletingTheOnlyAdministratorEmptiesTheFileAndTheNextLoginFails) {
    writeAccounts(world, {account("boss", "pw", "Administrator")});
    open();
    // Deleting goes by the name in the field; no row has to be selected.
    dialog.Edit_user.setText("boss");
    dialog.Butt_delete.userClick();
    EXPECT_TRUE(world.dialogs().shown().empty());
    // file_size throws when there is no file, so this also proves that the file stays, at length
    // 0, and is not removed.
    EXPECT_EQ(std::filesystem::file_size(world.path(kAccountsFile)), 0u);
    EXPECT_EQ(grid(), (std::vector<Row>{english, empty}));

    StandInMainWindow window;
    LoginDialog login{world.platform()};
    login.setMainWindow(window.rights());
    int ended = 0;
    // Counts how often the login closes. With an empty accounts file it ends after the first
    // attempt, and exactly once, instead of waiting for another try.
    login.onClose = [&] { ++ended; };
    login.show();
    login.Edit_username.setText("boss");
    login.Edit_pass.setText("pw");
    login.Butt_enter.userClick();
    EXPECT_EQ(world.dialogs().last().text,
              "Account file is empty (no valid accounts)!\nContact administrator");
    EXPECT_EQ(ended, 1);
}

TEST_F(UsersDialogTest, DeleteMovesLaterRecordsUpOnlyWhenAnAdministratorExists) {
    // A Setup account does not count as an administrator, so this file has none and the delete is
    // dropped without a message.
    writeAccounts(
        world, {account("a", "pw", "Operator"), account("b", "pw", "Setup"), account("c", "pw", "Operator")});
    open();
    const std::string before = fileBytes();
    dialog.Edit_user.setText("a");
    dialog.Butt_delete.userClick();
    EXPECT_EQ(fileBytes(), before) << "no Administrator: nothing is deleted";
    EXPECT_TRUE(world.dialogs().shown().empty());

    writeAccounts(world, {account("a", "pw", "Operator"), account("b", "pw", "Administrator"),
                          account("c", "pw", "Operator"), account("d", "pw", "Setup")});
    reopen();
    // A name that is not in the file leaves all four records in place.
    dialog.Edit_user.setText("nobody");
    dialog.Butt_delete.userClick();
    EXPECT_EQ(readAccounts(world).size(), 4u);
    dialog.Edit_user.setText("a");
    dialog.Butt_delete.userClick();
    // The whole file is compared, which works because hashOf() gives equal passwords the same
    // hash. The three remaining records must move up in their old order, and the file must shrink
    // from 736 to 552 bytes.
    EXPECT_EQ(fileBytes(), recordsOf({account("b", "pw", "Administrator"), account("c", "pw", "Operator"),
                                      account("d", "pw", "Setup")}));
    EXPECT_EQ(grid().size(), 5u);
    EXPECT_EQ(grid()[1][0], "b");
}

TEST_F(UsersDialogTest, ItalianTextsAndEnglishHeadingsAfterADelete) {
    writeAccounts(world, {account("boss", "pw", "Administrator"), account("op", "pw", "Operator")});
    // Set before open(), because the texts are chosen when the dialog is shown.
    englishTicked = false;
    open();
    EXPECT_EQ(dialog.caption(), "Utenti e account");
    EXPECT_EQ(grid()[0], italian);
    EXPECT_EQ(dialog.Label1.caption(), "Nome utente:");
    EXPECT_EQ(dialog.Label3.caption(), "Re-inserisci password:");
    EXPECT_EQ(dialog.Label4.caption(), "Livello di accesso:");
    EXPECT_EQ(dialog.Check_dev.caption(), "Consenti config. dispositivi");
    EXPECT_EQ(dialog.Check_comm.caption(), "Consenti config. comunicazione");
    // Some texts stay partly or wholly English in the Italian dialog. They are expected exactly
    // so, and translating one means changing this test as well.
    EXPECT_EQ(dialog.Check_require.caption(), "Require login");
    EXPECT_EQ(dialog.Butt_add.caption(), "Aggiungi/Change");
    EXPECT_EQ(dialog.Butt_delete.caption(), "Cancella");
    EXPECT_EQ(dialog.Butt_end.caption(), "Esci");

    dialog.Edit_user.setText("op");
    dialog.Butt_delete.userClick();
    // Deleting fills the grid again and writes English headings whatever the language is. The
    // other texts are not touched, and showing the dialog again brings the Italian headings back.
    EXPECT_EQ(grid(),
              (std::vector<Row>{english, {"boss", "Administrator", "01.03.2025", "No", "No", "No"}, empty}));
    EXPECT_EQ(dialog.Butt_delete.caption(), "Cancella") << "only the headings turn English";

    reopen();
    EXPECT_EQ(grid()[0], italian);
    englishTicked = true;
    reopen();
    EXPECT_EQ(grid()[0], english);
    EXPECT_EQ(dialog.caption(), "Users and accounts");
    EXPECT_EQ(dialog.Label1.caption(), "User:");
    EXPECT_EQ(dialog.Butt_add.caption(), "Add/Change");
}

TEST_F(UsersDialogTest, MissingAccountFileMessages) {
    // No accounts were written, so the file is missing from the start. Opening, adding and
    // deleting each report that in their own way, with different texts, captions or icons, and the
    // boxes are cleared between the steps to keep them apart.
    open();
    ASSERT_EQ(world.dialogs().shown().size(), 1u);
    EXPECT_EQ(world.dialogs().last().text, "Missing account file");
    EXPECT_EQ(world.dialogs().last().caption, "Tovikset");

    world.dialogs().clear();
    fill("ann", "pw", "pw", "Setup");
    dialog.Butt_add.userClick();
    ASSERT_EQ(world.dialogs().shown().size(), 1u);
    EXPECT_EQ(world.dialogs().last().text, "Missing account file!\nContact administrator");
    EXPECT_EQ(world.dialogs().last().caption, "Account error");
    EXPECT_EQ(world.dialogs().last().icon, Icon::Error);

    world.dialogs().clear();
    dialog.Butt_delete.userClick();
    ASSERT_EQ(world.dialogs().shown().size(), 1u);
    EXPECT_EQ(world.dialogs().last().text, "Missing account file!");
    EXPECT_EQ(world.dialogs().last().icon, Icon::None);
    EXPECT_FALSE(world.fileExists(kAccountsFile)) << "the program never creates the file";
}

TEST_F(UsersDialogTest, ExitResetsTheFields) {
    // All three permissions are on, so each box has something to lose when the dialog is left.
    writeAccounts(world, {account("boss", "pw", "Administrator", true, true, true)});
    open();
    dialog.Grid_users.selectCell(1, 1);
    // These two checks stop the test if the row was not copied; otherwise fields that were never
    // filled would pass as reset.
    ASSERT_EQ(dialog.Edit_user.text(), "boss");
    ASSERT_TRUE(dialog.Check_comm.checked());
    dialog.Edit_pass1.setText("x");
    dialog.Edit_pass2.setText("y");
    dialog.Butt_end.userClick();
    EXPECT_FALSE(dialog.visible());
    for (const ui::Edit* e : {&dialog.Edit_user, &dialog.Edit_pass1, &dialog.Edit_pass2})
        EXPECT_EQ(e->text(), "") << e->name();
    EXPECT_EQ(dialog.Combo_access.text(), "");
    EXPECT_FALSE(dialog.Check_dev.checked());
    EXPECT_FALSE(dialog.Check_comm.checked());
    EXPECT_FALSE(dialog.Check_display.checked());
}

// The grid fills with its current cell on the first account, so a click there changes no cell;
// it must select the row all the same, right after opening and after every reopening.
TEST_F(UsersDialogTest, AClickOnTheFirstAccountRightAfterOpeningSelectsIt) {
    writeAccounts(world, {account("boss", "pw", "Administrator", true, false, false),
                          account("op", "pw", "Operator", false, true, true)});
    const ui::GridMouse firstName{.col = 0, .row = 1};
    // Leaving with the exit button empties the fields, so in the second round "boss" can only come
    // from the new click.
    for (int round = 0; round < 2; ++round) {
        open();
        // Confirms the starting point: the current cell is already the one about to be clicked, so
        // the click moves nothing.
        ASSERT_EQ(dialog.Grid_users.row(), 1);
        ASSERT_EQ(dialog.Grid_users.col(), 0);
        dialog.Grid_users.userMouseDown(firstName);
        EXPECT_EQ(dialog.Edit_user.text(), "boss") << "round " << round;
        EXPECT_EQ(dialog.Combo_access.text(), "Administrator");
        EXPECT_TRUE(dialog.Check_dev.checked());
        dialog.Butt_end.userClick();
    }
    open();
    // The fields are empty after the last exit, so any text here would have come from the heading
    // row.
    dialog.Grid_users.userMouseDown({.col = 0, .row = 0});  // the headings select nothing
    EXPECT_EQ(dialog.Edit_user.text(), "");
}

TEST_F(UsersDialogTest, ControlCharactersInNameOrLevelAreRefused) {
    writeAccounts(world, {account("boss", "pw", "Administrator")});
    const std::string before = fileBytes();
    // The cases are a tab, an escape, a line feed, and the bytes C2 9B, which are UTF-8 for the
    // control character U+009B. A check for bytes below 0x20 alone would let that last one
    // through.
    for (const auto& [user, level] : std::vector<std::pair<std::string, std::string>>{
             {"ev\til", "Operator"}, {"evil", "Admin\x1b[2J"}, {"a\nb", "Setup"}, {"ev\xC2\x9Bil", "Setup"}}) {
        // Opening clears the boxes of the previous case, so the single box found below belongs to
        // this one.
        open();
        fill(user, "pw", "pw", level);
        dialog.Butt_add.userClick();
        ASSERT_EQ(world.dialogs().shown().size(), 1u);
        EXPECT_EQ(world.dialogs().shown()[0].text, "User name and access level cannot hold control characters");
        EXPECT_EQ(fileBytes(), before);
    }
}

}  // namespace
}  // namespace accounts
