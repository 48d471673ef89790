#pragma once
// The windows of the program: one top-level widget per form, built from its control models.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

class QBoxLayout;

namespace gui {

class QtDialogs;
class QtTranslation;

// One window. A form with a main menu or a status bar becomes a QMainWindow (menu bar, its pages
// and event log side by side, status bar); any other form a small dialog-like window.
class FormView {
public:
    explicit FormView(ui::Form& form);
    ~FormView();
    FormView(const FormView&) = delete;
    FormView& operator=(const FormView&) = delete;

    ui::Form& form() const { return form_; }
    QWidget* window() const { return window_.get(); }
    bool isMainWindow() const { return mainWindow_; }
    // The widget (or menu action) bound to a control model of this form.
    QObject* bound(std::string_view controlName) const;
    // The window a form that opens centred over the main window centres on.
    void setCentreOver(QWidget* mainWindow) { centreOver_ = mainWindow; }

private:
    class Builder;
    class WindowEvents;
    void refreshWindow();
    void refreshOnce();
    void placeCentred();

    ui::Form& form_;
    std::unique_ptr<QWidget> window_;
    bool mainWindow_ = false;
    bool refreshing_ = false, refreshAgain_ = false;
    bool wasActive_ = false;
    std::string appliedFocus_;
    QPointer<QWidget> centreOver_;
};

// Views of every form of a desktop, in the desktop's order; message boxes are owned by the
// window of the form that asks for them.
class Views {
public:
    explicit Views(ui::Desktop& desktop, QtDialogs* dialogs = nullptr);
    ~Views();

    const std::vector<std::unique_ptr<FormView>>& all() const { return views_; }
    FormView* view(std::string_view formName) const;
    QWidget* window(std::string_view formName) const;

private:
    FormView* viewOfWindow(const QWidget* window) const;
    std::vector<std::unique_ptr<FormView>> views_;
    QtDialogs* dialogs_;
    std::unique_ptr<QtTranslation> translation_;
    QMetaObject::Connection focusTracking_;
};

}  // namespace gui
