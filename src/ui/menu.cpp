/*
 * Keeps a menu item's check mark and runs its click handler; userClick() requires a usable item,
 * while click() does not.
 */
#include "ui/menu.h"

namespace ui {

MenuItem::MenuItem(Control* parent, std::string name, std::string caption, std::string shortcut)
    : Control(parent, std::move(name)), shortcut_(std::move(shortcut)) {
    setCaption(std::move(caption));
}

void MenuItem::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    notify();
}

void MenuItem::userClick() {
    if (usable()) click();
}

}  // namespace ui
