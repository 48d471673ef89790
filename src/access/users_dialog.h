#pragma once
// The users dialog: lists the accounts and lets an administrator add, change and delete them.
#include <functional>

#include "access/accounts_file.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace accounts {

// The users dialog, TFUsers.
class UsersDialog : public ui::Form {
public:
    // englishTicked tells which language the main menu has ticked (English when it is empty).
    UsersDialog(platform::Platform& platform, std::function<bool()> englishTicked);

    ui::StringGrid Grid_users{this, "Grid_users", 6, 2};
    ui::Label Label1{this, "Label1"};
    ui::Label Label2{this, "Label2"};
    ui::Label Label3{this, "Label3"};
    ui::Label Label4{this, "Label4"};
    ui::Edit Edit_user{this, "Edit_user"};
    ui::Edit Edit_pass1{this, "Edit_pass1"};
    ui::Edit Edit_pass2{this, "Edit_pass2"};
    ui::ComboBox Combo_access{this, "Combo_access"};
    ui::CheckBox Check_dev{this, "Check_dev"};
    ui::CheckBox Check_comm{this, "Check_comm"};
    ui::CheckBox Check_display{this, "Check_display"};
    ui::CheckBox Check_require{this, "Check_require"};
    ui::Button Butt_delete{this, "Butt_delete"};
    ui::Button Butt_add{this, "Butt_add"};
    ui::Button Butt_end{this, "Butt_end"};

    std::function<bool()> englishTicked;

    void FormCreate();
    void FormActivate();
    void FormClose();
    void Grid_usersSelectCell(int col, int row, bool& canSelect);
    void Butt_addClick();
    void Butt_deleteClick();
    void Butt_endClick();

private:
    AccountsFile file() const;
    void fillGrid();
    void setHeadings(bool english);
    void applyTexts(bool english);
    void clearFields();
    void showMessage(const std::string& text);
    void showIoError(const AccountsFileError& error);

    platform::Platform& platform_;
    bool filling_ = false;
};

}  // namespace accounts
