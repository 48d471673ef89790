#include "gui/views.h"

#include <QAction>
#include <algorithm>
#include <array>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QStyle>
#include <QFormLayout>
#include <QGroupBox>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "gui/binder.h"
#include "gui/chart_view.h"
#include "gui/data_grid_view.h"
#include "gui/designed_forms.h"
#include "gui/grid_view.h"
#include "gui/platform_qt_dialogs.h"
#include "gui/qt_translation.h"

namespace gui {

namespace {

constexpr int kItemsPerRow = 6;
constexpr int kChecksPerRow = 3;  // check box captions are long

template <typename T>
T* as(ui::Control* c) {
    return dynamic_cast<T*>(c);
}

// Controls that take a row of their own and may grow.
bool isBlock(const ui::Control& c) {
    return dynamic_cast<const ui::GroupBox*>(&c) || dynamic_cast<const ui::Panel*>(&c) ||
           dynamic_cast<const ui::PageControl*>(&c) || dynamic_cast<const ui::StringGrid*>(&c) ||
           dynamic_cast<const ui::Memo*>(&c) || dynamic_cast<const ui::ProgressBar*>(&c) ||
           dynamic_cast<const ui::StatusBar*>(&c) || dynamic_cast<const ui::DataGrid*>(&c) ||
           dynamic_cast<const ui::TimeChart*>(&c);
}

bool grows(const ui::Control& c) {
    if (dynamic_cast<const ui::StringGrid*>(&c) || dynamic_cast<const ui::Memo*>(&c) ||
        dynamic_cast<const ui::PageControl*>(&c) || dynamic_cast<const ui::DataGrid*>(&c) ||
        dynamic_cast<const ui::TimeChart*>(&c))
        return true;
    for (const ui::Control* child : c.children())
        if (grows(*child)) return true;
    return false;
}

// A container's children in rows: a label opens a row and the inputs it labels follow it;
// buttons and check boxes flow along; groups, grids and the like stack below one another.
class Flow {
public:
    explicit Flow(QBoxLayout* column) : column_(column) {}

    void newRow() { row_ = nullptr; }

    void addInline(QWidget* w, bool keepWithPrevious, bool isCheck) {
        bool full = count_ >= kItemsPerRow || (isCheck && checks_ >= kChecksPerRow);
        if (!row_ || (full && !keepWithPrevious)) {
            row_ = new QHBoxLayout;
            row_->addStretch(1);
            column_->addLayout(row_);
            count_ = checks_ = 0;
        }
        row_->insertWidget(row_->count() - 1, w);
        ++count_;
        if (isCheck) ++checks_;
    }

    void addBlock(QWidget* w, bool grow) {
        column_->addWidget(w, grow ? 1 : 0);
        grew_ = grew_ || grow;
        newRow();
    }

    void finish() {
        if (!grew_) column_->addStretch(1);
    }

private:
    QBoxLayout* column_;
    QHBoxLayout* row_ = nullptr;
    int count_ = 0, checks_ = 0;
    bool grew_ = false;
};

bool isLabelled(ui::Control* c) {
    return as<ui::Edit>(c) || as<ui::ComboBox>(c);
}

bool stepsEdit(ui::Control* c, ui::Control* edit) {
    auto* upDown = as<ui::UpDown>(c);
    return upDown && upDown->associate() == edit;
}

// The default size fits a laptop screen of 1366x768 with its panels.
void fitScreen(QWidget* window) {
    QSize size(1340, 700);
    if (QScreen* screen = window->screen()) size = size.boundedTo(screen->availableSize());
    window->resize(size);
}

// The pages of a designed main window scroll: what a page holds (longer captions in another
// language, a long label) never makes the window wider or taller than the screen, nor resizes it.
void scrollPages(QWidget* root) {
    for (auto* tabs : root->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            const QString text = tabs->tabText(i);
            tabs->removeTab(i);
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("ui_") + page->objectName() + QStringLiteral("_scroll"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(page);
            tabs->insertTab(i, scroll, text);
        }
    }
}

// The event log beside the pages takes a third of the width at first, enough for a telegram's
// line; both sides then keep that share when the window is resized, until the user moves it.
void shareWithLog(QWidget* root) {
    auto* splitter = root->findChild<QSplitter*>();
    if (!splitter || splitter->count() != 2) return;
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({2000, 1000});
}

// The tab of `tabs` that holds `inner` (the page itself, or the scroll area around it).
QWidget* tabPage(QTabWidget* tabs, QWidget* inner) {
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i) == inner || tabs->widget(i)->isAncestorOf(inner)) return tabs->widget(i);
    return inner;
}

}  // namespace

