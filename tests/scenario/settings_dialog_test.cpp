// The settings dialog: loading, interlocks, key filters, Apply and Cancel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "program.h"

namespace {

using ::testing::HasSubstr;

// Holds both group states in one value, so that a single comparison checks them together;
// EXPECT_EQ needs the defaulted operator.
struct Groups {
    bool remote, listener;
    bool operator==(const Groups&) const = default;
};
Groups groups(forms::SettingsForm& s) { return {s.GroupBox4.enabled(), s.GroupBox3.enabled()}; }

// Ticking one link unticks the others, and the handlers then set the groups: the gateway-client
// link leaves only the listener group enabled, the other two links only the remote group, and no
// link at all disables both.
TEST(SettingsDialog, LinkChoicesAreExclusiveAndSwitchTheirGroups) {
    scenario::Program p;
    p.startLoggedIn();
    p.form().Settings1.userClick();
    auto& s = p.settings();
    ASSERT_TRUE(s.visible());
    EXPECT_EQ(groups(s), (Groups{true, true}));  // before the first change

    s.Check_ethernet.userClick();
    EXPECT_EQ(groups(s), (Groups{false, true}));
    s.Check_xport.userClick();  // the gateway-client link gives way
    EXPECT_FALSE(s.Check_ethernet.checked());
    EXPECT_EQ(groups(s), (Groups{true, false}));
    s.Check_lumo_server.userClick();
    EXPECT_FALSE(s.Check_xport.checked());
    EXPECT_EQ(groups(s), (Groups{true, false}));
    s.Check_lumo_server.userClick();  // unticking the only link: serial
    EXPECT_EQ(groups(s), (Groups{false, false}));
    // Controls of a disabled group take no input.
    s.Edit_nodra_port.type('7');
    // The field still shows its default; the typed 7 was neither appended nor put in its place.
    EXPECT_EQ(s.Edit_nodra_port.text(), "10001");
}

// A file can hold flags that the dialog's boxes never show together. Three links at 1 must end
// with Check_lumo_server alone, and AutoMbus with KeepAlive must end with KeepAlive alone. The
// dialog is not opened here, so the values come from the load at start-up; the file therefore has
// to be written before the program starts.
TEST(SettingsDialog, LoadingLetsTheLastStoredChoiceWin) {
    scenario::Program p;
    p.writeSettings(
        "[Misc]\r\nUseEthernet=1\r\nUseNODRA=1\r\nUseLumoServ=1\r\n"
        "[Ethernet]\r\nAutoMbus=1\r\nKeepAlive=1\r\nAutoSec=0\r\n");
    p.startLoggedIn();
    auto& s = p.settings();
    EXPECT_TRUE(s.Check_lumo_server.checked());
    EXPECT_FALSE(s.Check_xport.checked());
    EXPECT_FALSE(s.Check_ethernet.checked());
    EXPECT_TRUE(s.Check_keepAlive.checked());
    EXPECT_FALSE(s.Check_autombus.checked());
    EXPECT_FALSE(s.Check_autoSecondary.checked());
}

TEST(SettingsDialog, AutomaticGatewayActionsUntickEachOther) {
    scenario::Program p;
    p.startLoggedIn();
    auto& s = p.settings();
    s.Check_ethernet.userClick();
    s.Check_autombus.userClick();
    EXPECT_FALSE(s.Check_keepAlive.checked());
    s.Check_autoSecondary.userClick();
    EXPECT_FALSE(s.Check_autombus.checked());
    s.Check_keepAlive.userClick();
    EXPECT_FALSE(s.Check_autoSecondary.checked());
    s.Check_autodsv.setChecked(true);  // hidden box: only unticks the automatic read
    // The hidden box does not touch keep-alive, but ticking the automatic read in the next step
    // clears both of them.
    EXPECT_TRUE(s.Check_keepAlive.checked());
    s.Check_autombus.userClick();
    EXPECT_FALSE(s.Check_autodsv.checked());
    // Unlike the search order pair below, this set may end with nothing ticked: no other box steps
    // in for the one just cleared.
    s.Check_autombus.userClick();  // unticking does nothing else
    EXPECT_FALSE(s.Check_keepAlive.checked());
}

// MSB is ticked at first. Clearing it ticks LSB, and ticking it again clears LSB, so a search has
// an order at any time.
TEST(SettingsDialog, SearchOrderPairAlwaysKeepsOneTicked) {
    scenario::Program p;
    p.startLoggedIn();
    auto& s = p.settings();
    s.Check_MSB.userClick();
    EXPECT_FALSE(s.Check_MSB.checked());
    EXPECT_TRUE(s.Check_LSB.checked());
    s.Check_MSB.userClick();
    EXPECT_TRUE(s.Check_MSB.checked());
    EXPECT_FALSE(s.Check_LSB.checked());
}

// The filters act on single typed characters and drop the unwanted ones without rejecting the
// rest: "1a2.3" leaves 123 in a port field. Typing appends to what is there, which is why most
// fields are emptied with setText first.
TEST(SettingsDialog, KeyFiltersOfTheAddressAndPortFields) {
    scenario::Program p;
    p.startLoggedIn();
    auto& s = p.settings();
    s.Edit_nodra_port.setText("");
    s.Edit_nodra_port.type("1a2.3");
    EXPECT_EQ(s.Edit_nodra_port.text(), "123");
    s.Edit_tcp_port.setText("");
    s.Edit_tcp_port.type("59.6x15");
    EXPECT_EQ(s.Edit_tcp_port.text(), "59615");
    s.Edit_tcp_port.type("1");
    EXPECT_EQ(s.Edit_tcp_port.text(), "59615") << "a port has at most five digits";
    s.Edit_nodra_ip.setText("");
    s.Edit_nodra_ip.type("10.0.a0.1");
    EXPECT_EQ(s.Edit_nodra_ip.text(), "10.0.0.1");
    // Backspace has to pass the filter as well; the two remove the last 1 and the dot before it.
    s.Edit_nodra_ip.type("\b\b");
    EXPECT_EQ(s.Edit_nodra_ip.text(), "10.0.0");
    // This field takes digits and a dot but no comma, so only the comma is lost.
    s.Edit_net_number.type("1.2,3");
    EXPECT_EQ(s.Edit_net_number.text(), "1.23");
    s.Edit_retry_read.type('5');  // read-only: only the up-down changes it
    EXPECT_EQ(s.Edit_retry_read.text(), "1");
    s.UD_retry_read.userStep(+1);
    EXPECT_EQ(s.Edit_retry_read.text(), "2");
    // COM names stop at six characters, device paths do not.
    s.Combo_com_name.setText("");
    // The seventh character is refused. The device path below has twelve and must come through
    // whole, so the limit depends on what is being typed and not on the length alone.
    s.Combo_com_name.type("COM1234");
    EXPECT_EQ(s.Combo_com_name.text(), "COM123");
    s.Combo_com_name.setText("");
    s.Combo_com_name.type("/dev/ttyUSB0");
    EXPECT_EQ(s.Combo_com_name.text(), "/dev/ttyUSB0");
}

// The whole file is compared as text, so a missing, extra or moved key fails the test. The [Mbus]
// section written beforehand does not belong to this dialog and must stay as it was, in its old
// place ahead of the new sections.
TEST(SettingsDialog, ApplyWritesEveryCommunicationKeyAndNothingElse) {
    scenario::Program p;
    p.writeSettings("[Mbus]\r\nTimeout=900\r\n");
    p.startLoggedIn();
    p.form().Settings1.userClick();
    auto& s = p.settings();
    s.Combo_com_name.setText("/dev/ttyUSB0");
    // The list is chosen by index, but the file receives the entry's text: index 1 is stored as
    // 2400.
    s.Combo_com_speed.userSelect(1);
    s.Check_5B.userClick();
    s.Check_xport.userClick();
    s.Edit_nodra_ip.setText("10.0.0.5");
    // Moving the up-down also fills its edit field, which is why the reopened dialog shows 120
    // there.
    s.UD_eth_timeout.setPosition(120);
    s.BitBtn1.userClick();
    EXPECT_FALSE(s.visible());
    EXPECT_TRUE(p.world.dialogs().shown().empty());
    EXPECT_EQ(p.settingsText(),
              "[Mbus]\r\nTimeout=900\r\n"
              "[Com port]\r\nName=/dev/ttyUSB0\r\nSpeed=2400\r\nParity=Even\r\nRTS=0\r\nDTR=0\r\n"
              "[Misc]\r\nExportSeparator=;\r\nDecSeparator=.\r\nRetry=1\r\nUseEthernet=0\r\nUseLumoServ=0\r\n"
              "UseNODRA=1\r\nUse5B=1\r\nGlobalInit=0\r\nMSBSearch=1\r\nLSBSearch=0\r\nMultitelegram=0\r\nFastReply=0\r\n"
              "wApator=0\r\nwTechem=0\r\n"
              "[Ethernet]\r\nPort=59615\r\nAutoOpen=1\r\nAutoDSV=0\r\nAutoMbus=0\r\nAutoSec=0\r\nKeepAlive=1\r\n"
              "TReload=0\r\nListenAddress=\r\nAcceptedNetworks=\r\n"
              "[NODRA]\r\nIP=10.0.0.5\r\nPort=10001\r\nNetNumber=\r\nEthTimeout=120\r\nCloseTCP=0\r\n"
              "[History]\r\nKeepDays=0\r\n");
    // The main window is active again and the values are in force at the next opening.
    EXPECT_TRUE(p.form().active());
    // Opening the dialog loads the file again, so the checks after this line read what was stored
    // and not what was left in the controls.
    p.form().Settings1.userClick();
    EXPECT_EQ(s.Edit_eth_timeout.text(), "120");
    EXPECT_TRUE(s.Check_xport.checked());
}

TEST(SettingsDialog, ApplyWithoutWritePermissionWarnsAndKeepsTheValuesInForce) {
    scenario::Program p;
    p.writeSettings("");
    namespace fs = std::filesystem;
    fs::permissions(p.world.settingsPath(), fs::perms::owner_read);
    p.startLoggedIn();
    p.form().Settings1.userClick();
    auto& s = p.settings();
    s.Check_5B.userClick();
    s.BitBtn1.userClick();
    // The rights are given back before the first ASSERT, which would leave the test at once and
    // the file read-only.
    fs::permissions(p.world.settingsPath(), fs::perms::owner_all);
    ASSERT_EQ(p.world.dialogs().shown().size(), 1u);
    EXPECT_EQ(p.world.dialogs().shown()[0].owner, s.name());
    EXPECT_EQ(p.world.dialogs().shown()[0].text, "Settings will not be saved, no write permission");
    EXPECT_EQ(p.world.dialogs().shown()[0].caption, "Saving settings");
    EXPECT_FALSE(s.visible());
    // The failed save does not undo the edit: the box stays ticked for this run while the file
    // remains empty.
    EXPECT_TRUE(s.Check_5B.checked());
    EXPECT_EQ(p.settingsText(), "");
}

// The program's folder takes no new file (an administrator locked it) but the settings file may
// be written: Apply saves it where it is, without a word. Run as a user the folder's rights bind.
TEST(SettingsDialog, ApplySavesAWritableFileInAFolderWithoutRights) {
    const auto applyInALockedFolder = [] {
        // Root ignores the folder's permission bits, so the process first gives up its rights. The
        // group goes first, because after setuid it may no longer be changed. There is no way back
        // from this, hence the child process below.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
        bool saved = false;
        {
            scenario::Program p;
            p.writeSettings("[Misc]\r\nUse5B=0\r\n");
            p.addAccounts({scenario::Account{}});
            namespace fs = std::filesystem;
            const fs::path folder = p.world.programFolder();
            // Read and execute let the folder be listed and entered, but no file in it can be
            // created, renamed or removed. A save through a temporary file beside the settings
            // would fail here. The settings and accounts are therefore written before this line.
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            p.start();
            p.login("boss", "secret");
            p.form().Settings1.userClick();
            p.settings().Check_5B.userClick();
            p.settings().BitBtn1.userClick();
            saved = p.world.dialogs().shown().empty() && p.settingsText().find("Use5B=1\r\n") != std::string::npos;
            p.form().close();  // the main window writes its part too
            saved = saved && p.world.dialogs().shown().empty() &&
                    p.settingsText().find("[Mbus]") != std::string::npos;
            // The folder is unlocked while the program object still exists, so that its
            // destruction at the end of this block does not meet a locked folder.
            fs::permissions(folder, fs::perms::owner_all);
        }
        return saved;
    };
    // A child started afresh: the threads of earlier tests are not in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result travels as the exit code, 0 for saved. _Exit leaves without running exit handlers
    // or the destructors of static objects.
    EXPECT_EXIT(std::_Exit(applyInALockedFolder() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Cancel only hides the dialog: it writes no file and leaves the controls as edited. The reload
// happens on activation, and since no file exists here it brings back the defaults, an unticked
// Check_5B and COM1.
TEST(SettingsDialog, CancelKeepsEditsUntilTheNextActivationReloadsTheFile) {
    scenario::Program p;
    p.startLoggedIn();
    p.form().Settings1.userClick();
    auto& s = p.settings();
    s.Check_5B.userClick();
    s.BitBtn2.userClick();
    EXPECT_FALSE(s.visible());
    EXPECT_TRUE(s.Check_5B.checked());  // in force for this run
    EXPECT_FALSE(std::filesystem::exists(p.world.settingsPath()));

    // Switching away and back while editing discards the edits.
    p.form().Settings1.userClick();
    EXPECT_FALSE(s.Check_5B.checked());
    s.Combo_com_name.setText("COM9");
    p.form().activate();
    s.activate();
    EXPECT_EQ(s.Combo_com_name.text(), "COM1");
}

TEST(SettingsDialog, SerialPortComboBoxesAreLockedWhileThePortIsOpen) {
    scenario::Program p;
    p.world.attachBus("COM1");
    p.startLoggedIn();
    auto& s = p.settings();
    // The link is opened directly and not with the dialog's button, so the test shows that the
    // dialog follows the state of the port whoever changes it.
    ASSERT_TRUE(p.main().link().openLink());
    EXPECT_FALSE(s.Combo_com_name.enabled());
    EXPECT_FALSE(s.Combo_com_speed.enabled());
    EXPECT_FALSE(s.Combo_com_parity.enabled());
    EXPECT_EQ(s.Butt_open_port.caption(), "Disconnect");
    p.main().link().closeLink();
    EXPECT_TRUE(s.Combo_com_name.enabled());
    EXPECT_EQ(s.Butt_open_port.caption(), "Connect to port");
}

TEST(SettingsDialog, ListsTheSystemsSerialDevicesAfterTheComNames) {
    scenario::Program p;
    p.start();
    const auto& items = p.settings().Combo_com_name.items;
    // The devices found depend on the machine, so only a lower bound can be asked for; it also
    // guards the access to index 29, the thirtieth name.
    ASSERT_GE(items.size(), 30u);
    EXPECT_EQ(items.front(), "COM1");
    EXPECT_EQ(items[29], "COM30");
}

}  // namespace
