#pragma once
// Base of every control model: name, caption, enablement, visibility and the parent chain.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/signal.h"

namespace ui {

class Form;

class Control {
public:
    Control(Control* parent, std::string name);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    Control* parent() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }
    virtual std::string_view kind() const = 0;

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    // A control takes user input only when it and every parent are enabled and visible.
    bool usable() const;

    Form* form();

    // Raised after any change of the model, for the view.
    Signal<> changed;

protected:
    void notify() { changed(); }
    // Runs an event handler; an exception it raises becomes one line of the form's error sink.
    void guard(const std::function<void()>& handler);

private:
    Control* parent_;
    std::string name_;
    std::string caption_;
    bool enabled_ = true;
    bool visible_ = true;
    std::vector<Control*> children_;
};

// A handler slot; empty means no handler.
using Handler = std::function<void()>;

}  // namespace ui
