#pragma once
// Which Qt class stands for which kind of control model.
#include <QObject>
#include <algorithm>
#include <array>
#include <string_view>

namespace testing_qt {

struct KindClass {
    std::string_view kind;
    const char* qtClass;
};

inline constexpr std::array kKindClasses{
    KindClass{"Button", "QPushButton"},   KindClass{"Edit", "QLineEdit"},
    KindClass{"CheckBox", "QCheckBox"},   KindClass{"RadioButton", "QRadioButton"},
    KindClass{"ComboBox", "QComboBox"},   KindClass{"UpDown", "QWidget"},
    KindClass{"Label", "QLabel"},         KindClass{"GroupBox", "QGroupBox"},
    KindClass{"Panel", "QFrame"},         KindClass{"PageControl", "QTabWidget"},
    KindClass{"TabSheet", "QWidget"},     KindClass{"StringGrid", "QTableView"},
    KindClass{"Memo", "QPlainTextEdit"},  KindClass{"ProgressBar", "QProgressBar"},
    KindClass{"StatusBar", "QStatusBar"}, KindClass{"MainMenu", "QMenuBar"},
    KindClass{"PopupMenu", "QMenu"},      KindClass{"MenuItem", "QObject"},
    KindClass{"DataGrid", "QTableView"},  KindClass{"TimeChart", "QChartView"},
};

// The Qt class for a kind, or nullptr for a kind without a row.
inline const char* qtClassOf(std::string_view kind) {
    auto row = std::find_if(kKindClasses.begin(), kKindClasses.end(),
                            [kind](const KindClass& k) { return k.kind == kind; });
    return row == kKindClasses.end() ? nullptr : row->qtClass;
}

}  // namespace testing_qt
