/*
 * Finds the function that builds a window's designed widgets from the window's name. Each table
 * entry pairs a name and a form file with setupWith, instantiated for one generated class.
 */
#include "gui/designed_forms.h"

#include "ui_about.h"
#include "ui_enter_aes.h"
#include "ui_login.h"
#include "ui_main_window.h"
#include "ui_report_window.h"
#include "ui_settings_dialog.h"
#include "ui_users_dialog.h"

namespace gui {

namespace {

// The generated class only holds pointers to the widgets it parents to root.
template <typename Ui>
void setupWith(QWidget* root) {
    Ui ui;
    ui.setupUi(root);
}

}  // namespace

const std::vector<DesignedForm>& designedForms() {
    static const std::vector<DesignedForm> forms{
        {"Login", "login.ui", &setupWith<Ui::ui_Login>},
        {"Form11", "main_window.ui", &setupWith<Ui::ui_Form11>},
        {"Settings", "settings_dialog.ui", &setupWith<Ui::ui_Settings>},
        {"FUsers", "users_dialog.ui", &setupWith<Ui::ui_FUsers>},
        {"FAbout", "about.ui", &setupWith<Ui::ui_FAbout>},
        {"FormFullMbus", "report_window.ui", &setupWith<Ui::ui_FormFullMbus>},
        {"EnterAES", "enter_aes.ui", &setupWith<Ui::ui_EnterAES>},
    };
    return forms;
}

const DesignedForm* designedForm(std::string_view formName) {
    // Names must match exactly, case included, and an unknown one gives nullptr. A returned
    // pointer stays valid while the program runs, because the table is static and const.
    for (const auto& f : designedForms())
        if (f.form == formName) return &f;
    return nullptr;
}

}  // namespace gui