// Windows whose Return and Escape keys press a button, as a dialog's default and cancel buttons.
struct DialogKeys {
    std::string_view form, acceptButton, rejectButton;
};
// A window without an accept button leaves Return to its fields and buttons.
constexpr std::array kDialogKeys{DialogKeys{"Settings", "BitBtn1", "BitBtn2"},
                                 DialogKeys{"Login", {}, "Butt_cancel"},
                                 DialogKeys{"FormFullMbus", {}, "BitBtn3"},
                                 DialogKeys{"EnterAES", "BitBtn1", "BitBtn2"}};

// Windows of a fixed size, in pixels, as their forms were drawn.
struct FixedSize {
    std::string_view form;
    int width, height;
};
constexpr std::array kFixedSizes{FixedSize{"FUsers", 570, 360}};

// Windows that open with room for a number of characters and lines of their text (a report's
// record lines run to about a hundred characters), as far as the screen allows.
struct TextRoom {
    std::string_view form;
    int characters, lines;
};
constexpr std::array kTextRooms{TextRoom{"FormFullMbus", 110, 30}};

const TextRoom* textRoom(const ui::Form& form) {
    for (const auto& row : kTextRooms)
        if (row.form == form.name()) return &row;
    return nullptr;
}

// Grows the window until its text shows `room`, within the screen's free area.
void openWithRoom(QWidget* window, const TextRoom& room) {
    QPlainTextEdit* text = nullptr;
    for (auto* memo : window->findChildren<QPlainTextEdit*>())
        if (!text && !memo->isHidden()) text = memo;
    if (!text) return;
    const QFontMetrics metrics(text->font());
    const QSize wanted(metrics.horizontalAdvance(QLatin1Char('0')) * room.characters,
                       metrics.lineSpacing() * room.lines);
    const QSize extra = window->sizeHint() - text->sizeHint();  // the window around its text
    QSize size = (wanted + extra).expandedTo(window->size());
    // Never more than four fifths of the screen, so that it can open centred over the main window.
    if (QScreen* screen = window->screen()) size = size.boundedTo(screen->availableSize() * 4 / 5);
    window->resize(size);
}

const FixedSize* fixedSize(const ui::Form& form) {
    for (const auto& row : kFixedSizes)
        if (row.form == form.name()) return &row;
    return nullptr;
}

const DialogKeys* dialogKeys(const ui::Form& form) {
    for (const auto& row : kDialogKeys)
        if (row.form == form.name()) return &row;
    return nullptr;
}

ui::Button* formButton(const ui::Form& form, std::string_view name) {
    return dynamic_cast<ui::Button*>(form.find(name));
}

// Puts the accept button where the platform's dialogs have it: after the reject button on the
// desktops that end a row with the accepting button, before it elsewhere.
void orderDialogButtons(QWidget* window, const DialogKeys& keys) {
    if (keys.acceptButton.empty()) return;
    auto* accept = window->findChild<QWidget*>(qs(std::string(keys.acceptButton)));
    auto* reject = window->findChild<QWidget*>(qs(std::string(keys.rejectButton)));
    if (!accept || !reject || accept->parentWidget() != reject->parentWidget()) return;
    auto* row = qobject_cast<QBoxLayout*>(accept->parentWidget()->layout());
    QBoxLayout* holder = nullptr;
    if (row && row->indexOf(accept) >= 0) holder = row;
    if (!holder)
        for (auto* box : accept->parentWidget()->findChildren<QBoxLayout*>())
            if (box->indexOf(accept) >= 0 && box->indexOf(reject) >= 0) holder = box;
    if (!holder) return;
    const int layout = window->style()->styleHint(QStyle::SH_DialogButtonLayout, nullptr, window);
    const bool acceptLast = layout == QDialogButtonBox::GnomeLayout || layout == QDialogButtonBox::MacLayout;
    holder->removeWidget(accept);
    holder->removeWidget(reject);
    int at = holder->count();  // the buttons end the row, after its leading spacer
    holder->insertWidget(at, acceptLast ? reject : accept);
    holder->insertWidget(at + 1, acceptLast ? accept : reject);
}

