/*
 * Links each control to its parent and form, and gives the derived controls change notices and
 * guarded event handlers. Setters notify only on a real change, which keeps a view that writes the
 * same value back from looping.
 */
#include "ui/control.h"

#include <exception>

#include "ui/form.h"

namespace ui {

Control::Control(Control* parent, std::string name) : parent_(parent), name_(std::move(name)) {
    if (parent_) parent_->children_.push_back(this);
    // Only the Control part exists yet, so registerControl must not rely on the derived type.
    if (Form* f = form(); f && f != static_cast<Control*>(this)) f->registerControl(this);
}

void Control::setCaption(std::string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    notify();
}

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    notify();
}

void Control::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    notify();
}

bool Control::usable() const {
    for (const Control* c = this; c; c = c->parent_) {
        // A form's own visibility does not gate its controls: a hidden form cannot be clicked anyway.
        if (!c->enabled_ || (c->parent_ && !c->visible_)) return false;
    }
    return true;
}

Form* Control::form() {
    Control* c = this;
    while (c->parent_) c = c->parent_;
    return dynamic_cast<Form*>(c);
}

// The exception ends here and the caller carries on; without a form at the root it is dropped
// unreported.
void Control::guard(const std::function<void()>& handler) {
    if (!handler) return;
    try {
        handler();
    } catch (const std::exception& e) {
        if (Form* f = form()) f->reportError(e.what());
    } catch (...) {
        if (Form* f = form()) f->reportError("Unknown exception");
    }
}

}  // namespace ui
