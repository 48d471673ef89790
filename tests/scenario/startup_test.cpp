// Start-up, the settings file and closing the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "program.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the whole program in a simulated world and checks its windows at the start, what it makes
// of the settings file and what it writes back when it ends. Each test builds its own
// scenario::Program, and a settings text is written before start() or startLoggedIn(), because the
// checks look at what start-up made of it. Controls are then driven as a user would, and the
// outcome is read from the controls, the settings text and the recorded message boxes. A box never
// waits for a person: a test queues its answer beforehand or leaves it to the default.
TEST(Startup, WindowsAreCreatedInOrderWithOnlyTheLoginVisible) {
    scenario::Program p;
    auto& app = p.start();
    std::vector<std::string> captions;
    for (ui::Form* f : app.desktop().forms()) captions.push_back(f->caption());
    // The captions are compared exactly and in creation order, so the blank at the end of "Login "
    // and "Enter AES-128 key " counts.
    EXPECT_EQ(captions, (std::vector<std::string>{"Login ", "M-bus and wireless configuration and read utility",
                                                  "Tovik -> Settings", "Tovik -> Users and accounts",
                                                  "Tovik -> About", "Detailed m-bus report", "Enter AES-128 key "}));
    // The expected value is true for the login window alone, so a second visible window fails here
    // as surely as a hidden login does.
    for (ui::Form* f : app.desktop().forms()) EXPECT_EQ(f->visible(), f == &app.login()) << f->name();
    EXPECT_EQ(std::string(app::Application::kTitle), "Tovikset");
}

// No settings text is written, so these values come from the program's own defaults. They are the
// reference for the tests that store other values.
TEST(Startup, WithoutSettingsFileEverythingHasItsDefault) {
    scenario::Program p;
    p.startLoggedIn();
    auto& f = p.form();
    EXPECT_EQ(f.Edit_address_min.text(), "0");
    EXPECT_EQ(f.Edit_address_max.text(), "0");
    EXPECT_EQ(f.Edit_timeout.text(), "500");
    // The timer has to agree with the text in Edit_timeout from the start, not only after the user
    // edits it.
    EXPECT_EQ(f.Timer_respond.interval(), 500);
    EXPECT_TRUE(f.English1.checked());
    EXPECT_FALSE(f.Italian1.checked());
    EXPECT_EQ(f.Edit_tovikID.text(), "00000001");
    EXPECT_EQ(f.Edit_rvnAddress.text(), "0");
    EXPECT_EQ(f.Grid_bmeters.colCount(), 12);
    EXPECT_EQ(f.PageControl1.activePage(), &f.TabSheet1);
    EXPECT_TRUE(f.Check_hex.checked());
    EXPECT_FALSE(f.Check_nke.checked());
    // 256 is one above 255, the highest address the search range accepts.
    EXPECT_EQ(p.main().operationState().currentAddress, "256");
    EXPECT_EQ(p.main().state().dataFolder, p.world.programFolder());

    auto& s = p.settings();
    EXPECT_EQ(s.Combo_com_name.text(), "COM1");
    EXPECT_EQ(s.Combo_com_speed.text(), "300");
    EXPECT_EQ(s.Combo_com_parity.text(), "Even");
    EXPECT_EQ(s.Edit_retry_read.text(), "1");
    EXPECT_EQ(s.Edit_tcp_port.text(), "59615");
    EXPECT_EQ(s.Edit_nodra_port.text(), "10001");
    EXPECT_EQ(s.Edit_eth_timeout.text(), "50");
    EXPECT_EQ(s.Edit_export_separator.text(), ";");
    EXPECT_EQ(s.Edit_decimal.text(), ".");
    EXPECT_TRUE(s.Check_MSB.checked());
    EXPECT_FALSE(s.Check_LSB.checked());
    EXPECT_TRUE(s.Check_keepAlive.checked());
    EXPECT_TRUE(s.Check_open_tcp.checked());
    // The three boxes are joined with "or", so a single checked one makes the test fail.
    EXPECT_FALSE(s.Check_ethernet.checked() || s.Check_xport.checked() || s.Check_lumo_server.checked());
    // A missing settings file is a normal first start and must not raise a box.
    EXPECT_TRUE(p.world.dialogs().shown().empty());
}