// ---- window events: activation, the close button, Return and Escape of a dialog

class FormView::WindowEvents : public QObject {
public:
    WindowEvents(ui::Form& form, QWidget* window) : QObject(window), form_(form) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::WindowActivate:
                form_.activate();
                return false;
            case QEvent::Close:
                // The model decides: its close handler runs and the model hides the window.
                event->ignore();
                form_.close();
                return true;
            case QEvent::KeyPress: {
                // Keys a field did not take reach the window: Return applies, Escape cancels.
                const DialogKeys* keys = dialogKeys(form_);
                if (!keys) return false;
                const int key = static_cast<QKeyEvent*>(event)->key();
                std::string_view button;
                if (key == Qt::Key_Return || key == Qt::Key_Enter) button = keys->acceptButton;
                if (key == Qt::Key_Escape) button = keys->rejectButton;
                ui::Button* target = button.empty() ? nullptr : formButton(form_, button);
                if (!target) return false;
                target->userClick();
                return true;
            }
            default:
                return false;
        }
    }

private:
    ui::Form& form_;
};

// ---- building the widgets of a form

class FormView::Builder {
public:
    // Pages of a main window scroll; a dialog is as big as its pages.
    Builder(QWidget* window, bool scrollPages) : window_(window), scrollPages_(scrollPages) {}

    // Lays the children of container out in widget.
    void fill(ui::Control& container, QWidget* widget) {
        auto* column = new QVBoxLayout(widget);
        Flow flow(column);
        const auto& kids = container.children();
        for (std::size_t i = 0; i < kids.size();) {
            std::size_t used = pairLabels(kids, i, widget, flow);
            if (used) {
                i += used;
                continue;
            }
            place(*kids[i], widget, flow);
            ++i;
        }
        flow.finish();
    }

    // Several labels followed by as many edits (a form file lists them that way): one row per
    // label and its edit. Returns how many controls were placed.
    std::size_t pairLabels(const std::vector<ui::Control*>& kids, std::size_t start, QWidget* parent,
                           Flow& flow) {
        std::size_t labels = 0;
        while (start + labels < kids.size() && as<ui::Label>(kids[start + labels])) ++labels;
        if (labels < 2) return 0;
        std::vector<std::pair<std::size_t, std::size_t>> inputs;  // first and end index of each input
        std::size_t j = start + labels;
        while (inputs.size() < labels && j < kids.size() && isLabelled(kids[j])) {
            std::size_t end = j + 1;
            while (end < kids.size() && stepsEdit(kids[end], kids[j])) ++end;
            inputs.emplace_back(j, end);
            j = end;
        }
        if (inputs.size() < labels) return 0;
        for (std::size_t t = 0; t < labels; ++t) {
            place(*kids[start + t], parent, flow);  // a label opens its row
            for (std::size_t k = inputs[t].first; k < inputs[t].second; ++k) place(*kids[k], parent, flow);
        }
        return j - start;
    }

    void place(ui::Control& c, QWidget* parent, Flow& flow) {
        if (as<ui::Timer>(&c) || as<ui::MainMenu>(&c))
            return;  // timers have no widget; menus belong to the window
        if (auto* popup = as<ui::PopupMenu>(&c)) {
            binder::popupMenu(*popup, window_);
            return;
        }
        QWidget* w = build(c, parent);
        if (!w) return;
        if (as<ui::Label>(&c)) flow.newRow();
        if (isBlock(c))
            flow.addBlock(w, grows(c));
        else
            flow.addInline(w, as<ui::UpDown>(&c) != nullptr, as<ui::CheckBox>(&c) || as<ui::RadioButton>(&c));
    }

