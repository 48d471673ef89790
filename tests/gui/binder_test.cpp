// Every kind of control model behind its Qt widget: same names, user input reaches the model,
// model changes reach the widget.
#include "gui/binder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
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
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cctype>
#include <functional>

#include "gui/grid_view.h"
#include "gui/kind_classes.h"
#include "gui/platform_qt_scheduler.h"
#include "gui/qt_test_app.h"
#include "gui/views.h"
#include "ui/ui.h"

namespace {

using testing_qt::flush;

// A main window with one control of every kind.
struct MainTestForm : ui::Form {
    explicit MainTestForm(platform::Scheduler& s) : ui::Form("MainTest", "Main test window"), scheduler(s) {}
    // Declared ahead of the controls because members are built in declaration order and
    // Timer_respond takes this reference when it is constructed.
    platform::Scheduler& scheduler;

    // Each control is handed its parent, so a parent must be declared before its children:
    // MainMenu1, then File1, then Open1.
    ui::MainMenu MainMenu1{this, "MainMenu1"};
    ui::MenuItem File1{&MainMenu1, "File1", "File"};
    ui::MenuItem Open1{&File1, "Open1", "Open", "Ctrl+O"};
    ui::MenuItem Language1{&MainMenu1, "Language1", "Language"};
    ui::MenuItem English1{&Language1, "English1", "English"};
    ui::MenuItem Italian1{&Language1, "Italian1", "Italian"};

    ui::PageControl PageControl1{this, "PageControl1"};
    ui::TabSheet TabSheet1{&PageControl1, "TabSheet1", "First"};
    ui::TabSheet TabSheet2{&PageControl1, "TabSheet2", "Second"};

    ui::GroupBox Group_search{&TabSheet1, "Group_search"};
    ui::Label Label1{&Group_search, "Label1"};
    ui::Edit Edit_min{&Group_search, "Edit_min"};
    // The control is tied to Edit_min and limited to 0 to 5; the up-down test relies on these
    // bounds.
    ui::UpDown UD_min{&Group_search, "UD_min", &Edit_min, 0, 5};
    ui::Button Butt_find{&Group_search, "Butt_find"};
    ui::CheckBox Check_nke{&Group_search, "Check_nke"};
    ui::RadioButton Radio_a{&Group_search, "Radio_a"};
    ui::RadioButton Radio_b{&Group_search, "Radio_b"};
    ui::ComboBox Combo_speed{&Group_search, "Combo_speed"};
    ui::ComboBox Combo_parity{&Group_search, "Combo_parity"};

    ui::StringGrid Grid_meters{&TabSheet2, "Grid_meters", 3, 3};
    ui::ProgressBar Progress1{&TabSheet2, "Progress1"};
    ui::DataGrid Grid_history{&TabSheet2, "Grid_history", {"Time", "Value"}};
    ui::TimeChart Chart_history{&TabSheet2, "Chart_history"};

    ui::Panel Panel_log{this, "Panel_log"};
    ui::Memo Memo_current{&Panel_log, "Memo_current"};
    ui::Button BitBtn5{&Panel_log, "BitBtn5"};

    ui::PopupMenu ContextMenu{this, "ContextMenu"};
    ui::MenuItem Readselected1{&ContextMenu, "Readselected1", "Read selected", "F1"};

    // The numbers are panel widths; a later test expects 150 as the maximum width of the first
    // panel.
    ui::StatusBar StatusBar1{this, "StatusBar1", {150, 400, 50}};
    ui::Timer Timer_respond{this, "Timer_respond", scheduler, 500};
};

// A small dialog window: a password edit and a tab order.
struct DialogTestForm : ui::Form {
    // Set while the form is constructed, hence before build(), so that the window can be created
    // with the matching flag.
    DialogTestForm() : ui::Form("DialogTest", "Dialog test ") { stayOnTop = true; }
    ui::Label Label_user{this, "Label_user"};
    ui::Edit Edit_user{this, "Edit_user"};
    ui::Label Label_password{this, "Label_password"};
    ui::Edit Edit_password{this, "Edit_password"};
    ui::Button Butt_ok{this, "Butt_ok"};
};

// The order of the members matters. The scheduler comes before the main form, which keeps a
// reference to it, and the views come last, so they are destroyed while the forms and the desktop
// they were built from still exist.
class BinderTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    BinderTest() {
        // The forms join the desktop in the constructor body, when both are complete, and before
        // any views are built from it.
        desktop.add(main);
        desktop.add(dialog);
    }