// A number outside its range moves to the nearest limit: a timeout of 100 becomes 300 and one of
// 40000 becomes 30000. A text that is no number has no nearest limit and gives the default
// instead, so "abc" becomes 500. These settings end their lines with a bare line feed, while other
// tests use CR LF, so both have to be read.
TEST(Startup, StoredNumbersAreBroughtIntoTheirRanges) {
    struct Case {
        const char* settings;
        const char* edit;
        const char* expected;
    };
    const Case cases[] = {
        {"[Mbus]\nTimeout=100\n", "Edit_timeout", "300"},
        {"[Mbus]\nTimeout=40000\n", "Edit_timeout", "30000"},
        {"[Mbus]\nTimeout=abc\n", "Edit_timeout", "500"},
        {"[Mbus]\nSearchFrom=-5\nSearchTo=999\n", "Edit_address_min", "0"},
        {"[Mbus]\nSearchFrom=-5\nSearchTo=999\n", "Edit_address_max", "255"},
        {"[Misc]\nRetry=12\n", "Edit_retry_read", "9"},
        {"[NODRA]\nEthTimeout=5\n", "Edit_eth_timeout", "20"},
        {"[NODRA]\nEthTimeout=5000\n", "Edit_eth_timeout", "999"},
        {"[Ethernet]\nTReload=10\n", "Edit_timerReload", "9"},
    };
    for (const auto& c : cases) {
        scenario::Program p;
        p.writeSettings(c.settings);
        auto& app = p.start();
        // The fields are spread over two windows. The main window is searched first and the
        // settings window only if the name is not found there.
        ui::Control* control = app.mainWindow().form().find(c.edit);
        if (!control) control = app.settings().form().find(c.edit);
        // Leaves the test on an unknown name, before the null pointer would be used below.
        ASSERT_NE(control, nullptr) << c.edit;
        // The cast is unchecked, so a name added to the table has to belong to a ui::Edit.
        EXPECT_EQ(static_cast<ui::Edit*>(control)->text(), c.expected) << c.settings;
    }
}

TEST(Startup, TimeoutSetsEveryReplyTimer) {
    scenario::Program p;
    p.writeSettings("[Mbus]\r\nTimeout=1200\r\n");
    p.startLoggedIn();
    for (ui::Timer* t : p.form().replyTimers()) EXPECT_EQ(t->interval(), 1200) << t->name();
    // Changing the text is enough to move the intervals; no button is pressed and nothing is saved
    // in between. A reply timer missing from the update would keep 1200 and be named in the
    // failure.
    p.form().Edit_timeout.setText("2500");
    for (ui::Timer* t : p.form().replyTimers()) EXPECT_EQ(t->interval(), 2500) << t->name();
}

// Section and key names are found whatever their case, for example "[ethernet]" with "port". The
// value behind them is taken as written, as COM7 shows.
TEST(Startup, KeysAndSectionsInAnyLetterCase) {
    scenario::Program p;
    p.writeSettings("[ethernet]\r\nport=4001\r\n[COM PORT]\r\nNAME=COM7\r\n[titles]\r\ncount=3\r\n");
    auto& app = p.start();
    EXPECT_EQ(app.settings().form().Edit_tcp_port.text(), "4001");
    EXPECT_EQ(app.settings().form().Combo_com_name.text(), "COM7");
    // Three extra titles on top of the 12 columns of a start without settings give 15.
    EXPECT_EQ(app.mainWindow().form().Grid_bmeters.colCount(), 15);
}

// A stored code other than 2 shows the English interface but is not replaced by it: a 3 is written
// back as 3 as long as the user chooses nothing. Once Italian is chosen, 2 is written instead.
TEST(Startup, LanguageCodesOtherThanTwoMeanEnglishAndCloseWritesTheCodeInForce) {
    struct Case {
        const char* stored;
        bool chooseItalian;
        const char* written;
    };
    for (auto [stored, chooseItalian, written] :
         {Case{"0", false, "Language=0"}, Case{"3", false, "Language=3"}, Case{"3", true, "Language=2"},
          Case{"2", false, "Language=2"}}) {
        scenario::Program p;
        p.writeSettings(std::string("[Misc]\r\nLanguage=") + stored + "\r\n");
        p.startLoggedIn();
        EXPECT_EQ(p.form().Italian1.checked(), std::string(stored) == "2") << stored;
        if (chooseItalian) p.form().Italian1.userClick();
        p.form().Exit1.click();  // No by default: nothing happens
        // The answer is queued first because the box is asked and answered while click() runs.
        p.world.dialogs().answer(platform::Answer::Yes);
        p.form().Exit1.click();
        EXPECT_TRUE(p.app->terminated());
        EXPECT_THAT(p.settingsText(), HasSubstr(written)) << stored;
    }
}