    QWidget* build(ui::Control& c, QWidget* parent) {
        if (auto* m = as<ui::Button>(&c)) return binder::button(*m, parent);
        if (auto* m = as<ui::Label>(&c)) return binder::label(*m, parent);
        if (auto* m = as<ui::Edit>(&c)) return binder::edit(*m, parent);
        if (auto* m = as<ui::CheckBox>(&c)) return binder::checkBox(*m, parent);
        if (auto* m = as<ui::RadioButton>(&c)) return binder::radioButton(*m, parent);
        if (auto* m = as<ui::ComboBox>(&c)) return binder::comboBox(*m, parent);
        if (auto* m = as<ui::UpDown>(&c)) {
            QLineEdit* associate =
                m->associate() ? window_->findChild<QLineEdit*>(qs(m->associate()->name())) : nullptr;
            return binder::upDown(*m, parent, associate);
        }
        if (auto* m = as<ui::Memo>(&c)) return binder::memo(*m, parent);
        if (auto* m = as<ui::ProgressBar>(&c)) return binder::progressBar(*m, parent);
        if (auto* m = as<ui::StatusBar>(&c)) return binder::statusBar(*m, parent);
        if (auto* m = as<ui::StringGrid>(&c)) return new GridView(*m, parent);
        if (auto* m = as<ui::DataGrid>(&c)) return new DataGridView(*m, parent);
        if (auto* m = as<ui::TimeChart>(&c)) return new ChartView(*m, parent);
        if (auto* m = as<ui::PageControl>(&c)) return pages(*m, parent);
        if (auto* m = as<ui::GroupBox>(&c)) return groupBox(*m, parent);
        if (as<ui::Panel>(&c)) return panel(c, parent);
        // A kind this front end does not know yet: a named, empty place keeps the binding visible.
        return panel(c, parent);
    }

    QWidget* groupBox(ui::GroupBox& model, QWidget* parent) {
        auto* w = new QGroupBox(parent);
        w->setObjectName(qs(model.name()));
        fill(model, w);
        QPointer<QGroupBox> guard(w);
        model.changed.connect([guard, &model] {
            if (guard) guard->setTitle(qs(model.caption()));
        });
        w->setTitle(qs(model.caption()));
        binder::bindCommon(model, w);
        return w;
    }

    QWidget* panel(ui::Control& model, QWidget* parent) {
        auto* w = new QFrame(parent);
        w->setObjectName(qs(model.name()));
        fill(model, w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        binder::bindCommon(model, w);
        return w;
    }

    QWidget* pages(ui::PageControl& model, QWidget* parent) {
        auto* tabs = new QTabWidget(parent);
        tabs->setObjectName(qs(model.name()));
        std::vector<std::pair<ui::TabSheet*, QWidget*>> sheets;
        for (ui::Control* child : model.children()) {
            auto* sheet = as<ui::TabSheet>(child);
            if (!sheet) continue;
            QWidget* page = nullptr;
            if (scrollPages_) {
                auto* scroll = new QScrollArea(tabs);
                scroll->setWidgetResizable(true);
                scroll->setFrameShape(QFrame::NoFrame);
                auto* content = new QWidget(scroll);
                fill(*sheet, content);
                scroll->setWidget(content);
                page = scroll;
            } else {
                page = new QWidget(tabs);
                fill(*sheet, page);
            }
            page->setObjectName(qs(sheet->name()));
            tabs->addTab(page, qs(sheet->caption()));
            sheets.emplace_back(sheet, page);
        }
        bindPages(model, tabs, sheets);
        return tabs;
    }

    static void bindPages(ui::PageControl& model, QTabWidget* tabs,
                          std::vector<std::pair<ui::TabSheet*, QWidget*>> sheets) {
        QPointer<QTabWidget> guard(tabs);
        auto refresh = [guard, &model, sheets] {
            if (!guard) return;
            const QSignalBlocker block(guard.data());
            for (auto [sheet, page] : sheets) {
                int index = guard->indexOf(page);
                guard->setTabText(index, qs(sheet->caption()));
                guard->setTabVisible(index, sheet->tabVisible());
                guard->setTabEnabled(index, sheet->enabled());
            }
            for (auto [sheet, page] : sheets)
                if (sheet == model.activePage()) guard->setCurrentWidget(page);
            guard->setEnabled(model.enabled());
            guard->setVisible(model.visible());
        };
        for (auto [sheet, page] : sheets) sheet->changed.connect(refresh);
        model.changed.connect(refresh);
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [sheets, refresh, tabs](int index) {
            QWidget* page = tabs->widget(index);
            for (auto [sheet, w] : sheets)
                if (w == page) sheet->userSelect();
            refresh();  // a refused choice goes back to the model's page
        });
        refresh();
    }

    static void bindGroup(ui::GroupBox& model, QGroupBox* w) {
        QPointer<QGroupBox> guard(w);
        model.changed.connect([guard, &model] {
            if (guard) guard->setTitle(qs(model.caption()));
        });
        w->setTitle(qs(model.caption()));
        binder::bindCommon(model, w);
    }