    // Kept apart from the constructor so that a test can first set handlers, items and limits on
    // the models. The views pointer is null until this has run, so widget() may be used only
    // afterwards.
    void build() { views = std::make_unique<gui::Views>(desktop); }

    template <typename W>
    W* widget(ui::Form& form, const std::string& name) {
        // The widget is found by the name of its model. The cast then gives null when the object
        // is missing or of another class, so a wrong kind shows up as a null pointer.
        QObject* o = views->view(form.name())->bound(name);
        return qobject_cast<W*>(o);
    }

    gui::QtScheduler scheduler;
    ui::Desktop desktop;
    MainTestForm main{scheduler};
    DialogTestForm dialog;
    std::unique_ptr<gui::Views> views;
};

TEST_F(BinderTest, EveryControlModelHasAWidgetOfItsNameAndKind) {
    build();
    std::set<std::string_view> kindsSeen;
    for (ui::Form* form : desktop.forms()) {
        gui::FormView* view = views->view(form->name());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->window()->objectName().toStdString(), form->name());
        for (ui::Control* c : form->controls()) {
            if (c->kind() == "Timer") {
                // The timer leaves the loop before its kind is noted, so it does not count towards
                // the total compared below.
                EXPECT_EQ(view->bound(c->name()), nullptr) << "a timer has no widget";
                continue;
            }
            kindsSeen.insert(c->kind());
            QObject* bound = view->bound(c->name());
            ASSERT_NE(bound, nullptr) << c->name();
            const char* qtClass = testing_qt::qtClassOf(c->kind());
            ASSERT_NE(qtClass, nullptr) << "unknown kind " << c->kind();
            EXPECT_TRUE(bound->inherits(qtClass))
                << c->name() << " is a " << bound->metaObject()->className();
        }
    }
    // Each noted kind has already been found in the class table, so equal sizes mean that no kind
    // of the table was left out. A kind added there needs a control in one of the two test forms.
    EXPECT_EQ(kindsSeen.size(), testing_qt::kKindClasses.size()) << "the test forms cover every kind";
    // A leaf menu item is an action; one with items of its own is a sub-menu.
    EXPECT_TRUE(views->view("MainTest")->bound("Open1")->inherits("QAction"));
    EXPECT_TRUE(views->view("MainTest")->bound("File1")->inherits("QMenu"));
    EXPECT_TRUE(views->window("MainTest")->inherits("QMainWindow"));
    EXPECT_FALSE(views->window("DialogTest")->inherits("QMainWindow"));
    EXPECT_TRUE(views->window("DialogTest")->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(BinderTest, ClicksOnButtonsCheckBoxesRadiosAndMenusReachTheModel) {
    int finds = 0, opens = 0, nkeClicks = 0;
    main.Butt_find.onClick = [&] { ++finds; };
    main.Open1.onClick = [&] { ++opens; };
    main.Check_nke.onClick = [&] { ++nkeClicks; };
    // The handler moves the check mark between the two items itself; the actions are expected to
    // follow both model calls.
    main.English1.onClick = [&] {
        main.English1.setChecked(true);
        main.Italian1.setChecked(false);
    };
    build();
    main.show();
    // The window is shown and its events are processed first, so that the mouse clicks meet
    // widgets that have been laid out.
    flush();

    auto* find = widget<QPushButton>(main, "Butt_find");
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_EQ(finds, 1);
    // A disabled group disables its children's input, in the model and on screen.
    main.Group_search.setEnabled(false);
    // It is enough that one of the two is disabled, so the check does not depend on whether the
    // state is read from the button or from its group.
    EXPECT_FALSE(find->isEnabled() && widget<QGroupBox>(main, "Group_search")->isEnabled());
    find->click();
    // The count stays at 1: a click on a disabled button is ignored.
    EXPECT_EQ(finds, 1);
    main.Group_search.setEnabled(true);

    auto* check = widget<QCheckBox>(main, "Check_nke");
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(main.Check_nke.checked());
    EXPECT_TRUE(check->isChecked());
    // One click runs the handler once, although the state is held in both the box and the model;
    // the update must not bounce back as a second click.
    EXPECT_EQ(nkeClicks, 1);
    // A program change runs the click handler and shows on the box.
    main.Check_nke.setChecked(false);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(nkeClicks, 2);

    auto* a = widget<QRadioButton>(main, "Radio_a");
    auto* b = widget<QRadioButton>(main, "Radio_b");
    // The second click must clear the first button on both sides, so the model and the widgets are
    // each checked for exactly one selected button.
    a->click();
    b->click();
    EXPECT_TRUE(main.Radio_b.checked());
    EXPECT_FALSE(main.Radio_a.checked());
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());

    widget<QAction>(main, "Open1")->trigger();
    EXPECT_EQ(opens, 1);
    auto* english = widget<QAction>(main, "English1");
    english->trigger();
    EXPECT_TRUE(english->isChecked());
    EXPECT_FALSE(widget<QAction>(main, "Italian1")->isChecked());
    main.Open1.setEnabled(false);
    EXPECT_FALSE(widget<QAction>(main, "Open1")->isEnabled());
    // The shortcut comes from the last constructor argument of Open1 and is kept while the item is
    // disabled.
    EXPECT_EQ(widget<QAction>(main, "Open1")->shortcut(), QKeySequence("Ctrl+O"));
    main.hide();
}