// Keys that closing does not own, here Name and Retry, stay where they were. New keys go to the
// end of their existing section, and missing sections are added after the last one.
TEST(Startup, CloseWritesItsKeysAndASecondStartReadsThemBack) {
    scenario::Program p;
    p.writeSettings("[Com port]\r\nName=COM4\r\n[Misc]\r\nRetry=3\r\n");
    p.startLoggedIn();
    auto& f = p.form();
    // The positions are set on the up-down controls, yet the saved numbers and the second start's
    // edit fields show them, so each pair has to stay in step.
    f.UD_address_min.setPosition(3);
    f.UD_address_max.setPosition(40);
    f.UD_timeout.setPosition(1500);
    f.Edit_tovikID.setText("12345678");
    f.Edit_rvnAddress.setText("7");
    f.Italian1.userClick();
    // Closing the form directly asks no question; the exit confirmation belongs to the menu item.
    f.close();
    EXPECT_TRUE(p.app->terminated());
    EXPECT_TRUE(p.world.dialogs().shown().empty());
    // The whole text is compared, so the order of the keys, the CR LF line ends and the absence of
    // further keys are part of the check.
    EXPECT_EQ(p.settingsText(),
              "[Com port]\r\nName=COM4\r\n[Misc]\r\nRetry=3\r\nDir=" + p.world.programFolder() +
                  "\r\nLanguage=2\r\n[Mbus]\r\nSearchFrom=3\r\nSearchTo=40\r\nTimeout=1500\r\n"
                  "[Tovik]\r\nSecondary=12345678\r\nPrimary=7\r\n");

    // The second program has a world of its own, so the saved text has to be handed over
    // explicitly.
    scenario::Program second;
    second.writeSettings(p.settingsText());
    second.startLoggedIn();
    EXPECT_EQ(second.form().Edit_address_max.text(), "40");
    EXPECT_EQ(second.form().Edit_timeout.text(), "1500");
    EXPECT_EQ(second.form().Edit_tovikID.text(), "12345678");
    EXPECT_TRUE(second.form().Italian1.checked());
}

TEST(Startup, ReadOnlySettingsFileWarnsOnceAndStillEndsWithThePortClosed) {
    scenario::Program p;
    p.world.attachBus("COM1");
    p.writeSettings("[Mbus]\r\nTimeout=700\r\n");
    namespace fs = std::filesystem;
    // Write permission is taken away after the file has been written but before the start, so the
    // program can read its settings and fails only when saving.
    fs::permissions(p.world.settingsPath(), fs::perms::owner_read | fs::perms::group_read);
    p.startLoggedIn();
    // Opens the serial port so that the check for a closed one further down means something.
    ASSERT_TRUE(p.main().link().openLink());
    p.form().close();
    // Permission is given back before the next check, which leaves the test when it fails.
    fs::permissions(p.world.settingsPath(), fs::perms::owner_all);
    // Exactly one box, although closing has several keys to save. The check also guards the index
    // 0 below.
    ASSERT_EQ(p.world.dialogs().shown().size(), 1u);
    const auto& box = p.world.dialogs().shown()[0];
    EXPECT_EQ(box.text, "Settings will not be saved, no write permission");
    EXPECT_EQ(box.caption, "Saving settings");
    EXPECT_EQ(box.icon, platform::Icon::Warning);
    EXPECT_FALSE(p.main().link().state().serialOpen);
    EXPECT_EQ(p.form().StatusBar1.panelText(0), "COM1 is closed");
    EXPECT_TRUE(p.app->terminated());
    // The file keeps its old text as a whole; no part of the new settings got in.
    EXPECT_EQ(p.settingsText(), "[Mbus]\r\nTimeout=700\r\n");
}