    // Binds every control of form to the widget of its name under root (a designed form).
    // A control the form file lacks is built as the generic flow would and added to its
    // parent's layout, so a new control is usable before its widget is designed.
    void bindDesigned(ui::Form& form, QWidget* root) {
        std::vector<ui::Control*> built;
        auto insideBuilt = [&built](ui::Control* c) {
            for (ui::Control* p = c->parent(); p; p = p->parent())
                if (std::find(built.begin(), built.end(), p) != built.end()) return true;
            return false;
        };
        for (ui::Control* c : form.controls()) {
            if (as<ui::Timer>(c) || as<ui::MainMenu>(c) || as<ui::MenuItem>(c) || as<ui::StatusBar>(c) ||
                as<ui::TabSheet>(c) || insideBuilt(c))
                continue;
            if (auto* popup = as<ui::PopupMenu>(c)) {
                binder::popupMenu(*popup, window_);
                continue;
            }
            QWidget* w = root->findChild<QWidget*>(qs(c->name()));
            if (!w) {
                QWidget* parent = root;
                if (c->parent() && c->parent() != &form)
                    if (auto* p = root->findChild<QWidget*>(qs(c->parent()->name()))) parent = p;
                if (QWidget* made = build(*c, parent)) {
                    if (auto* formLayout = qobject_cast<QFormLayout*>(parent->layout()))
                        formLayout->addRow(made);
                    else if (parent->layout())
                        parent->layout()->addWidget(made);
                    built.push_back(c);
                }
                continue;
            }
            bindWidget(*c, w);
        }
    }

    void bindWidget(ui::Control& c, QWidget* w) {
        if (auto* m = as<ui::Button>(&c)) {
            if (auto* b = qobject_cast<QPushButton*>(w)) return binder::bind(*m, b);
        } else if (auto* m = as<ui::Label>(&c)) {
            if (auto* l = qobject_cast<QLabel*>(w)) return binder::bind(*m, l);
        } else if (auto* m = as<ui::Edit>(&c)) {
            if (auto* e = qobject_cast<QLineEdit*>(w)) return binder::bind(*m, e);
        } else if (auto* m = as<ui::CheckBox>(&c)) {
            if (auto* b = qobject_cast<QCheckBox*>(w)) return binder::bind(*m, b);
        } else if (auto* m = as<ui::RadioButton>(&c)) {
            if (auto* b = qobject_cast<QRadioButton*>(w)) return binder::bind(*m, b);
        } else if (auto* m = as<ui::ComboBox>(&c)) {
            if (auto* b = qobject_cast<QComboBox*>(w)) return binder::bind(*m, b);
        } else if (auto* m = as<ui::UpDown>(&c)) {
            QLineEdit* associate =
                m->associate() ? window_->findChild<QLineEdit*>(qs(m->associate()->name())) : nullptr;
            return binder::bind(*m, w, associate);
        } else if (auto* m = as<ui::Memo>(&c)) {
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return binder::bind(*m, e);
        } else if (auto* m = as<ui::ProgressBar>(&c)) {
            if (auto* b = qobject_cast<QProgressBar*>(w)) return binder::bind(*m, b);
        } else if (auto* m = as<ui::StringGrid>(&c)) {
            // The form holds a plain table view where the grid goes.
            return replacePlaceholder(w, new GridView(*m, w->parentWidget()));
        } else if (auto* m = as<ui::DataGrid>(&c)) {
            return replacePlaceholder(w, new DataGridView(*m, w->parentWidget()));
        } else if (auto* m = as<ui::TimeChart>(&c)) {
            // A plain widget holds the chart's place: forms need no Qt Charts to be designed.
            return replacePlaceholder(w, new ChartView(*m, w->parentWidget()));
        } else if (auto* m = as<ui::PageControl>(&c)) {
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                std::vector<std::pair<ui::TabSheet*, QWidget*>> sheets;
                for (ui::Control* child : m->children())
                    if (auto* sheet = as<ui::TabSheet>(child))
                        if (auto* page = tabs->findChild<QWidget*>(qs(sheet->name())))
                            sheets.emplace_back(sheet, tabPage(tabs, page));
                return bindPages(*m, tabs, sheets);
            }
        } else if (auto* m = as<ui::GroupBox>(&c)) {
            if (auto* g = qobject_cast<QGroupBox*>(w)) return bindGroup(*m, g);
        }
        binder::bindCommon(c, w);
    }

