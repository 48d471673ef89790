#include "gui/binder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <deque>
#include <functional>
#include <memory>

namespace gui {

std::optional<char> keyChar(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Backspace:
            return ui::kBackspace;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return ui::kReturn;
        case Qt::Key_Escape:
            return ui::kEscape;
        case Qt::Key_Tab:
            return ui::kTab;
        default:
            break;
    }
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return std::nullopt;
    QString text = event.text();
    if (text.size() != 1 || !text[0].isPrint()) return std::nullopt;
    // A key filter works on single characters; a non-ASCII key shows it the first byte of its
    // UTF-8 form, which no filter accepts as a digit or letter.
    QByteArray utf8 = text.toUtf8();
    return utf8.isEmpty() ? std::nullopt : std::optional<char>(utf8[0]);
}

QString memoLine(const std::string& line) {
    QString text = qs(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith('\r')) text.chop(1);
    text.replace('\r', '\n');
    return text;
}

namespace {

// Runs refresh now and after every change of the model, for as long as the widget lives.
template <typename W, typename F>
void onChanged(ui::Control& model, W* widget, F refresh) {
    QPointer<W> guard(widget);
    model.changed.connect([guard, refresh] {
        if (guard) refresh(guard.data());
    });
    refresh(widget);
}

// The key filter of an edit or an editable combo box, in front of Qt's own editing.
class KeyFilter : public QObject {
public:
    KeyFilter(QLineEdit* line, std::function<bool(char&)> press, std::function<void(std::string)> setText,
              ui::Form* form)
        : QObject(line), line_(line), press_(std::move(press)), setText_(std::move(setText)), form_(form) {
        line->installEventFilter(this);
        QObject::connect(line, &QLineEdit::textEdited, this,
                         [this](const QString& text) { setText_(text.toStdString()); });
    }

    std::function<void(int)> step;  // an up-down bound to this edit

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (step && (keyEvent->key() == Qt::Key_Up || keyEvent->key() == Qt::Key_Down)) {
            step(keyEvent->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        // Moving through the window never depends on what a field accepts: only typed
        // characters meet the filter.
        switch (keyEvent->key()) {
            case Qt::Key_Tab:
                if (keyEvent->modifiers() & Qt::ShiftModifier) return false;
                if (form_ && !form_->tabOrder.empty()) {
                    form_->focusNext();
                    return true;
                }
                return false;
            case Qt::Key_Backtab:
            case Qt::Key_Escape:
                return false;
            case Qt::Key_Return:
            case Qt::Key_Enter: {
                // The field's handler sees Return; the window's default button gets it too.
                char ret = ui::kReturn;
                press_(ret);
                return false;
            }
            default:
                break;
        }
        std::optional<char> key = keyChar(*keyEvent);
        if (!key) return false;
        char original = *key;
        char ch = original;
        if (!press_(ch)) return true;  // swallowed
        if (ch == original) return false;  // Qt edits, textEdited reports the new text
        // The filter replaced the key: type the replacement instead.
        if (line_->isReadOnly()) return true;
        if (ch == ui::kBackspace)
            line_->backspace();
        else if (ch != ui::kReturn && ch != ui::kLineFeed && ch != ui::kTab)
            line_->insert(QString::fromLatin1(&ch, 1));
        setText_(line_->text().toStdString());
        return true;
    }

private:
    QLineEdit* line_;
    std::function<bool(char&)> press_;
    std::function<void(std::string)> setText_;
    ui::Form* form_;
};

// Tells the model that the user opens the list, before Qt shows it, so the model may refresh
// the items first: a press on the arrow (anywhere on a list without free text), F4, Alt+Down
// and Alt+Up, the keys Qt's combo box opens its list with. Other keys pass untouched.
class DropDownWatch : public QObject {
public:
    DropDownWatch(QComboBox* combo, ui::ComboBox& model) : QObject(combo), combo_(combo), model_(model) {
        combo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool alt = key->modifiers() & Qt::AltModifier;
            if (key->key() == Qt::Key_F4 || (alt && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)))
                model_.userDropDown();
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && (!combo_->isEditable() || onArrow(mouse->position().toPoint())))
                model_.userDropDown();
        }
        return false;
    }

