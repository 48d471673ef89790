#pragma once
// A window: the root of its controls, with the create/activate/show/close events.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

class Desktop;

class Form : public Control {
public:
    explicit Form(std::string name, std::string caption = {});
    std::string_view kind() const override { return "Form"; }

    // Every control of the window, in creation order.
    const std::vector<Control*>& controls() const { return controls_; }
    Control* find(std::string_view name) const;

    // Program actions. show() makes the window visible and active; close() runs onClose and hides it.
    void show();
    void hide();
    void close();
    // The window became the active window (the view calls this on focus; show() does it too).
    void activate();
    bool active() const { return active_; }
    void deactivate();

    bool stayOnTop = false;
    bool modal = false;
    // Opens centred over the main window (the first window with a main menu) instead of where
    // the window system puts it.
    bool centredOverMain = false;
    // The caption bar offers minimise and maximise, as a main window's does.
    bool minimiseMaximise = false;

    Handler onCreate;
    Handler onActivate;
    Handler onShow;
    Handler onClose;
    // Raised after the window was closed (after onClose).
    Signal<> closed;
    // Runs onCreate once; the application calls it right after building the window.
    void create();

    // Where a handler's exception goes (the main window logs it as one event-log line).
    std::function<void(const std::string&)> onError;
    void reportError(const std::string& text);

    // The view asks to bring the window to the front.
    Signal<> raiseRequested;
    void bringToFront() { raiseRequested(); }

    // Which control has the keyboard focus, by name; the view follows it.
    const std::string& focused() const { return focused_; }
    void setFocus(const std::string& controlName);
    // Tab order: controls the Tab key visits, in order.
    std::vector<std::string> tabOrder;
    void focusNext();

    void registerControl(Control* control);
    void setDesktop(Desktop* desktop) { desktop_ = desktop; }

private:
    Desktop* desktop_ = nullptr;
    std::vector<Control*> controls_;
    std::map<std::string, Control*, std::less<>> byName_;
    bool active_ = false;
    std::string focused_;
};

// The windows of the application: exactly one visible window is active; hiding the active
// window activates the one that was active before it, as a desktop does.
class Desktop {
public:
    void add(Form& form);
    Form* activeForm() const { return order_.empty() ? nullptr : order_.back(); }
    const std::vector<Form*>& forms() const { return forms_; }

private:
    friend class Form;
    void activated(Form* form);
    void hidden(Form* form);
    std::vector<Form*> forms_;
    std::vector<Form*> order_;  // activation order, most recent last
};

}  // namespace ui
