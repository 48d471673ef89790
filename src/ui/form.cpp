/*
 * Keeps each window's visible, active and focus state and passes activation between windows.
 * Showing a form activates it and reports that to the desktop, which deactivates the form last in
 * its activation order and puts the new one there. Hiding takes the form out of that order, and if
 * it was last, the most recent form still visible becomes active.
 */
#include "ui/form.h"

#include <algorithm>
#include <iostream>

namespace ui {

Form::Form(std::string name, std::string caption) : Control(nullptr, std::move(name)) {
    setCaption(std::move(caption));
    setVisible(false);
}

Control* Form::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void Form::registerControl(Control* control) {
    controls_.push_back(control);
    // emplace keeps the first control under a name; a later duplicate is in controls_ but find()
    // does not return it.
    byName_.emplace(control->name(), control);
}

void Form::create() { guard(onCreate); }

void Form::show() {
    bool wasVisible = visible();
    setVisible(true);
    if (!wasVisible) guard(onShow);
    activate();
}

void Form::hide() {
    deactivate();
    setVisible(false);
    if (desktop_) desktop_->hidden(this);
}

void Form::close() {
    guard(onClose);
    hide();
    closed();
}

void Form::activate() {
    if (active_) return;
    // Set before the desktop and onActivate run, so an activate() call from inside them returns at
    // once.
    active_ = true;
    if (desktop_) desktop_->activated(this);
    guard(onActivate);
    notify();
}

void Form::deactivate() {
    if (!active_) return;
    active_ = false;
    notify();
}

void Form::reportError(const std::string& text) {
    if (onError)
        onError(text);
    else
        std::cerr << name() << ": " << text << '\n';
}

void Form::setFocus(const std::string& controlName) {
    if (focused_ == controlName) return;
    focused_ = controlName;
    notify();
}

void Form::focusNext() {
    if (tabOrder.empty()) return;
    auto it = std::find(tabOrder.begin(), tabOrder.end(), focused_);
    // With tabOrder {a, b, c}, a moves to b, while c or a name not in the list goes to a.
    setFocus(it == tabOrder.end() || std::next(it) == tabOrder.end() ? tabOrder.front() : *std::next(it));
}

void Desktop::add(Form& form) {
    forms_.push_back(&form);
    form.setDesktop(this);
}

void Desktop::activated(Form* form) {
    // Erased first so that the form is listed once and the last entry, deactivated next, is a
    // different form.
    std::erase(order_, form);
    if (!order_.empty()) order_.back()->deactivate();
    order_.push_back(form);
}

void Desktop::hidden(Form* form) {
    bool wasActive = !order_.empty() && order_.back() == form;
    std::erase(order_, form);
    if (!wasActive) return;
    while (!order_.empty()) {
        Form* next = order_.back();
        if (next->visible()) {
            order_.pop_back();
            next->activate();
            return;
        }
        order_.pop_back();
    }
}

}  // namespace ui
