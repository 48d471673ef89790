#pragma once
// The Qt Designer forms of the windows (forms/*.ui), looked up by the window's name.
#include <QString>
#include <string_view>
#include <vector>

class QWidget;

namespace gui {

struct DesignedForm {
    std::string_view form;  // the window's name ("Form11")
    std::string_view file;  // its form file under src/gui/forms
    void (*setup)(QWidget* root);
};

const std::vector<DesignedForm>& designedForms();
const DesignedForm* designedForm(std::string_view formName);

// Widgets of a form file that only lay the others out carry this prefix; every other named
// widget stands for the control model of the same name.
inline bool isLayoutHelper(const QString& objectName) {
    return objectName.isEmpty() || objectName.startsWith(QStringLiteral("ui_")) ||
           objectName.startsWith(QStringLiteral("qt_"));
}

}  // namespace gui