TEST_F(BinderTest, TypedKeysPassTheModelsKeyFilter) {
    // Digits only; lower-case letters become upper case; Enter is seen by the filter.
    std::string keysSeen;
    // The filter gets the key by reference, and what it leaves there is what is typed; kEscape
    // swallows the key. The key is noted before it is changed, so keysSeen holds what was pressed,
    // not what was typed.
    main.Edit_min.onKeyPress = [&](char& key) {
        keysSeen += key;
        // The cast keeps the argument in the range the character functions accept; a negative char
        // would be undefined behaviour.
        if (std::islower(static_cast<unsigned char>(key)))
            key = static_cast<char>(std::toupper(key));
        else if (!std::isdigit(static_cast<unsigned char>(key)) && key != ui::kBackspace && key != 'F')
            key = ui::kEscape;
    };
    main.Edit_min.maxLength = 4;
    build();
    auto* edit = widget<QLineEdit>(main, "Edit_min");
    // Both the widget and the model are emptied, so the texts expected below consist of typed keys
    // alone.
    edit->clear();
    main.Edit_min.setText("");

    // The minus sign is neither a digit nor a letter, so the filter turns it into kEscape and only
    // 1 and 2 arrive.
    QTest::keyClicks(edit, "1-2");
    EXPECT_EQ(main.Edit_min.text(), "12") << "a swallowed key changes nothing";
    EXPECT_EQ(edit->text(), "12");
    QTest::keyClicks(edit, "f");
    EXPECT_EQ(main.Edit_min.text(), "12F") << "the filter's replacement is typed";
    EXPECT_EQ(edit->text(), "12F");
    // With 12F already there, the limit of 4 leaves room for the 3; the 4 and the 5 are dropped.
    QTest::keyClicks(edit, "345");
    EXPECT_EQ(main.Edit_min.text(), "12F3") << "at most maxLength characters";
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(main.Edit_min.text(), "12F");
    QTest::keyClick(edit, Qt::Key_Return);
    // The filter turns Enter into kEscape as well, but only after noting it, so it is seen here
    // while the text stays the same.
    EXPECT_EQ(keysSeen.back(), ui::kReturn);
    EXPECT_EQ(main.Edit_min.text(), "12F");

    // A read-only edit shows its key to the filter but keeps its text.
    main.Edit_min.readOnly = true;
    // A program change still goes through on a read-only edit; only typed keys are held back.
    main.Edit_min.setText("7");
    QTest::keyClicks(edit, "9");
    EXPECT_EQ(main.Edit_min.text(), "7");
    EXPECT_EQ(edit->text(), "7");
    EXPECT_TRUE(edit->isReadOnly());
}

