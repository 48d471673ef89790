#pragma once
// Binds one control model to one Qt widget of the same objectName, both ways: model changes
// refresh the widget, user actions on the widget call the model's user methods.
#include <QString>
#include <optional>
#include <string>

#include "ui/ui.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QWidget;

namespace gui {

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The character a key press means to a key filter, or nullopt for keys that only move or edit
// (arrows, Delete, Ctrl shortcuts): those go to the widget unfiltered.
std::optional<char> keyChar(const QKeyEvent& event);

// A log line as the memo shows it: a lone carriage return is an empty line.
QString memoLine(const std::string& line);

namespace binder {

// Enabled and visible, for every widget.
void bindCommon(ui::Control& control, QWidget* widget);

QPushButton* button(ui::Button& model, QWidget* parent);
QLabel* label(ui::Label& model, QWidget* parent);
QLineEdit* edit(ui::Edit& model, QWidget* parent);
QCheckBox* checkBox(ui::CheckBox& model, QWidget* parent);
QRadioButton* radioButton(ui::RadioButton& model, QWidget* parent);
QComboBox* comboBox(ui::ComboBox& model, QWidget* parent);
// Two arrow buttons; the up and down keys in the associated edit step it too.
QWidget* upDown(ui::UpDown& model, QWidget* parent, QLineEdit* associate);
QPlainTextEdit* memo(ui::Memo& model, QWidget* parent);
QProgressBar* progressBar(ui::ProgressBar& model, QWidget* parent);
QStatusBar* statusBar(ui::StatusBar& model, QWidget* parent);
// The same bindings onto widgets that exist already (those of a designed form).
void bind(ui::Button& model, QPushButton* widget);
void bind(ui::Label& model, QLabel* widget);
void bind(ui::Edit& model, QLineEdit* widget);
void bind(ui::CheckBox& model, QCheckBox* widget);
void bind(ui::RadioButton& model, QRadioButton* widget);
void bind(ui::ComboBox& model, QComboBox* widget);
void bind(ui::UpDown& model, QWidget* widget, QLineEdit* associate);
void bind(ui::Memo& model, QPlainTextEdit* widget);
void bind(ui::ProgressBar& model, QProgressBar* widget);
QMenuBar* mainMenu(ui::MainMenu& model, QWidget* parent);
// A context menu of the window; it opens where the mouse is when the model asks.
QMenu* popupMenu(ui::PopupMenu& model, QWidget* window);

}  // namespace binder

}  // namespace gui
