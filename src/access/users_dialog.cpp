/*
 * Shows the accounts file in a grid and edits it through the fields beside it. Selecting a row
 * copies it into the fields, and the fields, not the selected row, are what the add and delete
 * buttons work on. The file is read again on each activation and after each successful change, so
 * the grid shows what was stored. Passwords are never put in the grid or loaded into the fields.
 * While the grid is being filled, filling_ keeps its selection events away from the fields.
 */
#include "access/users_dialog.h"

#include <vector>

#include "access/secret_text.h"
#include "access/users_texts.h"

namespace accounts {

namespace {

constexpr const char* kApplicationTitle = "Tovikset";
constexpr const char* kYes = "Yes";
constexpr const char* kNo = "No";

}  // namespace

UsersDialog::UsersDialog(platform::Platform& platform, std::function<bool()> language)
    : ui::Form("FUsers", "Tovik -> Users and accounts"),
      englishTicked(std::move(language)),
      platform_(platform) {
    stayOnTop = true;
    Grid_users.colWidths = {64, 88, 97, 106, 64, 64};
    Edit_user.maxLength = 10;
    for (ui::Edit* pass : {&Edit_pass1, &Edit_pass2}) {
        pass->maxLength = 10;
        pass->passwordChar = '*';
    }
    Combo_access.setItems({std::string(kAdministrator), std::string(kSetup), std::string(kOperator)});
    // Check_comm and Check_display stay in use though hidden: selecting a row loads the account's
    // permissions into them, and Butt_addClick passes them on with the change.
    for (ui::CheckBox* hidden : {&Check_comm, &Check_display, &Check_require}) hidden->setVisible(false);
    applyTexts(true);
    // applyTexts has just set another form caption, so this line must follow it.
    setCaption("Tovik -> Users and accounts");  // until the first activation applies the language

    onCreate = [this] { FormCreate(); };
    onActivate = [this] { FormActivate(); };
    onClose = [this] { FormClose(); };
    Grid_users.onSelectCell = [this](int col, int row, bool& canSelect) {
        Grid_usersSelectCell(col, row, canSelect);
    };
    // The grid raises its select-cell event only when the current cell changes, and filling it
    // leaves the current cell on the first account; a click there selects the row all the same.
    // After a change of cell this copies the same row twice, which changes nothing.
    Grid_users.onMouseDown = [this](const ui::GridMouse& mouse) {
        // Lets through only a left click on the current data row. With one heading row, a click on
        // row 1 while row 1 is current passes, and a click on row 0 does not.
        if (mouse.button != ui::MouseButton::Left || mouse.row < Grid_users.fixedRows() ||
            mouse.row >= Grid_users.rowCount() || mouse.col < 0 || mouse.row != Grid_users.row())
            return;
        // Only there to satisfy the bool& parameter; the handler does not use it.
        bool canSelect = true;
        Grid_usersSelectCell(mouse.col, mouse.row, canSelect);
    };
    Butt_add.onClick = [this] { Butt_addClick(); };
    Butt_delete.onClick = [this] { Butt_deleteClick(); };
    Butt_end.onClick = [this] { Butt_endClick(); };
}

AccountsFile UsersDialog::file() const {
    return AccountsFile(accountsFilePath(platform_.environment().programFolder()));
}

void UsersDialog::showMessage(const std::string& text) {
    platform_.dialogs().messageBox(
        {name(), text, kApplicationTitle, platform::Icon::None, platform::Buttons::Ok});
}

void UsersDialog::showIoError(const AccountsFileError& error) {
    platform_.dialogs().messageBox(
        {name(), error.what(), kApplicationTitle, platform::Icon::Error, platform::Buttons::Ok});
}

void UsersDialog::setHeadings(bool english) {
    for (std::size_t c = 0; c < kUsersHeadings.size(); ++c)
        Grid_users.setCell(static_cast<int>(c), 0,
                           std::string(english ? kUsersHeadings[c].english : kUsersHeadings[c].italian));
}

void UsersDialog::applyTexts(bool english) {
    for (const UsersText& t : kUsersTexts) {
        // An entry with no control name stands for the form itself. A name that finds no control
        // is skipped.
        ui::Control* target = t.control.empty() ? static_cast<ui::Control*>(this) : find(t.control);
        if (target) target->setCaption(std::string(english ? t.english : t.italian));
    }
    setHeadings(english);
}

// The check boxes are not touched here, so they keep their ticks after an account is added;
// FormClose unticks them itself.
void UsersDialog::clearFields() {
    Edit_user.setText({});
    wipe(Edit_pass1);
    wipe(Edit_pass2);
    Combo_access.setText({});
}

// The file is checked and read before the grid is touched, so on an error the old rows stay on
// screen.
void UsersDialog::fillGrid() {
    const AccountsFile accounts = file();
    if (!accounts.openableForUpdate()) {
        showMessage("Missing account file");
        return;
    }
    std::vector<Account> list;
    try {
        list = accounts.read();
    } catch (const AccountsFileError& e) {
        showIoError(e);
        return;
    }
    // Row changes made here are not the user's selection: the fields stay as they are.
    filling_ = true;
    // Shrinks the grid to the heading and one empty row, dropping the rows of a longer earlier
    // list.
    Grid_users.setRowCount(2);
    Grid_users.clearRow(1);
    int row = 1;
    for (const Account& a : list) {
        // The order must match kUsersHeadings, and Grid_usersSelectCell reads the same columns
        // back by number.
        const std::string cells[] = {a.user,
                                     a.accessLevel,
                                     a.registered,
                                     a.device ? kYes : kNo,
                                     a.communication ? kYes : kNo,
                                     a.display ? kYes : kNo};
        for (int c = 0; c < 6; ++c) Grid_users.setCell(c, row, cells[c]);
        // Keeps one spare row below the last account: two accounts end with row at 2 and a row
        // count of 4, which is the heading, two accounts and the spare.
        Grid_users.setRowCount(row + 2);
        ++row;
    }
    filling_ = false;
}

void UsersDialog::FormCreate() {
    setHeadings(true);
}

void UsersDialog::FormActivate() {
    fillGrid();
    // The language is asked for on each activation, so a change in the main menu shows the next
    // time the dialog is activated.
    applyTexts(!englishTicked || englishTicked());
}

void UsersDialog::FormClose() {
    clearFields();
    Check_dev.setChecked(false);
    Check_comm.setChecked(false);
    Check_display.setChecked(false);
}

// The password fields are left alone, so changing a selected account still means typing its
// password twice. Any cell text other than kYes unticks its box.
void UsersDialog::Grid_usersSelectCell(int, int row, bool&) {
    if (filling_) return;
    Edit_user.setText(Grid_users.cell(0, row));
    Combo_access.setText(Grid_users.cell(1, row));
    Check_dev.setChecked(Grid_users.cell(3, row) == kYes);
    Check_comm.setChecked(Grid_users.cell(4, row) == kYes);
    Check_display.setChecked(Grid_users.cell(5, row) == kYes);
}

// The checks stop at the first one that fails and leave the fields as they are, so the user can
// correct the entry.
void UsersDialog::Butt_addClick() {
    if (Edit_user.text().empty()) return showMessage("Enter username");
    if (Edit_pass1.text().empty() || Edit_pass2.text().empty())
        return showMessage("Enter password (both fields)");
    if (Combo_access.text().empty()) return showMessage("Select access level for this user");
    if (Edit_pass1.text() != Edit_pass2.text()) return showMessage("Passwords does not match!");
    // A tab or an escape sequence in a name would forge columns or clear the terminal of a listing.
    if (hasControlCharacters(Edit_user.text()) || hasControlCharacters(Combo_access.text()))
        return showMessage("User name and access level cannot hold control characters");

    const AccountsFile accounts = file();
    if (!accounts.openableForUpdate()) {
        platform_.dialogs().messageBox({name(), "Missing account file!\nContact administrator",
                                        "Account error", platform::Icon::Error, platform::Buttons::Ok});
        return;
    }
    const std::string today = platform_.locale().shortDate(platform_.clock().now());
    // change holds its own copy of the password, which is why it is wiped on both the failing and
    // the successful path. After a failure the fields keep their text for another try.
    AccountChange change{Edit_user.text(),     Edit_pass1.text(),    Combo_access.text(),
                         Check_dev.checked(), Check_comm.checked(), Check_display.checked()};
    try {
        addOrChange(accounts, change, today);
    } catch (const AccountsFileError& e) {
        wipe(change.password);
        showIoError(e);
        return;
    }
    wipe(change.password);
    clearFields();
    fillGrid();
}

void UsersDialog::Butt_deleteClick() {
    const AccountsFile accounts = file();
    if (!accounts.openableForUpdate()) return showMessage("Missing account file!");
    try {
        // On false nothing was deleted as far as this dialog is concerned: the grid and the fields
        // stay as they are and no message is shown here.
        if (!deleteAccount(accounts, Edit_user.text())) return;
    } catch (const AccountsFileError& e) {
        showIoError(e);
        return;
    }
    for (int r = 0; r < Grid_users.rowCount(); ++r) Grid_users.clearRow(r);
    setHeadings(true);
    fillGrid();
}

void UsersDialog::Butt_endClick() {
    close();
}

}  // namespace accounts