private:
    bool onArrow(QPoint at) const {
        QStyleOptionComboBox option;
        option.initFrom(combo_);
        option.editable = combo_->isEditable();
        option.subControls = QStyle::SC_All;
        return combo_->style()->hitTestComplexControl(QStyle::CC_ComboBox, &option, at, combo_) ==
               QStyle::SC_ComboBoxArrow;
    }

    QComboBox* combo_;
    ui::ComboBox& model_;
};

// Menu items that open a window or a dialog, which their text says with an ellipsis.
constexpr std::array<std::string_view, 6> kItemsOpeningDialogs{"Open1",    "Save1",  "Users1",
                                                               "Settings1", "About2", "EnterAES128key1"};

// The text a menu shows for an item: a mnemonic on the first letter its siblings have not taken
// (so Alt and the letter reach every item of a menu bar or menu), and "..." on items that open a
// dialog. The model's caption stays as it is.
QString menuText(const ui::MenuItem& item) {
    QString caption = qs(item.caption());
    if (caption == QLatin1String("-")) return caption;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    std::vector<QChar> taken;
    if (const ui::Control* parent = item.parent()) {
        for (const ui::Control* sibling : parent->children()) {
            if (sibling == &item) break;
            const auto* other = dynamic_cast<const ui::MenuItem*>(sibling);
            if (!other) continue;
            for (QChar c : qs(other->caption()))
                if (c.isLetter()) {
                    // The same rule gave the sibling its letter.
                    bool used = std::find(taken.begin(), taken.end(), c.toLower()) != taken.end();
                    if (!used) {
                        taken.push_back(c.toLower());
                        break;
                    }
                }
        }
    }
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (!c.isLetter() || std::find(taken.begin(), taken.end(), c.toLower()) != taken.end()) continue;
        caption.insert(i, QLatin1Char('&'));
        break;
    }
    const std::string& name = item.name();
    if (std::find(kItemsOpeningDialogs.begin(), kItemsOpeningDialogs.end(), name) != kItemsOpeningDialogs.end())
        caption += QChar(0x2026);
    return caption;
}

void bindMenuItem(ui::MenuItem& item, QAction* action, bool withShortcut) {
    action->setObjectName(qs(item.name()));
    QObject::connect(action, &QAction::triggered, action, [&item, action] {
        item.userClick();
        // The model decides the check mark, not the click.
        const QSignalBlocker block(action);
        action->setCheckable(item.checked());
        action->setChecked(item.checked());
    });
    onChanged(item, action, [&item, withShortcut](QAction* a) {
        bool separator = item.caption() == "-";
        a->setSeparator(separator);
        QString text = menuText(item);
        // Context-menu keys belong to the control that has the focus; the menu only shows them.
        if (!withShortcut && !item.shortcut().empty()) text += '\t' + qs(item.shortcut());
        a->setText(text);
        a->setEnabled(item.enabled());
        a->setVisible(item.visible());
        const QSignalBlocker block(a);
        a->setCheckable(item.checked());
        a->setChecked(item.checked());
    });
    if (withShortcut && !item.shortcut().empty()) action->setShortcut(QKeySequence(qs(item.shortcut())));
}

// Adds the item to menu: a sub-menu when it has items of its own, else an action.
void addMenuItem(ui::MenuItem& item, QMenu* menu, bool withShortcuts);

QMenu* subMenu(ui::MenuItem& item, QWidget* parent, bool withShortcuts) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(qs(item.name()));
    for (ui::Control* child : item.children())
        if (auto* sub = dynamic_cast<ui::MenuItem*>(child)) addMenuItem(*sub, menu, withShortcuts);
    QAction* action = menu->menuAction();
    onChanged(item, action, [&item](QAction* a) {
        a->setText(menuText(item));
        a->setEnabled(item.enabled());
        a->setVisible(item.visible());
    });
    return menu;
}

void addMenuItem(ui::MenuItem& item, QMenu* menu, bool withShortcuts) {
    if (!item.children().empty()) {
        menu->addMenu(subMenu(item, menu, withShortcuts));
        return;
    }
    auto* action = new QAction(menu);
    bindMenuItem(item, action, withShortcuts);
    menu->addAction(action);
}

// Picture buttons: their windows show a picture where other buttons have a caption.
struct ButtonPicture {
    std::string_view form, button;
    QStyle::StandardPixmap picture;
};
constexpr std::array kButtonPictures{
    ButtonPicture{"Login", "Butt_enter", QStyle::SP_DialogOkButton},
    ButtonPicture{"Login", "Butt_cancel", QStyle::SP_DialogCancelButton},
};