private:
    // Puts the view where the form's placeholder was, in its layout and with its size policy.
    static void replacePlaceholder(QWidget* placeholder, QWidget* view) {
        view->setSizePolicy(placeholder->sizePolicy());
        QWidget* parent = placeholder->parentWidget();
        if (QLayout* layout = parent ? parent->layout() : nullptr)
            delete layout->replaceWidget(placeholder, view);
        placeholder->setObjectName(QString());
        placeholder->hide();
        placeholder->deleteLater();
    }

    QWidget* window_;
    bool scrollPages_;
};

// ---- one window

FormView::FormView(ui::Form& form) : form_(form) {
    ui::MainMenu* menu = nullptr;
    ui::StatusBar* status = nullptr;
    for (ui::Control* child : form.children()) {
        if (auto* m = as<ui::MainMenu>(child)) menu = m;
        if (auto* s = as<ui::StatusBar>(child)) status = s;
    }
    mainWindow_ = menu || status;

    const DesignedForm* designed = designedForm(form.name());
    if (mainWindow_ && designed) {
        auto* main = new QMainWindow;
        window_.reset(main);
        Builder builder(main, true);
        if (menu) main->setMenuBar(binder::mainMenu(*menu, main));
        auto* central = new QWidget(main);
        designed->setup(central);
        scrollPages(central);
        main->setCentralWidget(central);
        builder.bindDesigned(form, central);
        if (status) main->setStatusBar(binder::statusBar(*status, main));
        fitScreen(main);
        shareWithLog(central);
    } else if (designed) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::Dialog);
        designed->setup(window_.get());
        Builder builder(window_.get(), false);
        builder.bindDesigned(form, window_.get());
    } else if (mainWindow_) {
        auto* main = new QMainWindow;
        window_.reset(main);
        Builder builder(main, true);
        if (menu) main->setMenuBar(binder::mainMenu(*menu, main));
        auto* central = new QWidget(main);
        auto* column = new QVBoxLayout(central);
        auto* splitter = new QSplitter(Qt::Horizontal, central);
        Flow loose(column);
        for (ui::Control* child : form.children()) {
            if (child == status) continue;
            if (isBlock(*child) && !as<ui::ProgressBar>(child)) {
                QWidget* w = builder.build(*child, splitter);
                splitter->addWidget(w);
                // The pages get most of the width, the event log the rest.
                splitter->setStretchFactor(splitter->indexOf(w), as<ui::PageControl>(child) ? 3 : 2);
            } else {
                builder.place(*child, central, loose);
            }
        }
        column->addWidget(splitter, 1);
        main->setCentralWidget(central);
        if (status) main->setStatusBar(binder::statusBar(*status, main));
        fitScreen(main);
    } else {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::Dialog);
        Builder builder(window_.get(), false);
        builder.fill(form, window_.get());
    }
    window_->setObjectName(qs(form.name()));
    if (form.minimiseMaximise && !mainWindow_) {
        // A window of its own rather than a dialog, so the window system offers minimise and
        // maximise. The close box stays: it runs the same close as the window's own button, and
        // without it some window systems leave no way to close the window from its frame.
        window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    }
    if (const DialogKeys* keys = dialogKeys(form)) orderDialogButtons(window_.get(), *keys);
    if (form.modal) window_->setWindowModality(Qt::ApplicationModal);
    if (form.stayOnTop) window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (const FixedSize* size = fixedSize(form))
        window_->setFixedSize(size->width, size->height);
    else if (!mainWindow_)
        window_->adjustSize();
    if (const TextRoom* room = textRoom(form)) openWithRoom(window_.get(), *room);
    new WindowEvents(form, window_.get());

    QPointer<QWidget> guard(window_.get());
    form.changed.connect([this, guard] {
        if (guard) refreshWindow();
    });
    form.raiseRequested.connect([guard] {
        if (!guard || !guard->isVisible()) return;
        guard->raise();
        guard->activateWindow();
    });
    refreshWindow();
}

FormView::~FormView() = default;

QObject* FormView::bound(std::string_view controlName) const {
    QString name = qs(std::string(controlName));
    if (window_->objectName() == name) return window_.get();
    return window_->findChild<QObject*>(name);
}

void FormView::refreshWindow() {
    // Showing or activating a window may send events that change the form again.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        refreshOnce();
    } while (refreshAgain_);
    refreshing_ = false;
}