TEST(Startup, NoInTheExitConfirmationLeavesEverythingAsItWas) {
    scenario::Program p;
    p.startLoggedIn();
    p.world.dialogs().answer(platform::Answer::No);
    p.form().Exit1.userClick();
    ASSERT_EQ(p.world.dialogs().shown().size(), 1u);
    const auto& box = p.world.dialogs().shown()[0];
    EXPECT_EQ(box.text, "Are you sure you want to exit?");
    EXPECT_EQ(box.caption, "Exit Confirmation");
    EXPECT_EQ(box.icon, platform::Icon::Warning);
    EXPECT_EQ(box.buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(p.form().visible());
    EXPECT_FALSE(p.app->terminated());
    // The program started without a settings file, so one existing now would mean that saving ran
    // before the question was answered.
    EXPECT_FALSE(std::filesystem::exists(p.world.settingsPath()));
}

TEST(Startup, ExitConfirmationInItalian) {
    scenario::Program p;
    p.writeSettings("[Misc]\r\nLanguage=2\r\n");
    p.startLoggedIn();
    // No answer is queued, so the box takes its default, which is No, and only its wording is
    // looked at.
    p.form().Exit1.userClick();
    EXPECT_EQ(p.world.dialogs().last().text, "Sei sicuro di voler uscire?");
    EXPECT_EQ(p.world.dialogs().last().caption, "Conferma uscita");
}

TEST(Startup, HelpMenu) {
    scenario::Program p;
    p.startLoggedIn();
    p.form().About2.userClick();
    auto& about = p.app->about();
    EXPECT_TRUE(about.visible());
    EXPECT_EQ(about.Label_purpose.caption(), "The software is intended to make setting of m-bus devices easier.");
    about.Butt_close.userClick();
    EXPECT_FALSE(about.visible());

    p.form().UserManual2.userClick();
    // The list holds every opening so far, so this also shows that a single click opens the manual
    // once.
    EXPECT_EQ(p.world.shell().opened(), (std::vector<std::string>{p.world.programFolder() + "UsrManRVN.pdf"}));
    // The one manual serves the Italian interface as well.
    p.form().Italian1.userClick();
    p.form().UserManual2.userClick();
    EXPECT_EQ(p.world.shell().opened(), (std::vector<std::string>(2, p.world.programFolder() + "UsrManRVN.pdf")));
}

// A desktop that cannot open the manual (no PDF viewer) is no silent click: the box names the file.
TEST(Startup, AManualThatCannotBeOpenedIsNamedInAWarning) {
    scenario::Program p;
    p.startLoggedIn();
    p.form().UserManual2.userClick();
    EXPECT_TRUE(p.world.dialogs().shown().empty()) << "an opened manual asks nothing";

    // The refusal stays in force for both rounds of the loop below.
    p.world.shell().refuseOpening("no program that opens this kind of file is installed");
    for (bool italian : {false, true}) {
        (italian ? p.form().Italian1 : p.form().English1).userClick();
        p.form().UserManual2.userClick();
        // Boxes add up over the rounds: one after the English click, two after the Italian one.
        ASSERT_EQ(p.world.dialogs().shown().size(), italian ? 2u : 1u);
        const auto& box = p.world.dialogs().last();
        // Only the path and the reason are searched for, since the sentence around them may differ
        // between the languages. The reason itself is passed on unchanged in both.
        EXPECT_NE(box.text.find(p.world.programFolder() + "UsrManRVN.pdf"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("no program that opens this kind of file is installed"), std::string::npos);
        EXPECT_EQ(box.caption, italian ? "Manuale Utente" : "User Manual");
        EXPECT_EQ(box.icon, platform::Icon::Warning);
        EXPECT_EQ(box.owner, "Form11");
    }
}

TEST(Startup, CountSelectedRowsCountsMarkedDataRows) {
    scenario::Program p;
    p.startLoggedIn();
    auto& grid = p.form().Grid_bmeters;
    // Six rows are the heading in row 0 and the data rows 1 to 5, so of the marks below only 2 and
    // 4 fall inside the table.
    grid.setRowCount(6);
    auto& state = p.main().state();
    state.setMarked(2, true);
    state.setMarked(4, true);
    state.setMarked(9, true);  // beyond the table: not counted
    EXPECT_EQ(p.main().countSelectedRows(), 2);
}

}  // namespace