// Return and Enter press the focused button, as Space does: a keyboard user's way to answer.
class ReturnPresses : public QObject {
public:
    explicit ReturnPresses(QPushButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (button_->isEnabled()) button_->click();
        return true;
    }

private:
    QPushButton* button_;
};

std::optional<QStyle::StandardPixmap> buttonPicture(ui::Button& model) {
    const ui::Form* form = model.form();
    for (const auto& row : kButtonPictures)
        if (form && row.form == form->name() && row.button == model.name()) return row.picture;
    return std::nullopt;
}

}  // namespace

namespace binder {

void bindCommon(ui::Control& control, QWidget* widget) {
    onChanged(control, widget, [&control](QWidget* w) {
        w->setEnabled(control.enabled());
        if (w->isHidden() == control.visible()) w->setVisible(control.visible());
    });
}

QPushButton* button(ui::Button& model, QWidget* parent) {
    auto* w = new QPushButton(parent);
    bind(model, w);
    return w;
}

void bind(ui::Button& model, QPushButton* w) {
    w->setObjectName(qs(model.name()));
    w->setAutoDefault(false);
    const bool picture = buttonPicture(model).has_value();
    if (picture) w->setIcon(w->style()->standardIcon(*buttonPicture(model)));
    // The style's minimum of 80 pixels is what a button prefers; where a row is tight a button
    // may shrink to its caption.
    QSizePolicy policy = w->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    w->setSizePolicy(policy);
    QObject::connect(w, &QPushButton::clicked, w, [&model] { model.userClick(); });
    new ReturnPresses(w);
    onChanged(model, w, [&model, picture](QPushButton* b) {
        const QString caption = qs(model.caption());
        b->setText(caption);
        int width = b->fontMetrics().horizontalAdvance(caption) + 20;
        if (picture) width += b->iconSize().width() + 4;
        b->setMinimumWidth(width);
        // A picture says less than its caption: the tooltip says it in the window's language.
        if (picture) b->setToolTip(caption);
    });
    bindCommon(model, w);
}

QLabel* label(ui::Label& model, QWidget* parent) {
    auto* w = new QLabel(parent);
    bind(model, w);
    return w;
}

void bind(ui::Label& model, QLabel* w) {
    w->setObjectName(qs(model.name()));
    w->setTextFormat(Qt::PlainText);
    onChanged(model, w, [&model](QLabel* l) { l->setText(qs(model.caption())); });
    bindCommon(model, w);
}

QLineEdit* edit(ui::Edit& model, QWidget* parent) {
    auto* w = new QLineEdit(parent);
    bind(model, w);
    return w;
}

void bind(ui::Edit& model, QLineEdit* w) {
    w->setObjectName(qs(model.name()));
    // Wide enough for what it may hold (short fields), or for a typical value.
    int chars = model.maxLength > 0 ? std::min(model.maxLength, 16) + 2 : 14;
    const int width = w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
    w->setMinimumWidth(width);
    // A short field no wider than it may hold, so the rows of a group stay compact.
    if (model.maxLength > 0 && model.maxLength <= 16) w->setMaximumWidth(width + 8);
    new KeyFilter(
        w, [&model](char& key) { return model.keyPress(key); },
        [&model](std::string text) { model.userSetText(std::move(text)); }, model.form());
    onChanged(model, w, [&model](QLineEdit* e) {
        e->setReadOnly(model.readOnly);
        e->setMaxLength(model.maxLength > 0 ? model.maxLength : 32767);
        e->setEchoMode(model.passwordChar ? QLineEdit::Password : QLineEdit::Normal);
        e->setPlaceholderText(qs(model.hint));
        if (e->text() != qs(model.text())) e->setText(qs(model.text()));
    });
    bindCommon(model, w);
}

QCheckBox* checkBox(ui::CheckBox& model, QWidget* parent) {
    auto* w = new QCheckBox(parent);
    bind(model, w);
    return w;
}

void bind(ui::CheckBox& model, QCheckBox* w) {
    w->setObjectName(qs(model.name()));
    auto refresh = [&model](QCheckBox* c) {
        c->setText(qs(model.caption()));
        const QSignalBlocker block(c);
        c->setChecked(model.checked());
    };
    QObject::connect(w, &QCheckBox::clicked, w, [&model, w, refresh] {
        model.userClick();
        refresh(w);
    });
    onChanged(model, w, refresh);
    bindCommon(model, w);
}

QRadioButton* radioButton(ui::RadioButton& model, QWidget* parent) {
    auto* w = new QRadioButton(parent);
    bind(model, w);
    return w;
}

void bind(ui::RadioButton& model, QRadioButton* w) {
    w->setObjectName(qs(model.name()));
    w->setAutoExclusive(false);  // the models keep siblings exclusive
    auto refresh = [&model](QRadioButton* r) {
        r->setText(qs(model.caption()));
        const QSignalBlocker block(r);
        r->setChecked(model.checked());
    };
    QObject::connect(w, &QRadioButton::clicked, w, [&model, w, refresh] {
        model.userClick();
        refresh(w);
    });
    onChanged(model, w, refresh);
    bindCommon(model, w);
}

QComboBox* comboBox(ui::ComboBox& model, QWidget* parent) {
    auto* w = new QComboBox(parent);
    bind(model, w);
    return w;
}

void bind(ui::ComboBox& model, QComboBox* w) {
    w->setObjectName(qs(model.name()));
    w->setEditable(model.editable);
    w->setInsertPolicy(QComboBox::NoInsert);  // the list is the model's
    w->setMinimumContentsLength(6);
    // As wide as its longest item (a device path, say), so no choice shows cut off.
    w->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QObject::connect(w, &QComboBox::activated, w, [&model](int index) { model.userSelect(index); });
    new DropDownWatch(w, model);
    if (QLineEdit* line = w->lineEdit()) {
        w->setCompleter(nullptr);
        new KeyFilter(
            line, [&model](char& key) { return model.keyPress(key); },
            [&model](std::string text) { model.userSetText(std::move(text)); }, model.form());
    }
    onChanged(model, w, [&model](QComboBox* c) {
        const QSignalBlocker block(c);
        QStringList items;
        for (const auto& item : model.items) items << qs(item);
        QStringList shown;
        for (int i = 0; i < c->count(); ++i) shown << c->itemText(i);
        if (shown != items) {
            c->clear();
            c->addItems(items);
        }
        c->setCurrentIndex(model.itemIndex());
        if (QLineEdit* line = c->lineEdit()) {
            line->setMaxLength(model.maxLength > 0 ? model.maxLength : 32767);
            if (line->text() != qs(model.text())) line->setText(qs(model.text()));
        }
    });
    bindCommon(model, w);
}

QWidget* upDown(ui::UpDown& model, QWidget* parent, QLineEdit* associate) {
    auto* w = new QWidget(parent);
    bind(model, w, associate);
    return w;
}

void bind(ui::UpDown& model, QWidget* w, QLineEdit* associate) {
    w->setObjectName(qs(model.name()));
    if (associate) {
        // The edit it steps holds at most the digits of its range.
        const int digits = static_cast<int>(std::to_string(std::max(std::abs(model.min()), std::abs(model.max()))).size());
        const int width = associate->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (digits + 2) + 8;
        associate->setMinimumWidth(width);
        associate->setMaximumWidth(width);
    }
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int direction : {1, -1}) {
        auto* arrow = new QToolButton(w);
        arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setObjectName(qs(model.name() + (direction > 0 ? "_up" : "_down")));
        arrow->setAutoRepeat(true);
        arrow->setFixedSize(18, 11);
        column->addWidget(arrow);
        QObject::connect(arrow, &QToolButton::clicked, arrow,
                         [&model, direction] { model.userStep(direction); });
    }
    if (associate)
        for (QObject* child : associate->children())
            if (auto* filter = dynamic_cast<KeyFilter*>(child))
                filter->step = [&model](int direction) { model.userStep(direction); };
    bindCommon(model, w);
}