TEST_F(BinderTest, UpDownAndComboBoxInput) {
    main.Combo_speed.setItems({"300", "2400", "9600"});
    main.Combo_speed.setText("300");
    main.Combo_speed.onKeyPress = [](char& key) {
        if (!std::isdigit(static_cast<unsigned char>(key)) && key != ui::kBackspace) key = ui::kEscape;
    };
    main.Combo_parity.editable = false;
    main.Combo_parity.setItems({"None", "Even", "Odd"});
    main.Combo_parity.setText("Even");
    build();

    auto* upDown = widget<QWidget>(main, "UD_min");
    auto* up = upDown->findChild<QToolButton*>("UD_min_up");
    ASSERT_NE(up, nullptr);
    // Seven clicks are more than the range 0 to 5 can take, so the value must stop at 5.
    for (int i = 0; i < 7; ++i) up->click();
    EXPECT_EQ(main.Edit_min.text(), "5") << "clamped to the range";
    EXPECT_EQ(widget<QLineEdit>(main, "Edit_min")->text(), "5");
    // The arrow key goes to the edit, not to the arrow buttons, and still moves the up-down
    // control: from 5 to 4.
    QTest::keyClick(widget<QLineEdit>(main, "Edit_min"), Qt::Key_Down);
    EXPECT_EQ(main.UD_min.position(), 4);

    auto* speed = widget<QComboBox>(main, "Combo_speed");
    EXPECT_TRUE(speed->isEditable());
    EXPECT_EQ(speed->count(), 3);
    EXPECT_EQ(speed->currentText(), "300");
    speed->lineEdit()->clear();
    main.Combo_speed.setText("");
    // The filter swallows the x, so 4800 remains.
    QTest::keyClicks(speed->lineEdit(), "48x00");
    EXPECT_EQ(main.Combo_speed.text(), "4800");
    EXPECT_EQ(speed->count(), 3) << "typing adds nothing to the list";

    auto* parity = widget<QComboBox>(main, "Combo_parity");
    EXPECT_FALSE(parity->isEditable());
    // Even is the second item, hence index 1: the view takes over the text that was set before it
    // was built.
    EXPECT_EQ(parity->currentIndex(), 1);
    // Qt sends this signal when a user picks an item, not when a program changes the index, so
    // sending it stands for a user's choice.
    emit parity->activated(2);
    EXPECT_EQ(main.Combo_parity.text(), "Odd");
    main.Combo_parity.setItems({"None", "Even"});
    // The new list lacks Odd, the text chosen just before, which is why the index below becomes
    // -1.
    EXPECT_EQ(parity->count(), 2);
    EXPECT_EQ(parity->currentIndex(), -1) << "a text not in the list selects nothing";
}

