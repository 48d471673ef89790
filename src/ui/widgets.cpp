/*
 * Implements the behaviour of the simple controls. The text and check setters ignore an unchanged
 * value, otherwise store it, notify the view and then run the handler that applies. User methods
 * check usable() and go through the same setters, and typed keys first pass keyPress(), whose
 * handler may change or swallow them. Memo instead raises its own signals, so that a view can
 * update line by line.
 */
#include "ui/widgets.h"

#include <algorithm>

#include "common/text.h"

namespace ui {

void Button::userClick() {
    if (usable()) click();
}

// ---- Edit

void Edit::setText(std::string text) {
    // This also ends the recursion when an onChange handler sets the same text again.
    if (text == text_) return;
    text_ = std::move(text);
    notify();
    guard(onChange);
}

bool Edit::keyPress(char& key) {
    if (!usable()) return false;
    guard([&] {
        if (onKeyPress) onKeyPress(key);
    });
    return key != 0 && key != kEscape;
}

void Edit::type(char key) {
    // The filter comes first, so onKeyPress also sees keys typed into a read-only edit.
    if (!keyPress(key) || readOnly) return;
    if (key == kBackspace) {
        if (!text_.empty()) setText(text_.substr(0, text_.size() - 1));
        return;
    }
    if (key == kReturn || key == kLineFeed || key == kTab) return;
    if (maxLength > 0 && static_cast<int>(text_.size()) >= maxLength) return;
    setText(text_ + key);
}

void Edit::userSetText(std::string text) {
    if (!usable() || readOnly) {
        notify();  // the view shows the model's text again
        return;
    }
    if (maxLength > 0 && static_cast<int>(text.size()) > maxLength) text.resize(maxLength);
    setText(std::move(text));
}

// ---- Memo

void Memo::append(std::string line) {
    lines_.push_back(std::move(line));
    // Raised before any trimming, so a view adds the new line first and then removes the oldest
    // ones.
    appended(lines_.size() - 1);
    if (maxLines > 0 && lines_.size() > maxLines) trim();
}

std::string Memo::droppedNote(std::size_t dropped) {
    return "(" + std::to_string(dropped) + " older lines dropped)";
}

void Memo::trim() {
    // What is left: the note and the newest lines, a tenth of the limit below it.
    const std::size_t left = std::max<std::size_t>(2, maxLines - std::max<std::size_t>(1, maxLines / 10));
    // One of the lines left is the note. With maxLines 100, left is 90: at 101 lines, 12 go and 89
    // stay below the note.
    const std::size_t removed = lines_.size() - (left - 1);
    // In that example dropped_ becomes 12. After 11 more lines the memo trims 12 again, but one is
    // the old note, so the total is 23.
    dropped_ += removed - (dropped_ > 0 ? 1 : 0);  // an earlier note is no line of the log
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(removed));
    lines_.insert(lines_.begin(), droppedNote(dropped_));
    // Counts the old note too, because views remove displayed lines, not log lines.
    trimmed(removed);
}

void Memo::clear() {
    lines_.clear();
    dropped_ = 0;
    cleared();
}

std::string Memo::text() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += "\r\n";
        out += lines_[i];
    }
    return out;
}

// ---- CheckBox and RadioButton

void CheckBox::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    notify();
    guard(onClick);
}

void CheckBox::userClick() {
    if (usable()) setChecked(!checked_);
}

void RadioButton::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    // Unchecking a sibling calls this method with false, which skips both this loop and onClick.
    // So only the newly checked button runs its handler, after its siblings are cleared.
    if (checked && parent()) {
        for (Control* sibling : parent()->children())
            if (auto* radio = dynamic_cast<RadioButton*>(sibling); radio && radio != this) radio->setChecked(false);
    }
    notify();
    if (checked) guard(onClick);
}

void RadioButton::userClick() {
    if (usable()) setChecked(true);
}

// ---- ComboBox

void ComboBox::setItems(std::vector<std::string> list) {
    // The text stays as it was, so itemIndex() may now give -1 or another position.
    items = std::move(list);
    notify();
}

void ComboBox::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    notify();
    guard(onChange);
}

int ComboBox::itemIndex() const {
    // The index is derived from the text, so among equal items the first one is reported,
    // whichever was chosen.
    auto it = std::find(items.begin(), items.end(), text_);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void ComboBox::setItemIndex(int index) {
    // An index outside the list, such as -1, clears the text.
    setText(index >= 0 && index < static_cast<int>(items.size()) ? items[index] : std::string());
}

void ComboBox::userSelect(int index) {
    if (usable()) setItemIndex(index);
}

bool ComboBox::keyPress(char& key) {
    if (!usable()) return false;
    guard([&] {
        if (onKeyPress) onKeyPress(key);
    });
    return key != 0 && key != kEscape;
}

void ComboBox::type(char key) {
    if (!keyPress(key) || !editable) return;
    if (key == kBackspace) {
        if (!text_.empty()) setText(text_.substr(0, text_.size() - 1));
        return;
    }
    if (key == kReturn || key == kLineFeed || key == kTab) return;
    if (maxLength > 0 && static_cast<int>(text_.size()) >= maxLength) return;
    setText(text_ + key);
}

void ComboBox::userSetText(std::string text) {
    // Without free text, only a text found in the list is accepted. A refusal still notifies, so
    // that the view can show the stored text again.
    if (!usable() || (!editable && std::find(items.begin(), items.end(), text) == items.end())) {
        notify();
        return;
    }
    if (maxLength > 0 && static_cast<int>(text.size()) > maxLength) text.resize(maxLength);
    setText(std::move(text));
}

// ---- UpDown

UpDown::UpDown(Control* parent, std::string name, Edit* associate, int min, int max, int increment)
    : Control(parent, std::move(name)), associate_(associate), min_(min), max_(max), increment_(increment),
      position_(min) {
    // Replaces whatever the edit held with the minimum. The edit is kept as a plain pointer and
    // must stay alive while this control uses it.
    if (associate_) associate_->setText(std::to_string(position_));
}

int UpDown::position() const {
    if (associate_) {
        // What the user typed takes precedence over position_: in a range of 0 to 10, "25" reads
        // as 10. Text that is no number falls back to the last position set.
        if (auto v = common::parseInt(associate_->text()))
            return static_cast<int>(std::clamp<long long>(*v, min_, max_));
    }
    return position_;
}

void UpDown::setPosition(long long position) {
    position_ = static_cast<int>(std::clamp<long long>(position, min_, max_));
    if (associate_) associate_->setText(std::to_string(position_));
    notify();
}

void UpDown::userStep(int direction) {
    if (!usable()) return;
    // Steps from the typed value: with range 0 to 10 and increment 5, "8" goes up to 13 and is
    // clamped to 10. onClick runs even if the position was already at the limit.
    setPosition(position() + (direction > 0 ? increment_ : -increment_));
    guard(onClick);
}

// ---- bars

void ProgressBar::setPosition(int position) {
    // Needs minimum <= maximum. Changing those fields later does not clamp the stored position
    // again.
    position_ = std::clamp(position, minimum, maximum);
    notify();
}

StatusBar::StatusBar(Control* parent, std::string name, std::vector<int> panelWidths)
    : Control(parent, std::move(name)) {
    // The number of panels is fixed here; setPanelText() ignores an index beyond it, while
    // panelText() throws.
    for (int w : panelWidths) panels_.push_back({{}, w});
}

void StatusBar::setPanelText(std::size_t index, std::string text) {
    if (index >= panels_.size()) return;
    panels_[index].text = std::move(text);
    notify();
}

}  // namespace ui