QPlainTextEdit* memo(ui::Memo& model, QWidget* parent) {
    auto* w = new QPlainTextEdit(parent);
    bind(model, w);
    return w;
}

void bind(ui::Memo& model, QPlainTextEdit* w) {
    w->setObjectName(qs(model.name()));
    w->setReadOnly(true);
    w->setLineWrapMode(model.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // A word longer than the view (a hex string without blanks) is broken too, never hidden.
    w->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A log of ten thousand lines kept for hours would otherwise keep every edit for undoing.
    w->setUndoRedoEnabled(false);
    QPointer<QPlainTextEdit> guard(w);
    auto scrollToEnd = [](QPlainTextEdit* e) {
        e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
    };
    // A model line with line breaks is several blocks of the document: how many, per line, so the
    // oldest lines can be taken off when the model drops them.
    auto blocks = std::make_shared<std::deque<int>>();
    auto add = [blocks](QPlainTextEdit* e, const std::string& line) {
        const QString text = memoLine(line);
        e->appendPlainText(text);
        blocks->push_back(static_cast<int>(text.count('\n')) + 1);
    };
    model.appended.connect([guard, &model, scrollToEnd, add](std::size_t index) {
        if (!guard || index >= model.lines().size()) return;
        add(guard.data(), model.lines()[index]);
        scrollToEnd(guard.data());
    });
    model.trimmed.connect([guard, &model, blocks](std::size_t removed) {
        if (!guard || model.lines().empty()) return;
        int count = 0;
        for (std::size_t i = 0; i < removed && !blocks->empty(); ++i) {
            count += blocks->front();
            blocks->pop_front();
        }
        QTextCursor cursor(guard->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
        cursor.removeSelectedText();
        const QString note = memoLine(model.lines().front());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(note + QLatin1Char('\n'));
        blocks->push_front(static_cast<int>(note.count('\n')) + 1);
    });
    model.cleared.connect([guard, blocks] {
        blocks->clear();
        if (guard) guard->clear();
    });
    for (const auto& line : model.lines()) add(w, line);
    bindCommon(model, w);
}

QProgressBar* progressBar(ui::ProgressBar& model, QWidget* parent) {
    auto* w = new QProgressBar(parent);
    bind(model, w);
    return w;
}

void bind(ui::ProgressBar& model, QProgressBar* w) {
    w->setObjectName(qs(model.name()));
    w->setTextVisible(false);
    onChanged(model, w, [&model](QProgressBar* p) {
        p->setRange(model.minimum, std::max(model.minimum, model.maximum));
        p->setValue(model.position());
    });
    bindCommon(model, w);
}

QStatusBar* statusBar(ui::StatusBar& model, QWidget* parent) {
    auto* w = new QStatusBar(parent);
    w->setObjectName(qs(model.name()));
    w->setSizeGripEnabled(false);
    std::vector<QLabel*> panels;
    for (std::size_t i = 0; i < model.panels().size(); ++i) {
        auto* panel = new QLabel(w);
        panel->setObjectName(qs(model.name() + "_panel" + std::to_string(i)));
        panel->setFixedWidth(model.panels()[i].width);
        panel->setFrameShape(QFrame::StyledPanel);
        w->addWidget(panel);
        panels.push_back(panel);
    }
    onChanged(model, w, [&model, panels](QStatusBar*) {
        for (std::size_t i = 0; i < panels.size() && i < model.panels().size(); ++i)
            panels[i]->setText(qs(model.panels()[i].text));
    });
    bindCommon(model, w);
    return w;
}

QMenuBar* mainMenu(ui::MainMenu& model, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(qs(model.name()));
    for (ui::Control* child : model.children()) {
        auto* item = dynamic_cast<ui::MenuItem*>(child);
        if (!item) continue;
        if (!item->children().empty()) {
            bar->addMenu(subMenu(*item, bar, true));
        } else {
            auto* action = new QAction(bar);
            bindMenuItem(*item, action, true);
            bar->addAction(action);
        }
    }
    onChanged(model, bar, [&model](QMenuBar* b) {
        b->setEnabled(model.enabled());
        b->setVisible(model.visible());
    });
    return bar;
}

QMenu* popupMenu(ui::PopupMenu& model, QWidget* window) {
    auto* menu = new QMenu(window);
    menu->setObjectName(qs(model.name()));
    for (ui::Control* child : model.children())
        if (auto* item = dynamic_cast<ui::MenuItem*>(child)) addMenuItem(*item, menu, false);
    QPointer<QMenu> guard(menu);
    // The mouse position is where the user asked for the menu; the model's coordinates are the
    // toolkit's idea of the same place.
    model.popupRequested.connect([guard](int, int) {
        if (guard && guard->isEnabled()) guard->popup(QCursor::pos());
    });
    onChanged(model, menu, [&model](QMenu* m) { m->setEnabled(model.enabled()); });
    return menu;
}

}  // namespace binder

}  // namespace gui