// Opening the list asks the model first (the settings dialog refreshes its port list then), by
// every way Qt opens it; typing into an editable combo box still reaches the model.
TEST_F(BinderTest, OpeningAComboBoxListAsksTheModelFirst) {
    main.Combo_speed.setItems({"300"});
    int asked = 0;
    main.Combo_speed.onDropDown = [&] {
        ++asked;
        // The number of the request goes into the third item, so a list filled before the latest
        // request can be recognised: the second opening must show /dev/ttyUSB2.
        main.Combo_speed.setItems({"300", "2400", "/dev/ttyUSB" + std::to_string(asked)});
    };
    main.Combo_parity.editable = false;
    main.Combo_parity.setItems({"None"});
    int parityAsked = 0;
    main.Combo_parity.onDropDown = [&] { ++parityAsked; };
    build();
    views->window("MainTest")->show();
    auto* speed = widget<QComboBox>(main, "Combo_speed");
    auto* parity = widget<QComboBox>(main, "Combo_parity");
    // Both combo boxes lie on the first tab page, which has to be in front for keys and mouse to
    // reach them.
    main.TabSheet1.userSelect();
    flush();

    struct Case {
        const char* how;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"F4", [&] { QTest::keyClick(speed, Qt::Key_F4); }},
        {"Alt+Down", [&] { QTest::keyClick(speed, Qt::Key_Down, Qt::AltModifier); }},
        {"a press on the arrow", [&] {
             // Five pixels from the right edge is on the arrow, not on the text.
             QTest::mousePress(speed, Qt::LeftButton, {}, QPoint(speed->width() - 5, speed->height() / 2));
         }},
    };
    for (const auto& c : cases) {
        // The count is compared with its value just before, so each way of opening must ask
        // exactly once, whatever the earlier cases did.
        const int before = asked;
        c.open();
        flush();
        EXPECT_EQ(asked, before + 1) << c.how;
        EXPECT_EQ(speed->count(), 3) << c.how << ": the list shows the refreshed items";
        EXPECT_EQ(speed->itemText(2).toStdString(), "/dev/ttyUSB" + std::to_string(asked)) << c.how;
        // The list is closed again so that the next case starts from a closed box and its input
        // does not go to the open list.
        speed->hidePopup();
        flush();
    }

    // The box grows with its longest item, so a device path shows in full.
    main.Combo_speed.setItems({"300", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"});
    flush();
    // The item list changed after the view was built, so the size hint must have been worked out
    // anew to fit the second item.
    EXPECT_GE(speed->sizeHint().width(), speed->fontMetrics().horizontalAdvance(speed->itemText(1)));

    // A press on the text part of an editable combo box edits; it does not open the list.
    const int before = asked;
    QTest::mouseClick(speed, Qt::LeftButton, {}, QPoint(8, speed->height() / 2));
    EXPECT_EQ(asked, before);
    QTest::keyClick(parity, Qt::Key_F4);
    // A combo box that is not editable asks the model in the same way.
    EXPECT_EQ(parityAsked, 1);
    parity->hidePopup();

    speed->setFocus();
    speed->lineEdit()->clear();
    main.Combo_speed.setText("");
    // The keys go to the combo box itself, not to its line edit as in the test before, and must
    // reach the model without a request for the list.
    QTest::keyClicks(speed, "9600");
    EXPECT_EQ(main.Combo_speed.text(), "9600") << "typing reaches the model";
    EXPECT_EQ(asked, before);

    main.Combo_speed.setEnabled(false);
    QTest::keyClick(speed, Qt::Key_F4);
    EXPECT_EQ(asked, before) << "a disabled combo box opens nothing";
}

TEST_F(BinderTest, ModelChangesShowInTheWidgets) {
    // Appended before the views exist, so the text checked below also proves that the view starts
    // with the lines already in the model.
    main.Memo_current.append("first");
    build();
    main.Butt_find.setCaption("Find");
    EXPECT_EQ(widget<QPushButton>(main, "Butt_find")->text(), "Find");
    main.Label1.setCaption("Address:");
    EXPECT_EQ(widget<QLabel>(main, "Label1")->text(), "Address:");
    main.Group_search.setCaption("Search");
    EXPECT_EQ(widget<QGroupBox>(main, "Group_search")->title(), "Search");
    main.setCaption("Renamed");
    EXPECT_EQ(views->window("MainTest")->windowTitle(), "Renamed");

    main.Butt_find.setVisible(false);
    // The window is never shown in this test, so isVisible() would be false for each child;
    // isHidden() tells whether the widget itself was hidden.
    EXPECT_TRUE(widget<QPushButton>(main, "Butt_find")->isHidden());
    main.Butt_find.setVisible(true);
    EXPECT_FALSE(widget<QPushButton>(main, "Butt_find")->isHidden());
    main.Check_nke.setEnabled(false);
    EXPECT_FALSE(widget<QCheckBox>(main, "Check_nke")->isEnabled());

    auto* tabs = widget<QTabWidget>(main, "PageControl1");
    main.TabSheet2.setTabVisible(false);
    EXPECT_FALSE(tabs->isTabVisible(1));
    main.TabSheet2.setTabVisible(true);
    EXPECT_TRUE(tabs->isTabVisible(1));
    // The second page is made active first, so that choosing tab 0 below is a real change and Qt
    // reports it.
    main.PageControl1.setActivePage(&main.TabSheet2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    main.TabSheet1.setCaption("Renamed tab");
    EXPECT_EQ(tabs->tabText(0), "Renamed tab");
    // A user's tab click selects the page in the model.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(main.PageControl1.activePage(), &main.TabSheet1);

    auto* memo = widget<QPlainTextEdit>(main, "Memo_current");
    main.Memo_current.append("second");
    main.Memo_current.append("\r");
    EXPECT_EQ(memo->toPlainText(), "first\nsecond\n") << "a lone carriage return is an empty line";
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    main.Memo_current.clear();
    EXPECT_EQ(memo->toPlainText(), "");

    main.StatusBar1.setPanelText(0, "COM3 - 2400,8,Even");
    // The panel labels are found by the name of the bar followed by their index.
    auto* panel = widget<QStatusBar>(main, "StatusBar1")->findChild<QLabel*>("StatusBar1_panel0");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), "COM3 - 2400,8,Even");
    EXPECT_EQ(panel->maximumWidth(), 150);

    main.Progress1.maximum = 10;
    // The maximum is set before the position, and the bar must show both after this call.
    main.Progress1.setPosition(4);
    EXPECT_EQ(widget<QProgressBar>(main, "Progress1")->value(), 4);
    EXPECT_EQ(widget<QProgressBar>(main, "Progress1")->maximum(), 10);

    main.Edit_min.setText("3");
    EXPECT_EQ(widget<QLineEdit>(main, "Edit_min")->text(), "3");
    dialog.Edit_password.passwordChar = '*';
    dialog.Edit_password.setText("secret");
    // The password character makes the widget hide its text, while the model holds it in clear.
    EXPECT_EQ(widget<QLineEdit>(dialog, "Edit_password")->echoMode(), QLineEdit::Password);
}

