#pragma once
// Main menu, popup menu and their items.
#include <string>

#include "ui/control.h"

namespace ui {

class MenuItem : public Control {
public:
    MenuItem(Control* parent, std::string name, std::string caption, std::string shortcut = {});
    std::string_view kind() const override { return "MenuItem"; }
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    const std::string& shortcut() const { return shortcut_; }
    Handler onClick;
    void userClick();
    void click() { guard(onClick); }

private:
    bool checked_ = false;
    std::string shortcut_;
};

class MainMenu : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "MainMenu"; }
};

class PopupMenu : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "PopupMenu"; }
    // Asks the view to open the menu at a position of the window (x, y in pixels).
    void popup(int x, int y) { popupRequested(x, y); }
    Signal<int, int> popupRequested;
};

}  // namespace ui
