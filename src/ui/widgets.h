#pragma once
// The simple controls: buttons, labels, groups, edits, check boxes, combo boxes, up-downs, memo, bars.
#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace ui {

// Key codes as characters, the way key-press handlers see them.
inline constexpr char kBackspace = '\b';
inline constexpr char kLineFeed = '\n';
inline constexpr char kReturn = '\r';
inline constexpr char kEscape = '\x1b';
inline constexpr char kTab = '\t';

// A key-press handler may change the key; '\0' or Escape swallows it.
using KeyPressHandler = std::function<void(char& key)>;

class Button : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "Button"; }
    Handler onClick;
    // A user click: ignored unless usable.
    void userClick();
    // A program call of the click handler (like calling the handler directly).
    void click() { guard(onClick); }
};

class Label : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "Label"; }
};

class GroupBox : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "GroupBox"; }
};

// A plain container without caption (a panel).
class Panel : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "Panel"; }
};

class Edit : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "Edit"; }

    const std::string& text() const { return text_; }
    // A program change: no length limit, no key filter; runs onChange when the text differs.
    void setText(std::string text);

    int maxLength = 0;  // 0: no limit for typing
    bool readOnly = false;
    char passwordChar = 0;
    std::string hint;  // shown while the edit is empty

    // Runs the key filter; true when the key should reach the text.
    bool keyPress(char& key);
    // A user key press: the filter, then backspace removes the last character and a
    // printable character is appended when the length allows; Enter inserts nothing.
    void type(char key);
    void type(std::string_view keys) {
        for (char k : keys) type(k);
    }
    // The view reports a text the user edited in place (after keyPress accepted it).
    void userSetText(std::string text);

    KeyPressHandler onKeyPress;
    Handler onChange;

private:
    std::string text_;
};

// A read-only multi-line text (the event log).
class Memo : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "Memo"; }
    const std::vector<std::string>& lines() const { return lines_; }
    void append(std::string line);
    void clear();
    std::string text() const;  // lines joined by "\r\n"

    // At most this many lines (0: no limit). Past it the oldest lines go, a tenth of the limit at a
    // time so that dropping stays cheap, and the first line then says how many lines have gone
    // since the memo was last cleared.
    std::size_t maxLines = 0;
    std::size_t droppedLines() const { return dropped_; }
    static std::string droppedNote(std::size_t dropped);

    // A line wider than the view goes on below it, broken at blanks (else it scrolls sideways).
    bool wordWrap = false;
    // The view refreshes incrementally: appended(lineIndex); trimmed(n): the first n lines went and
    // line 0 is new (the note of what was dropped); cleared.
    Signal<std::size_t> appended;
    Signal<std::size_t> trimmed;
    Signal<> cleared;

private:
    void trim();

    std::vector<std::string> lines_;
    std::size_t dropped_ = 0;
};

class CheckBox : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "CheckBox"; }
    bool checked() const { return checked_; }
    // Setting a different state runs the click handler, as the original toolkit does.
    void setChecked(bool checked);
    void userClick();
    Handler onClick;

private:
    bool checked_ = false;
};

class RadioButton : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "RadioButton"; }
    bool checked() const { return checked_; }
    // Checking one unchecks its sibling radio buttons; checking runs the click handler.
    void setChecked(bool checked);
    void userClick();
    Handler onClick;

private:
    bool checked_ = false;
};

class ComboBox : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "ComboBox"; }

    std::vector<std::string> items;
    void setItems(std::vector<std::string> list);
    bool editable = true;  // false: a drop-down list without free text
    int maxLength = 0;

    const std::string& text() const { return text_; }
    void setText(std::string text);
    int itemIndex() const;
    void setItemIndex(int index);
    // A user choice from the list.
    void userSelect(int index);
    bool keyPress(char& key);
    void type(char key);
    void type(std::string_view keys) {
        for (char k : keys) type(k);
    }
    void userSetText(std::string text);

    // The user opens the list (before it shows).
    void userDropDown() {
        if (usable()) guard(onDropDown);
    }

    KeyPressHandler onKeyPress;
    Handler onChange;
    Handler onDropDown;

private:
    std::string text_;
};

// An up-down control bound to an edit: its position stays in range and is shown in the edit.
class UpDown : public Control {
public:
    UpDown(Control* parent, std::string name, Edit* associate, int min, int max, int increment = 1);
    std::string_view kind() const override { return "UpDown"; }

    int min() const { return min_; }
    int max() const { return max_; }
    int increment() const { return increment_; }
    // The position, taken from the associated edit when it holds a number (as the native control does).
    int position() const;
    void setPosition(long long position);  // clamped into range
    void userStep(int direction);    // +1 up, -1 down
    Edit* associate() const { return associate_; }
    Handler onClick;

private:
    Edit* associate_;
    int min_, max_, increment_;
    int position_;
};

class ProgressBar : public Control {
public:
    using Control::Control;
    std::string_view kind() const override { return "ProgressBar"; }
    int minimum = 0, maximum = 100;
    int position() const { return position_; }
    void setPosition(int position);

private:
    int position_ = 0;
};

class StatusBar : public Control {
public:
    StatusBar(Control* parent, std::string name, std::vector<int> panelWidths);
    std::string_view kind() const override { return "StatusBar"; }
    struct Panel {
        std::string text;
        int width;
    };
    const std::vector<Panel>& panels() const { return panels_; }
    const std::string& panelText(std::size_t index) const { return panels_.at(index).text; }
    void setPanelText(std::size_t index, std::string text);

private:
    std::vector<Panel> panels_;
};

}  // namespace ui