TEST_F(BinderTest, GridShowsCellsAndPassesMouseAndKeys) {
    main.Grid_meters.setCell(0, 0, "ID ");
    // The model takes the column first and then the row, whereas Qt's index takes the row first.
    // The cell set here as (1, 0) is therefore read below as index(0, 1).
    main.Grid_meters.setCell(1, 0, "Addr. ");
    main.Grid_meters.setColWidth(0, 101);
    std::vector<ui::GridMouse> ups;
    std::vector<ui::GridKey> downs, releases;
    int doubleClicks = 0;
    main.Grid_meters.onMouseUp = [&](const ui::GridMouse& m) { ups.push_back(m); };
    main.Grid_meters.onDblClick = [&] { ++doubleClicks; };
    main.Grid_meters.onKeyDown = [&](const ui::GridKey& k) { downs.push_back(k); };
    main.Grid_meters.onKeyUp = [&](const ui::GridKey& k) { releases.push_back(k); };
    // The style function is called with column and row as well; row 0 is the header and gets the
    // button colour.
    main.Grid_meters.cellStyle = [](int, int row) {
        return row == 0 ? ui::CellStyle{ui::CellStyle::Colour::WindowText, ui::CellStyle::Colour::ButtonFace}
                        : ui::CellStyle{ui::CellStyle::Colour::WindowText, ui::CellStyle::Colour::Window};
    };
    // The grid lies on the second page, which must be in front for its cells to have a place on
    // screen to click.
    main.PageControl1.setActivePage(&main.TabSheet2);
    build();
    auto* grid = widget<QTableView>(main, "Grid_meters");
    ASSERT_NE(grid, nullptr);
    views->window("MainTest")->show();
    flush();

    QAbstractItemModel* cells = grid->model();
    EXPECT_EQ(cells->rowCount(), 3);
    EXPECT_EQ(cells->columnCount(), 3);
    EXPECT_EQ(cells->index(0, 1).data().toString(), "Addr. ");
    EXPECT_EQ(grid->columnWidth(0), 101);
    main.Grid_meters.setCell(0, 2, "12345678");
    EXPECT_EQ(cells->index(2, 0).data().toString(), "12345678");
    main.Grid_meters.setRowCount(5);
    EXPECT_EQ(cells->rowCount(), 5);
    main.Grid_meters.setColCount(4);
    EXPECT_EQ(cells->columnCount(), 4);
    grid->grab();  // paints every visible cell through the model's cell style

    // This is row 2, column 1. The rectangle is in the coordinates of the viewport, so the mouse
    // events are sent to the viewport and not to the grid.
    QRect cell = grid->visualRect(cells->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    EXPECT_EQ(main.Grid_meters.row(), 2) << "a click selects the cell";
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].row, 2);
    EXPECT_EQ(ups[0].col, 1);
    EXPECT_TRUE(ups[0].modifiers.ctrl);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(doubleClicks, 1);
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cell.center());
    // The double click brings releases of its own, so the right click is looked up as the last
    // entry and not by a fixed index.
    EXPECT_EQ(ups.back().button, ui::MouseButton::Right);

    QTest::keyClick(grid, Qt::Key_Delete);
    QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_F1);
    // The modifier keys come as keys of their own, as they did in the original toolkit.
    std::erase_if(downs, [](const ui::GridKey& k) { return k.code == ui::GridKey::Code::Other; });
    std::erase_if(releases, [](const ui::GridKey& k) { return k.code == ui::GridKey::Code::Other; });
    ASSERT_GE(downs.size(), 3u);
    EXPECT_EQ(downs[0].code, ui::GridKey::Code::Delete);
    EXPECT_EQ(downs[1].code, ui::GridKey::Code::Char);
    EXPECT_EQ(downs[1].ch, 'S');
    EXPECT_TRUE(downs[1].modifiers.ctrl);
    ASSERT_GE(releases.size(), 3u);
    EXPECT_EQ(releases[2].code, ui::GridKey::Code::F1);
    QTest::keyClick(grid, Qt::Key_Down);
    // The click left the current row at 2, so Down leads to 3; the three Up keys that follow give
    // 2, 1 and again 1.
    EXPECT_EQ(main.Grid_meters.row(), 3) << "arrow keys move the current row";
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(main.Grid_meters.row(), 1) << "never onto the header row";
}

