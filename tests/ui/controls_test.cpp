// What the handlers rely on in the control models.
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/world/virtual_scheduler.h"
#include "ui/ui.h"

namespace {

// Members are built in the order of declaration, and every control takes its parent by address, so
// parents stand before their children and edit before the upDown that writes to it. The order is
// also that of the form's list of controls, so a new member changes the count checked below.
struct TestForm : ui::Form {
    TestForm() : ui::Form("TestForm", "Test") {}
    ui::GroupBox group{this, "group"};
    ui::Button button{&group, "button"};
    ui::CheckBox box{&group, "box"};
    ui::Edit edit{&group, "edit"};
    // The range is 300 to 30000 and one step is 10.
    ui::UpDown upDown{&group, "upDown", &edit, 300, 30000, 10};
    ui::Edit plain{this, "plain"};
    ui::ComboBox combo{this, "combo"};
    ui::RadioButton radioA{&group, "radioA"};
    ui::RadioButton radioB{&group, "radioB"};
    ui::StringGrid grid{this, "grid", 3, 2};
    ui::MainMenu menu{this, "menu"};
    ui::MenuItem item{&menu, "item", "Item"};
    ui::PageControl pages{this, "pages"};
    ui::TabSheet first{&pages, "first", "First"};
    ui::TabSheet second{&pages, "second", "Second"};
};

TEST(Controls, NamesAreRegisteredInCreationOrder) {
    TestForm f;
    EXPECT_EQ(f.find("upDown"), &f.upDown);
    EXPECT_EQ(f.find("missing"), nullptr);
    EXPECT_EQ(f.controls().front(), &f.group);
    // Controls inside the group, the menu and the pages count as well as those placed directly on
    // the form.
    EXPECT_EQ(f.controls().size(), 15u);
}

TEST(Controls, DisabledOrHiddenParentsMakeChildrenUnusable) {
    TestForm f;
    int clicks = 0;
    f.button.onClick = [&] { ++clicks; };
    f.button.userClick();
    // The button's own state doesn't change; usable takes the parent into account, and enabling
    // the group is enough to bring the button back.
    f.group.setEnabled(false);
    f.button.userClick();
    f.box.userClick();
    EXPECT_FALSE(f.button.usable());
    f.group.setEnabled(true);
    f.group.setVisible(false);
    f.button.userClick();
    // Only the first click counted: the second met a disabled group and the third a hidden one.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(f.box.checked());
    f.button.click();  // a program call is not gated
    EXPECT_EQ(clicks, 2);
}

TEST(Controls, ACheckBoxRunsItsClickHandlerOnEveryChangeOfState) {
    TestForm f;
    int clicks = 0;
    f.box.onClick = [&] { ++clicks; };
    f.box.setChecked(false);  // no change
    f.box.setChecked(true);
    // The click turns the box off again, so the two counted changes are one by the program and one
    // by the user.
    f.box.userClick();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(f.box.checked());
}

TEST(Controls, RadioButtonsOfOneParentExcludeEachOther) {
    TestForm f;
    f.radioA.userClick();
    f.radioB.userClick();
    EXPECT_FALSE(f.radioA.checked());
    EXPECT_TRUE(f.radioB.checked());
}

TEST(Controls, UpDownClampsAndShowsItsPositionInTheEdit) {
    TestForm f;
    // The lower limit is in the edit from the start, before any call to setPosition.
    EXPECT_EQ(f.edit.text(), "300");
    f.upDown.setPosition(100);
    EXPECT_EQ(f.edit.text(), "300");
    f.upDown.setPosition(40000);
    EXPECT_EQ(f.edit.text(), "30000");
    f.edit.setText("1234");  // typed into the edit: the position follows
    EXPECT_EQ(f.upDown.position(), 1234);
    // The step starts from the typed number: 1234 + 10.
    f.upDown.userStep(+1);
    EXPECT_EQ(f.edit.text(), "1244");
    // A text that isn't a number leaves the position where it was, while the edit keeps the text.
    f.edit.setText("x");
    EXPECT_EQ(f.upDown.position(), 1244);
}

TEST(Controls, EditTypingHonoursFilterLengthAndReadOnly) {
    TestForm f;
    int changes = 0;
    f.plain.onChange = [&] { ++changes; };
    f.plain.maxLength = 3;
    // The handler gets the key by reference and may change it: escape makes the edit drop the key,
    // and another letter is entered in its place.
    f.plain.onKeyPress = [](char& key) {
        if (key == 'x') key = ui::kEscape;
        if (key == 'u') key = 'U';
    };
    // a is entered, x dropped, b entered and u entered as U, which fills the three places. c and d
    // are then refused, and the return adds no text.
    f.plain.type("axbuc\rd");
    EXPECT_EQ(f.plain.text(), "abU");
    f.plain.type('\b');
    EXPECT_EQ(f.plain.text(), "ab");
    // Three letters and the backspace. Refused and dropped keys don't count as changes.
    EXPECT_EQ(changes, 4);
    // maxLength limits typing, not text set by the program.
    f.plain.setText("program text longer than the limit");
    EXPECT_EQ(f.plain.text(), "program text longer than the limit");
    f.plain.readOnly = true;
    f.plain.type('z');
    // readOnly stops both ways of user input, key by key and as a whole text.
    f.plain.userSetText("typed");
    EXPECT_EQ(f.plain.text(), "program text longer than the limit");
}

TEST(Controls, EnterReachesTheKeyHandler) {
    TestForm f;
    int enters = 0;
    f.plain.onKeyPress = [&](char& key) {
        if (key == ui::kReturn) ++enters;
    };
    // Return reaches the handler although it leaves nothing in the text, so a form can act on it.
    f.plain.type('\r');
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(f.plain.text(), "");
}

TEST(Controls, ComboBoxItemsAndFreeText) {
    TestForm f;
    f.combo.setItems({"300", "2400"});
    f.combo.userSelect(1);
    EXPECT_EQ(f.combo.text(), "2400");
    EXPECT_EQ(f.combo.itemIndex(), 1);
    f.combo.setText("1200");
    // The text is no longer one of the items, so no item counts as selected.
    EXPECT_EQ(f.combo.itemIndex(), -1);
    // Without free text the user can only pick an item, so 9600 is ignored.
    f.combo.editable = false;
    f.combo.userSetText("9600");
    EXPECT_EQ(f.combo.text(), "1200");
}

TEST(Controls, GridCellsRowsAndSelection) {
    TestForm f;
    auto& g = f.grid;
    std::vector<int> selected;
    // The row is noted before the answer is given, so a refused row appears in selected although
    // the grid doesn't move to it.
    g.onSelectCell = [&](int, int row, bool& canSelect) {
        selected.push_back(row);
        canSelect = row != 3;
    };
    g.setCell(0, 1, "a");
    g.setCell(5, 1, "outside");  // ignored: no such column
    g.setCell(0, 9, "outside");  // ignored: no such row
    EXPECT_EQ(g.cell(0, 1), "a");
    // Reading outside the grid gives an empty text, in line with writes there being ignored.
    EXPECT_EQ(g.cell(7, 7), "");
    g.setRowCount(5);
    g.setRow(2);
    g.setRow(3);  // refused by the handler
    EXPECT_EQ(g.row(), 2);
    g.setRow(2);  // no change, no event
    EXPECT_EQ(selected, (std::vector<int>{2, 3}));
    g.setCell(1, 4, "z");
    // Rows 3 and 4 go, and the z in row 4 with them. Growing again must bring back empty cells,
    // not the old text.
    g.setRowCount(3);  // the rows cut off lose their text
    g.setRowCount(5);
    EXPECT_EQ(g.cell(1, 4), "");
    g.setColCount(5);
    EXPECT_EQ(g.colCount(), 5);
}

TEST(Controls, MenusAndPages) {
    TestForm f;
    f.item.setChecked(true);
    EXPECT_TRUE(f.item.checked());
    int clicks = 0;
    f.item.onClick = [&] { ++clicks; };
    // A menu passes its disabled state on to its items, as the group does to its controls.
    f.menu.setEnabled(false);
    f.item.userClick();
    EXPECT_EQ(clicks, 0);
    // The first sheet created is the active page without a call to select it.
    EXPECT_EQ(f.pages.activePage(), &f.first);
    f.second.setTabVisible(false);
    // A sheet whose tab is hidden can't be chosen by the user, so the active page stays.
    f.second.userSelect();
    EXPECT_EQ(f.pages.activePage(), &f.first);
    f.second.setTabVisible(true);
    f.second.userSelect();
    EXPECT_EQ(f.pages.activePage(), &f.second);
}

TEST(Controls, HandlerExceptionsGoToTheFormsErrorSink) {
    TestForm f;
    std::vector<std::string> errors;
    f.onError = [&](const std::string& text) { errors.push_back(text); };
    // The exception must not leave userClick; the form catches it and hands its text to onError.
    f.button.onClick = [] { throw std::runtime_error("boom"); };
    f.button.userClick();
    EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));
}