void FormView::refreshOnce() {
    QWidget* w = window_.get();
    if (w->windowTitle() != qs(form_.caption())) w->setWindowTitle(qs(form_.caption()));
    bool onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (onTop != form_.stayOnTop) {
        w->setWindowFlag(Qt::WindowStaysOnTopHint, form_.stayOnTop);  // hides the window
        refreshAgain_ = true;
    }
    bool shown = false;
    if (form_.visible() && !w->isVisible()) {
        if (!form_.modal != (w->windowModality() == Qt::NonModal))
            w->setWindowModality(form_.modal ? Qt::ApplicationModal : Qt::NonModal);
        if (form_.centredOverMain) placeCentred();
        w->show();
        w->raise();
        shown = true;
    } else if (!form_.visible() && w->isVisible()) {
        w->hide();
    }
    bool becameActive = form_.active() && !wasActive_;
    wasActive_ = form_.active();
    if (becameActive && w->isVisible()) w->activateWindow();
    // Focus follows the model when it moves or the window appears, never on other changes, so
    // a click on a widget the model does not know keeps its focus.
    bool focusMoved = form_.focused() != appliedFocus_;
    appliedFocus_ = form_.focused();
    if ((focusMoved || shown) && !form_.focused().empty() && w->isVisible()) {
        auto* target = qobject_cast<QWidget*>(bound(form_.focused()));
        if (target && target != w && !target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
    }
}

// Moves the hidden window so that it opens centred over the main window, or over the screen
// while the main window is hidden; it never opens past the screen's edges.
void FormView::placeCentred() {
    QWidget* w = window_.get();
    QScreen* screen = centreOver_ && centreOver_->isVisible() ? centreOver_->screen() : w->screen();
    QRect over = centreOver_ && centreOver_->isVisible() ? centreOver_->frameGeometry()
                 : screen                                 ? screen->availableGeometry()
                                                          : QRect();
    if (over.isEmpty()) return;
    // The frame the window system puts around it, where it says so before the window shows.
    w->winId();
    const QMargins margins = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
    QRect frame(QPoint(0, 0), w->size().grownBy(margins));
    frame.moveCenter(over.center());
    if (screen) {
        const QRect room = screen->availableGeometry();
        frame.moveRight(std::min(frame.right(), room.right()));
        frame.moveBottom(std::min(frame.bottom(), room.bottom()));
        frame.moveLeft(std::max(frame.left(), room.left()));
        frame.moveTop(std::max(frame.top(), room.top()));
    }
    w->move(frame.topLeft());
}

// ---- all windows

Views::Views(ui::Desktop& desktop, QtDialogs* dialogs)
    : dialogs_(dialogs), translation_(std::make_unique<QtTranslation>(desktop)) {
    for (ui::Form* form : desktop.forms()) views_.push_back(std::make_unique<FormView>(*form));
    QWidget* mainWindow = nullptr;
    for (const auto& v : views_)
        if (v->isMainWindow() && !mainWindow) mainWindow = v->window();
    for (const auto& v : views_)
        if (v->window() != mainWindow) v->setCentreOver(mainWindow);
    if (dialogs_) dialogs_->setOwnerLookup([this](const std::string& name) { return window(name); });
    // The form remembers which control has the focus, so its tab order starts from there.
    focusTracking_ =
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
            if (!now) return;
            FormView* view = viewOfWindow(now->window());
            if (!view) return;
            for (QWidget* w = now; w && w != view->window(); w = w->parentWidget()) {
                if (w->objectName().isEmpty()) continue;
                if (view->form().find(w->objectName().toStdString())) {
                    view->form().setFocus(w->objectName().toStdString());
                    return;
                }
            }
        });
}

Views::~Views() {
    QObject::disconnect(focusTracking_);
    if (dialogs_) dialogs_->setOwnerLookup({});
}

FormView* Views::view(std::string_view formName) const {
    for (const auto& v : views_)
        if (v->form().name() == formName) return v.get();
    return nullptr;
}

QWidget* Views::window(std::string_view formName) const {
    FormView* v = view(formName);
    return v ? v->window() : nullptr;
}

FormView* Views::viewOfWindow(const QWidget* window) const {
    for (const auto& v : views_)
        if (v->window() == window) return v.get();
    return nullptr;
}

}  // namespace gui