TEST_F(BinderTest, WindowsFollowTheirFormsAndTheCloseButtonClosesTheForm) {
    int closes = 0, activations = 0;
    dialog.onClose = [&] { ++closes; };
    dialog.onActivate = [&] { ++activations; };
    build();
    QWidget* window = views->window("DialogTest");
    EXPECT_FALSE(window->isVisible());
    dialog.show();
    EXPECT_TRUE(window->isVisible());
    // Showing the form counts as one activation, not two, although both the form and its window
    // take part.
    EXPECT_EQ(activations, 1);
    // Closing from the window's side must run the form's handler once and leave both the form and
    // the window hidden.
    window->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(dialog.visible());
    EXPECT_FALSE(window->isVisible());

    // The window becoming active activates the form.
    main.show();
    dialog.show();
    EXPECT_TRUE(dialog.active());
    QEvent activate(QEvent::WindowActivate);
    // The event is sent by hand, so the result does not depend on a window manager passing the
    // focus. Only one form is active at a time: main gains what the dialog loses.
    QApplication::sendEvent(views->window("MainTest"), &activate);
    EXPECT_TRUE(main.active());
    EXPECT_FALSE(dialog.active());
    dialog.hide();
    main.hide();
    flush();
}

TEST_F(BinderTest, TabFollowsTheFormsTabOrderAndThePopupMenuOpensOnRequest) {
    // The names give the order of the Tab key and leave the two labels out; the order is set
    // before the views are built.
    dialog.tabOrder = {"Edit_user", "Edit_password", "Butt_ok"};
    int reads = 0;
    main.Readselected1.onClick = [&] { ++reads; };
    build();
    dialog.show();
    flush();
    // The focus is set through the form and then moved by a key on the widget, so the form must
    // learn of a change it did not make.
    dialog.setFocus("Edit_user");
    auto* user = widget<QLineEdit>(dialog, "Edit_user");
    QTest::keyClick(user, Qt::Key_Tab);
    EXPECT_EQ(dialog.focused(), "Edit_password");
    EXPECT_TRUE(widget<QLineEdit>(dialog, "Edit_password")->hasFocus());

    auto* menu = widget<QMenu>(main, "ContextMenu");
    main.show();
    main.ContextMenu.popup(10, 10);
    // The menu is open while the test goes on, so popup() must return at once and not wait for a
    // choice.
    EXPECT_TRUE(menu->isVisible());
    QAction* read = widget<QAction>(main, "Readselected1");
    // The view adds the mnemonic sign to the caption and puts the key behind a tab, where a Qt
    // menu shows it in its shortcut column.
    EXPECT_EQ(read->text(), "&Read selected\tF1");
    read->trigger();
    EXPECT_EQ(reads, 1);
    menu->hide();
    dialog.hide();
    main.hide();
    flush();
}