TEST(Controls, TimersTickWhileEnabledAndRestartOnChange) {
    // Time moves only inside runFor, so the tick counts are exact. The scheduler is declared
    // before the timer and so outlives it.
    sim::VirtualScheduler scheduler;
    TestForm f;
    ui::Timer timer(&f, "timer", scheduler, 100);
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    scheduler.runFor(500);
    // A new timer is disabled: time passes without a tick until setEnabled.
    EXPECT_EQ(ticks, 0);
    timer.setEnabled(true);
    // Ticks fall at 100 and 200 ms, and 50 ms of the next interval have passed when the interval
    // changes.
    scheduler.runFor(250);
    EXPECT_EQ(ticks, 2);
    timer.setInterval(200);  // restarts the count
    // The 50 ms already waited don't count towards the new 200 ms. Otherwise the third tick would
    // fall within these 150 ms.
    scheduler.runFor(150);
    EXPECT_EQ(ticks, 2);
    scheduler.runFor(50);
    EXPECT_EQ(ticks, 3);
    timer.onTimer = [&] {
        ++ticks;
        timer.setEnabled(false);  // a tick may stop its own timer
    };
    // There is room for five ticks of 200 ms, but the first one disables the timer, so the count
    // rises by one.
    scheduler.runFor(1000);
    EXPECT_EQ(ticks, 4);
}

TEST(Controls, FormEventsAndTheDesktopsActiveWindow) {
    // The desktop is declared before the forms added to it and is therefore destroyed after them.
    ui::Desktop desktop;
    TestForm main, dialog;
    desktop.add(main);
    desktop.add(dialog);
    std::vector<std::string> events;
    main.onCreate = [&] { events.push_back("main create"); };
    main.onActivate = [&] { events.push_back("main activate"); };
    main.onShow = [&] { events.push_back("main show"); };
    dialog.onActivate = [&] { events.push_back("dialog activate"); };
    dialog.onClose = [&] { events.push_back("dialog close"); };
    main.create();
    main.show();
    // Showing a second form makes it the active one. The main form stays open, which lets it take
    // over again on close.
    dialog.show();
    EXPECT_FALSE(main.active());
    dialog.close();  // closing the dialog re-activates the main window
    EXPECT_EQ(desktop.activeForm(), &main);
    // create raises only the create event, and show raises show before activate. The dialog has no
    // onShow handler, so its first entry is the activation.
    EXPECT_EQ(events, (std::vector<std::string>{"main create", "main show", "main activate", "dialog activate",
                                                "dialog close", "main activate"}));
}

}  // namespace