// The view drops the lines the model drops, also lines that are several blocks of the view.
TEST_F(BinderTest, TheLogViewHoldsWhatTheModelHolds) {
    main.Memo_current.maxLines = 10;
    // One model line with a line break inside becomes two blocks of the view, and here it is
    // already present when the view is built.
    main.Memo_current.append("before\r\nbuilt");
    build();
    auto* memo = widget<QPlainTextEdit>(main, "Memo_current");
    // The expected text is rebuilt from the model's current lines, each converted the way the view
    // shows it, so the comparison covers whatever the model has kept.
    const auto shown = [&] {
        QStringList lines;
        for (const auto& line : main.Memo_current.lines()) lines << gui::memoLine(line);
        return lines.join('\n');
    };
    for (int i = 0; i < 45; ++i)
        main.Memo_current.append(i % 4 == 0 ? "two\r\nblocks " + std::to_string(i) : "line " + std::to_string(i));
    EXPECT_LE(main.Memo_current.lines().size(), 10u);
    // 46 lines were appended, one before the build and 45 in the loop. With 37 dropped, 9 remain,
    // and the notice in front makes 10, the limit. A line of two blocks counts once.
    EXPECT_EQ(main.Memo_current.lines().front(), "(37 older lines dropped)");
    EXPECT_EQ(memo->toPlainText(), shown());
    // With undo switched on, the widget would go on holding the text that was removed from it.
    EXPECT_FALSE(memo->isUndoRedoEnabled());
    main.Memo_current.clear();
    main.Memo_current.append("after");
    // Clearing also removes the notice about dropped lines, so only the new line is shown.
    EXPECT_EQ(memo->toPlainText(), "after");
}

TEST(Binder, KeyCharsAndMemoLines) {
    // This test has no fixture, so it asks for the Qt application itself before it creates events.
    testing_qt::app();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<char> expected;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 'a'},
        {Qt::Key_5, Qt::NoModifier, "5", '5'},
        {Qt::Key_Backspace, Qt::NoModifier, "", ui::kBackspace},
        {Qt::Key_Return, Qt::NoModifier, "\r", ui::kReturn},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", ui::kReturn},
        {Qt::Key_Escape, Qt::NoModifier, "", ui::kEscape},
        {Qt::Key_Left, Qt::NoModifier, "", std::nullopt},
        {Qt::Key_Delete, Qt::NoModifier, "", std::nullopt},
        {Qt::Key_C, Qt::ControlModifier, "\x03", std::nullopt},
        {Qt::Key_E, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"), static_cast<char>(0xc3)},
    };
    for (const auto& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        // Keys without a character give no value, and so does Ctrl+C although its event carries
        // the text 0x03. A letter outside ASCII gives the first byte of its UTF-8 form: é is c3
        // a9, so c3 is returned.
        EXPECT_EQ(gui::keyChar(event), c.expected) << c.text.toStdString();
    }
    EXPECT_EQ(gui::memoLine("\r"), "");
    // A carriage return with a line feed becomes a single line break; the trailing space in the
    // next case is kept.
    EXPECT_EQ(gui::memoLine("a\r\nb"), "a\nb");
    EXPECT_EQ(gui::memoLine("Respond: 10 7B "), "Respond: 10 7B ");
}

}  // namespace
